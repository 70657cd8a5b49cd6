// A libavcodec audio decoder (FFmpeg's mp3, mp3float, aac, aac_fixed) as a benchmark peer, in
// process: the stream's frames become reference-counted packets once, outside the timed loop (no
// parser runs while timing), and each DecodeAll opens a fresh decoder, sends every packet, takes
// every frame in the decoder's own output format (no conversion) and closes it. FFmpeg picks its
// kernels (up to AVX2 and FMA3) from the processor when a decoder opens; the SSSE3 setting opens
// it with the processor flags limited to SSSE3 (av_force_cpu_flags), the instruction set of ours.
#ifndef ZELAC_BENCH_FFMPEG_PEER_H
#define ZELAC_BENCH_FFMPEG_PEER_H

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/cpu.h>
#include <libavutil/samplefmt.h>
}

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bench/paired_timing.h"

namespace zelbench {

class FfmpegDecoder {
public:
    // spans: (offset, bytes) of each frame in data.
    FfmpegDecoder(const char* name, const uint8_t* data,
                  const std::vector<std::pair<size_t, size_t>>& spans, bool ssse3Only = false)
        : name_(name), codec_(avcodec_find_decoder_by_name(name)), frame_(av_frame_alloc()),
          ssse3Only_(ssse3Only) {
        if (codec_ == nullptr) {
            error_ = std::string("libavcodec has no decoder '") + name + "'";
            return;
        }
        for (const auto& s : spans) {
            AVPacket* p = av_packet_alloc();
            if (p == nullptr || av_new_packet(p, static_cast<int>(s.second)) < 0) {
                av_packet_free(&p);
                error_ = "packet allocation failed";
                return;
            }
            std::memcpy(p->data, data + s.first, s.second);
            packets_.push_back(p);
        }
    }
    ~FfmpegDecoder() {
        for (AVPacket*& p : packets_) av_packet_free(&p);
        av_frame_free(&frame_);
    }
    FfmpegDecoder(const FfmpegDecoder&) = delete;
    FfmpegDecoder& operator=(const FfmpegDecoder&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // The output sample format of the last DecodeAll ("s16p", "fltp", "s32p", ...).
    const char* format() const { return format_.c_str(); }

    // Decodes every packet with a fresh decoder; returns the samples per channel produced, or -1
    // when the decoder cannot be opened.
    int64_t DecodeAll() {
        AVCodecContext* ctx = avcodec_alloc_context3(codec_);
        if (ctx == nullptr) return -1;
        ctx->thread_count = 1;
        if (ssse3Only_) av_force_cpu_flags(av_get_cpu_flags() & kUpToSsse3);
        const int opened = avcodec_open2(ctx, codec_, nullptr);
        if (ssse3Only_) av_force_cpu_flags(-1);  // back to the processor's flags
        if (opened < 0) {
            avcodec_free_context(&ctx);
            return -1;
        }
        int64_t samples = 0;
        for (AVPacket* p : packets_) {
            if (avcodec_send_packet(ctx, p) < 0) continue;  // a frame the decoder rejects
            samples += Receive(ctx);
        }
        avcodec_send_packet(ctx, nullptr);
        samples += Receive(ctx);
        avcodec_free_context(&ctx);
        return samples;
    }

private:
    static constexpr int kUpToSsse3 = AV_CPU_FLAG_MMX | AV_CPU_FLAG_MMXEXT | AV_CPU_FLAG_CMOV |
                                      AV_CPU_FLAG_SSE | AV_CPU_FLAG_SSE2 | AV_CPU_FLAG_SSE3 |
                                      AV_CPU_FLAG_SSSE3;

    int64_t Receive(AVCodecContext* ctx) {
        int64_t samples = 0;
        while (avcodec_receive_frame(ctx, frame_) == 0) {
            samples += frame_->nb_samples;
            if (format_.empty()) {
                const char* f = av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame_->format));
                format_ = f != nullptr ? f : "?";
            }
            av_frame_unref(frame_);
        }
        return samples;
    }

    std::string name_, error_, format_;
    const AVCodec* codec_;
    AVFrame* frame_;
    bool ssse3Only_;
    std::vector<AVPacket*> packets_;
};

// Times `ours` against the FFmpeg decoder `name` on the same frames, one whole stream per
// iteration each (TimeAgainstPeer), labelled with the peer, its setting and its output format;
// skips the benchmark with the reason when the decoder cannot be opened.
template <typename Ours>
void TimeAgainstFfmpeg(benchmark::State& state, const char* name, bool ssse3Only, const uint8_t* data,
                       const std::vector<std::pair<size_t, size_t>>& spans, Ours ours) {
    FfmpegDecoder dec(name, data, spans, ssse3Only);
    const int64_t peerSamples = dec.ok() ? dec.DecodeAll() : -1;
    if (peerSamples < 0) {
        state.SkipWithError((dec.ok() ? std::string("libavcodec cannot open ") + name : dec.error()).c_str());
        return;
    }
    state.SetLabel(std::string("FFmpeg ") + name + (ssse3Only ? " (SSSE3)" : "") + ", " + dec.format());
    state.counters["peer_samples"] = static_cast<double>(peerSamples);
    TimeAgainstPeer(state, 1, ours, [&] { benchmark::DoNotOptimize(dec.DecodeAll()); });
}

}  // namespace zelbench

#endif  // ZELAC_BENCH_FFMPEG_PEER_H
