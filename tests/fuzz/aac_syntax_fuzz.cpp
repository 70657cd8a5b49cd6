// The AAC side-information parsers and noiseless decoders.
//
// An input is a mode byte, a parameter byte and a stream. Mode 0 treats the stream as ADTS
// frames and walks each raw data block element by element (single channels, pairs, LFE, data
// stream, program configuration and fill elements; the LC or the MPEG-4 noiseless decoder); the
// other modes run one parser at a fuzzed bit offset. Every call gets its own buffer that starts at
// the cursor's byte and ends exactly its documented read bound later, so a read beyond is a
// sanitizer finding; statuses must be among the parser's, cursors within the bound.
//
// Seeds: at start-up the target encodes short sox signals with ffmpeg and writes frames of them
// into its working corpus folder (the ctest one under scratch/, or the tools/fuzz.sh one under
// campaign/), so the committed corpus stays empty.
// fuzz-runs: 20000
// fuzz-max-len: 8192
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "aac/aac_read_bounds.h"
#include "tests/common/run_tool.cpp"  // the tool runner of the test helpers, without gtest
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/start_up_seeds.h"
#include "zelac.h"

using namespace zelfuzz;

namespace {

// The stream and a bit position in it.
struct Stream {
    const uint8_t* data;
    size_t size;
    int64_t bit = 0;
};

// Runs call(&p, &off) on a buffer of exactly `bound` bytes holding the stream from the cursor's
// byte (zero past its end); returns the bits consumed, checked against the bound.
template <typename Call>
int64_t OnBound(Stream& s, int64_t bound, size_t memOffset, Call&& call) {
    ExactBuffer buf(static_cast<size_t>(bound), memOffset);
    const size_t at = static_cast<size_t>(s.bit >> 3);
    std::memset(buf.data(), 0, buf.size());
    if (at < s.size) std::memcpy(buf.data(), s.data + at, std::min(buf.size(), s.size - at));
    uint8_t* p = buf.data();
    int32_t off = static_cast<int32_t>(s.bit & 7);
    const int32_t start = off;
    call(&p, &off);
    FUZZ_CHECK(off >= 0 && off <= 7);
    const int64_t used = (p - buf.data()) * 8 + off - start;
    FUZZ_CHECK(used >= 0);
    FUZZ_CHECK((p - buf.data()) + (off != 0) <= bound);
    FUZZ_CHECK(buf.HeadUntouched());
    s.bit += used;
    return used;
}

bool Among(ZelStatus s, std::initializer_list<ZelStatus> ok) {
    for (ZelStatus o : ok)
        if (s == o) return true;
    return false;
}

uint32_t PeekBits(const Stream& s, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        const int64_t b = s.bit + i;
        const size_t byte = static_cast<size_t>(b >> 3);
        const uint32_t bit = byte < s.size ? (s.data[byte] >> (7 - (b & 7))) & 1u : 0u;
        v = (v << 1) | bit;
    }
    return v;
}

constexpr ZelStatus kNoiselessStatuses[] = {
    StatusOk, StatusBadData, StatusAacBadMaxSfb, StatusAacBadPredSfbMax, StatusAacBadTnsOrder,
    StatusAacBadSectionData, StatusAacBadScaleFactor, StatusAacBadCodebook, StatusAacBadPulseData,
    StatusAacGainControlUnsupported, StatusAacBadQuantValue, StatusAacBadWindowGroups};

struct ChannelState {
    IcsInfo ics{};
    NoiselessChannelInfo info{};
    MainHeader holder{};
    int16_t sf[120];
    int32_t spec[1024];
    uint8_t cb[120];
    int8_t tns[60];
};

// One channel's noiseless data; false when it failed.
bool Channel(Stream& s, ChannelState& ch, int32_t sfi, bool mp4, int32_t aot, int32_t common,
             size_t memOffset) {
    ch.info.sampling_frequency_index = sfi;
    ch.info.pred_sfb_max = mp4 && aot == 1 ? 41 : 0;
    ch.info.ics_info = &ch.ics;
    ZelStatus st = StatusOk;
    OnBound(s, zel::kAacNoiselessMaxBytes, memOffset, [&](uint8_t** p, int32_t* off) {
        st = mp4 ? zelsNoiselessDecode_AAC(p, off, &ch.holder, ch.sf, ch.spec, ch.cb, ch.tns,
                                           &ch.info, 0, 0, common, 0, aot)
                 : zelsNoiselessDecoder_LC_AAC(p, off, common, &ch.info, ch.sf, ch.spec, ch.cb,
                                               ch.tns);
    });
    bool known = false;
    for (ZelStatus k : kNoiselessStatuses) known |= st == k;
    FUZZ_CHECK(known);
    return st == StatusOk;
}

// The spectral tools on one decoded channel, with the side information the parsers produced:
// a successful parse leaves nothing the tools may refuse, except a TNS length above the band
// count. The per-band arrays are copied into buffers of exactly groups x max_sfb entries.
void Tools(ChannelState& ch, ChannelState* right, const ChanPairElt* cpe) {
    const IcsInfo& ics = ch.ics;
    const int32_t sfi = ch.info.sampling_frequency_index;
    const int32_t winLen = ch.info.window_length;
    const int32_t groups = ics.num_window_groups, maxSfb = ics.max_sfb;
    FUZZ_CHECK(groups >= 1 && groups <= 8 && maxSfb >= 0 && maxSfb <= 51);
    const size_t bands = static_cast<size_t>(groups * maxSfb);
    ExactBuffer cb(bands), sf(2 * bands), gl(4 * static_cast<size_t>(groups));
    std::memcpy(cb.data(), ch.cb, bands);
    std::memcpy(sf.data(), ch.sf, 2 * bands);
    std::memcpy(gl.data(), ics.window_group_length, 4 * static_cast<size_t>(groups));
    const int32_t* len = gl.as<int32_t>();
    FUZZ_CHECK(zelsQuantInv_AAC_32s_I(ch.spec, sf.as<int16_t>(), groups, len, maxSfb, cb.as<uint8_t>(), sfi, winLen) == StatusOk);
    if (right != nullptr) {
        FUZZ_CHECK(zelsQuantInv_AAC_32s_I(right->spec, right->sf, groups, len, maxSfb, right->cb, sfi, winLen) == StatusOk);
        if (cpe->ms_mask_present == 1 || cpe->ms_mask_present == 2) {
            ExactBuffer ms(static_cast<size_t>(60 * (groups - 1) + maxSfb));
            std::memcpy(ms.data(), &cpe->ms_used[0][0], ms.size());
            FUZZ_CHECK(zelsDecodeMsStereo_AAC_32s_I(ch.spec, right->spec, cpe->ms_mask_present, ms.as<uint8_t>(), right->cb, groups, len,
                                                    maxSfb, sfi, winLen) == StatusOk);
        }
        FUZZ_CHECK(zelsDecodeIsStereo_AAC_32s(ch.spec, right->spec, right->sf, right->cb, groups, len, maxSfb, sfi, winLen) == StatusOk);
    }
    ExactBuffer ltp(4 * static_cast<size_t>(maxSfb + 1));
    std::memset(ltp.data(), 0, ltp.size());
    uint32_t seed = 1;
    FUZZ_CHECK(zelsDecodePNS_AAC_32s(ch.spec, ltp.as<int32_t>(), cb.as<uint8_t>(), sf.as<int16_t>(), maxSfb, groups, len, sfi, winLen,
                                     &seed) == StatusOk);
    int32_t* spec = ch.spec;
    int32_t windowOrder[1024];
    if (winLen == 128) {
        FUZZ_CHECK(zelsDeinterleaveSpectrum_AAC_32s(ch.spec, windowOrder, groups, len, maxSfb, sfi, winLen) == StatusOk);
        spec = windowOrder;
    }
    if (ch.info.tns_data_present) {
        const ZelStatus st = zelsDecodeTNS_AAC_32s_I(spec, ch.info.tns_n_filt, ch.info.tns_length, ch.info.tns_order, ch.info.tns_coef_res,
                                                     ch.tns, ch.info.tns_direction, maxSfb, 0, sfi, winLen);
        FUZZ_CHECK(st == StatusOk || st == StatusAacBadTnsLength);
    }
}

// The elements of one raw data block until ID_END, a failure or the stream's end.
void RawBlock(Stream& s, int32_t sfi, bool mp4, int32_t aot, size_t memOffset) {
    for (int element = 0; element < 64 && static_cast<size_t>(s.bit >> 3) < s.size; ++element) {
        const uint32_t id = PeekBits(s, 3);
        s.bit += 3;
        if (id == 7) return;
        if (id == 0 || id == 3) {
            s.bit += 4;
            ChannelState ch;
            if (!Channel(s, ch, sfi, mp4, aot, 0, memOffset)) return;
            Tools(ch, nullptr, nullptr);
        } else if (id == 1) {
            s.bit += 4;
            ChannelState a, b;
            ChanPairElt cpe;
            ZelStatus st = StatusOk;
            OnBound(s, mp4 ? zel::kAacChanPairMp4MaxBytes : zel::kAacChanPairMaxBytes, memOffset,
                    [&](uint8_t** p, int32_t* off) {
                        st = mp4 ? zelsDecodeChanPairElt_MP4_AAC(p, off, &a.ics, &cpe, &a.holder,
                                                                 41, aot)
                                 : zelsDecodeChanPairElt_AAC(p, off, &a.ics, &cpe, 41);
                    });
            FUZZ_CHECK(Among(st, {StatusOk, StatusAacBadMaxSfb, StatusAacBadPredSfbMax}));
            if (st != StatusOk) return;
            b.ics = a.ics;
            const int32_t common = cpe.common_window ? 1 : 0;
            if (!Channel(s, a, sfi, mp4, aot, common, memOffset)) return;
            if (!Channel(s, b, sfi, mp4, aot, common, memOffset)) return;
            if (common) {
                Tools(a, &b, &cpe);
            } else {
                Tools(a, nullptr, nullptr);
                Tools(b, nullptr, nullptr);
            }
        } else if (id == 4) {
            int32_t tag, cnt = -1;
            uint8_t out[510];
            OnBound(s, zel::kAacDataStreamMaxBytes, memOffset, [&](uint8_t** p, int32_t* off) {
                FUZZ_CHECK(zelsDecodeDatStrElt_AAC(p, off, &tag, &cnt, out) == StatusOk);
            });
            FUZZ_CHECK(cnt >= 0 && cnt <= 510);
        } else if (id == 5) {
            PrgCfgElt pce;
            OnBound(s, zel::kAacPceMaxBytes, memOffset, [&](uint8_t** p, int32_t* off) {
                FUZZ_CHECK(zelsDecodePrgCfgElt_AAC(p, off, &pce) == StatusOk);
            });
        } else if (id == 6) {
            int32_t cnt = -1;
            uint8_t out[269];
            OnBound(s, zel::kAacFillMaxBytes, memOffset, [&](uint8_t** p, int32_t* off) {
                FUZZ_CHECK(zelsDecodeFillElt_AAC(p, off, &cnt, out) == StatusOk);
            });
            FUZZ_CHECK(cnt >= 0 && cnt <= 269);
        } else {
            return;  // coupling channel elements are not parsed by these tools
        }
    }
}

// Mode 0: ADTS frames one after another.
void Frames(Stream& s, uint8_t param) {
    const bool mp4 = param & 1;
    const int32_t aot = (param & 2) ? 4 : 2;
    const size_t memOffset = param >> 2;
    for (int frame = 0; frame < 8 && static_cast<size_t>(s.bit >> 3) + 7 <= s.size; ++frame) {
        s.bit = (s.bit + 7) & ~int64_t{7};
        const int64_t start = s.bit;
        ADTSFrameHeader h;
        OnBound(s, zel::kAacAdtsMaxBytes, memOffset, [&](uint8_t** p, int32_t*) {
            FUZZ_CHECK(zelsUnpackADTSFrameHeader_AAC(p, &h) == StatusOk);
        });
        const int32_t sfi = h.sampling_frequency_index;
        if (sfi <= 11) RawBlock(s, sfi, mp4, aot, memOffset);
        if (h.aac_frame_length < 7) return;
        s.bit = start + 8 * int64_t{h.aac_frame_length};
    }
}

// The other modes: one parser at the offset.
void OneParser(Stream& s, uint8_t mode, uint8_t param) {
    s.bit = param & 7;
    const size_t memOffset = param >> 3;
    switch (mode % 8) {
        case 1: {
            ADIFHeader h;
            static PrgCfgElt pce[16];
            const int32_t max = 1 + (param >> 4);
            s.bit = 0;
            OnBound(s, zel::kAacAdifMaxBytes, memOffset, [&](uint8_t** p, int32_t*) {
                const ZelStatus st = zelsUnpackADIFHeader_AAC(p, &h, pce, max);
                FUZZ_CHECK(Among(st, {StatusOk, StatusAacBadPceCount}));
            });
            break;
        }
        case 2: {
            MainHeader h;
            uint8_t mask[480];
            h.ms_used = mask;
            const int32_t channels = 1 + ((param >> 3) & 1);
            OnBound(s, zel::kAacMainHeaderMaxBytes, 0, [&](uint8_t** p, int32_t* off) {
                const ZelStatus st = zelsDecodeMainHeader_AAC(p, off, &h, channels, (param >> 4) & 1);
                FUZZ_CHECK(Among(st, {StatusOk, StatusAacUnsupportedMode, StatusAacBadTnsOrder}));
            });
            break;
        }
        case 3: {
            ExtensionHeader h;
            uint8_t mask[480] = {};
            h.ms_used = mask;
            const int32_t ws = (param >> 3) & 3;
            const int32_t last = (param >> 5) * 7;
            OnBound(s, zel::kAacExtensionHeaderMaxBytes, 0, [&](uint8_t** p, int32_t* off) {
                const ZelStatus st = zelsDecodeExtensionHeader_AAC(p, off, &h, 1, 1, 1, last, 51, ws);
                FUZZ_CHECK(Among(st, {StatusOk, StatusAacBadMaxSfb, StatusAacBadTnsOrder}));
            });
            break;
        }
        default: {  // a scalable-layer channel: window information from the arguments
            // One long window, or eight short ones in groups of 4, 2 and 2; max_sfb at or just
            // below the field's limit, so above the band table at some sampling indexes.
            ChannelState ch;
            const bool isShort = (param >> 7) != 0;
            ch.info.sampling_frequency_index = (param >> 3) % 12;
            ch.holder.num_window_groups = isShort ? 3 : 1;
            const int32_t lengths[3] = {isShort ? 4 : 1, 2, 2};
            for (int32_t g = 0; g < 3; ++g) ch.holder.window_group_length[g] = lengths[g];
            const int32_t ws = isShort ? 2 : 0;
            const int32_t maxSfb = (isShort ? 15 : 51) - ((param >> 3) & 3);
            ZelStatus st = StatusOk;
            OnBound(s, zel::kAacNoiselessMaxBytes, 0, [&](uint8_t** p, int32_t* off) {
                st = zelsNoiselessDecode_AAC(p, off, &ch.holder, ch.sf, ch.spec, ch.cb, ch.tns,
                                             &ch.info, ws, maxSfb, 0, 1, 2);
            });
            FUZZ_CHECK(st != StatusAacBadWindowGroups && st != StatusAacBadMaxSfb);
            bool known = false;
            for (ZelStatus k : kNoiselessStatuses) known |= st == k;
            FUZZ_CHECK(known);
            break;
        }
    }
}

// ---- seeds ----

void WriteSeed(const std::string& dir, int n, uint8_t mode, uint8_t param,
               const std::vector<unsigned char>& bytes, size_t from, size_t len) {
    std::ofstream f(dir + "/seed-" + std::to_string(n), std::ios::binary);
    f.put(static_cast<char>(mode));
    f.put(static_cast<char>(param));
    f.write(reinterpret_cast<const char*>(bytes.data() + from), static_cast<std::streamsize>(len));
}

// Frames of a few short streams: mono with short windows, stereo with noise and intensity, and
// six channels with a program configuration element.
void MakeSeeds(const std::string& dir) {
    zeltest::TempDir tmp;
    struct Recipe {
        const char* channels;
        const char* rate;
        std::vector<std::string> effects, args;
        uint8_t param;
    };
    const Recipe recipes[] = {
        {"1", "48000", {"synth", "0.3", "pinknoise", "vol", "0.05", "synth", "0.3", "square", "mix", "3"},
         {"-aac_pns", "0"}, 0},
        {"2", "44100", {"synth", "0.3", "pinknoise", "synth", "0.3", "sine", "mix", "440"}, {}, 1},
        {"6", "32000", {"synth", "0.3", "pinknoise"}, {"-aac_pce", "1"}, 1},
    };
    int n = 0;
    for (const Recipe& r : recipes) {
        const std::string wav = tmp.File("in.wav"), aac = tmp.File("out.aac");
        std::vector<std::string> sox = {"sox", "-R", "-n", "-r", r.rate, "-c", r.channels, "-b", "16", wav};
        sox.insert(sox.end(), r.effects.begin(), r.effects.end());
        std::vector<std::string> ff = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", wav,
                                       "-c:a", "aac"};
        ff.insert(ff.end(), r.args.begin(), r.args.end());
        ff.insert(ff.end(), {"-f", "adts", aac});
        if (!zeltest::RunTool(sox) || !zeltest::RunTool(ff)) {
            std::fprintf(stderr, "aac_syntax seeds: sox or ffmpeg failed\n");
            std::abort();
        }
        const std::vector<unsigned char> bytes = zeltest::ReadFileBytes(aac);
        size_t at = 0;
        for (int frame = 0; at + 7 <= bytes.size() && frame < 12; ++frame) {
            const size_t len = (size_t{bytes[at + 3] & 3u} << 11) | (size_t{bytes[at + 4]} << 3) |
                               (bytes[at + 5] >> 5);
            if (len < 7 || at + len > bytes.size()) break;
            WriteSeed(dir, n++, 0, r.param, bytes, at, len);
            if (frame < 2) WriteSeed(dir, n++, 8 + 7, 7 << 3, bytes, at + 7, len - 7);  // scalable
            at += len;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    zelfuzz::SeedStartUpFolders(*argc, *argv, MakeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    Stream s{data + 2, size - 2};
    if (data[0] == 0) {
        Frames(s, data[1]);
    } else {
        OneParser(s, data[0], data[1]);
    }
    return 0;
}
