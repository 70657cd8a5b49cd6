// The test decoder: ADTS header, the raw data block's element loop, and per channel noiseless
// decoding, inverse quantisation, M/S, intensity, noise substitution, deinterleaving, TNS and the
// fixed-point synthesis filterbank.
#include "tests/aac_decoder/aac_test_decoder.h"

#include <cmath>
#include <cstring>

#include "aac/aac_band_tables.h"

namespace zeltest {
namespace {

// Decodes one ADTS frame per call into planes of 1024 samples by running the library's separate
// AAC steps in the order they depend on each other. Frame checks and copies the input, Header
// settles profile and rate, and the element loop passes audio elements to Single or Pair, which
// rebuild the spectra and end in Finish. One Cursor is shared by the loop and the library's
// parsers. Overlap, window shape, predictors and noise seed last from call to call, so frames must
// arrive in stream order.
constexpr int kMaxChannels = 8;
// The rows are packed by max_sfb and not by 64: with max_sfb 14, band 3 of group 2 is at 2 * 14 +
// 3 = 31.
constexpr int kBandSlots = 8 * 64;  // group g, band sfb at g * max_sfb + sfb

// PRED_SFB_MAX of the Main profile per sampling frequency index (ISO/IEC 13818-7).
constexpr int32_t kPredSfbMax[12] = {33, 33, 38, 40, 40, 40, 41, 41, 37, 37, 37, 34};

// The values are the 3-bit identifiers read from the stream, so they cannot be renumbered.
enum ElementId { kSce = 0, kCpe = 1, kCce = 2, kLfe = 3, kDse = 4, kPce = 5, kFil = 6, kEnd = 7 };

// The caller's own reads of the raw data block (element identifiers and instance tags).
struct Cursor {
    // ptr is the current byte and offset the number of its bits already used, 0 to 7 from the top.
    // The library's parsers advance the same pair, so reads on either side continue where the
    // other stopped.
    uint8_t* ptr;
    int32_t offset;
    // Reads n bits, most significant first. From offset 6, three bits take the last two of this
    // byte and the first of the next, leaving offset 1. It does not look for the end of the data;
    // Frame checks the position around each element.
    uint32_t Bits(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            v = (v << 1) | ((*ptr >> (7 - offset)) & 1u);
            if (++offset == 8) {
                offset = 0;
                ++ptr;
            }
        }
        return v;
    }
};

// The overlap, prevShape, started and the predictors carry over to the next frame, while the
// spectrum, scale factors and codebooks belong to the current one.
struct Channel {
    IcsInfo ics{};
    NoiselessChannelInfo info{};
    int16_t scaleFactors[kBandSlots] = {};
    uint8_t codebooks[kBandSlots] = {};
    int8_t tnsCoef[64] = {};
    int32_t spec[1024] = {};
    int32_t windowOrder[1024] = {};
    int32_t overlap[1024] = {};
    int32_t ltpUsed[61] = {};
    uint32_t noiseSeeds[kBandSlots] = {};
    int32_t prevShape = 0;
    bool started = false;
    std::vector<uint8_t> predictorMemory;  // Main profile: the channel's FDPState_32f
    // Null until Predict sets it up from predictorMemory, which must keep its storage from then
    // on.
    FDPState_32f* predictors = nullptr;

    // Sequence 2 is eight short windows of 128 lines, so a frame has 1024 lines either way.
    int32_t windowLength() const { return ics.window_sequence == 2 ? 128 : 1024; }
    // The spectrum in window order, as TNS and the filterbank take it.
    int32_t* ordered() { return ics.window_sequence == 2 ? windowOrder : spec; }
};

}  // namespace

// Walks from header to header and stops at the first one that does not fit, returning the frames
// found so far. It does not search for a new sync word, and a cut-off last frame is left out.
std::vector<AdtsFrameSpan> SplitAdtsStream(const uint8_t* bytes, size_t size) {
    std::vector<AdtsFrameSpan> frames;
    size_t at = 0;
    while (at + 7 <= size) {
        const uint8_t* p = bytes + at;
        // The mask ignores the MPEG version and protection bits, so 0xF1 and 0xF9 both pass.
        if (p[0] != 0xFF || (p[1] & 0xF6) != 0xF0) break;  // sync word, layer 0
        // The 13-bit length includes the header. With low bits 0 in p[3], 0x2E in p[4] and 0xE0 in
        // p[5] it is 46 * 8 + 7 = 375.
        const size_t len = (size_t{p[3] & 3u} << 11) | (size_t{p[4]} << 3) | (p[5] >> 5);
        const size_t header = (p[1] & 1) ? 7 : 9;
        // A length below the header size is refused, which also keeps a zero length from looping
        // forever.
        if (len < header || at + len > size) break;
        frames.push_back({at, len});
        at += len;
    }
    return frames;
}

// Until a first frame is accepted, channels is 0 and sri and profile are -1; these values mean
// that there is nothing yet to compare with.
struct AacTestDecoder::Impl {
    Channel channel[kMaxChannels];
    int channels = 0;
    int sampleRate = 0;
    int sri = -1;
    int profile = -1;
    // One seed runs through all channels and frames, so the order of the noise calls affects the
    // output, and the fixed start makes runs repeatable.
    uint32_t noiseSeed = 0x2545F491u;
    AacDecodeStats stats;
    std::vector<uint8_t> buffer;
    MainHeader holder{};
    uint8_t holderMsUsed[8 * 60] = {};

    int32_t objectType() const { return profile + 1; }
    // Outside the Main profile the limit is 0, so no band can be predicted. Header must have set
    // sri before this is called.
    int32_t predSfbMax() const { return profile == 0 ? kPredSfbMax[sri] : 0; }

    // Main profile, after M/S and before intensity: the predictors of a long frame run over the
    // bands below pred_sfb_max on the spectrum / 8 in single precision, and the predicted bands
    // come back rounded to the nearest Q3 value; an eight-short frame resets every predictor.
    ZelStatus Predict(Channel& ch) {
        if (profile != 0) return StatusOk;
        const int32_t bands = predSfbMax();
        const int16_t* swb = zel::AacSwbOffsetLong[sri];
        // The state is created on the first Main frame, since its size depends on the sampling
        // rate, and before the short-window test, so that the reset has a state to work on.
        if (ch.predictors == nullptr) {
            int32_t size = 0;
            ZelStatus s = zelsFDPGetSize_32f(swb[bands], &size);
            if (s != StatusOk) return s;
            ch.predictorMemory.assign(size, 0);
            s = zelsFDPInit_32f(&ch.predictors, swb[bands], ch.predictorMemory.data());
            if (s != StatusOk) return s;
        }
        if (ch.ics.window_sequence == 2) return zelsFDPReset_32f(ch.predictors);
        // At most 41 bands, plus one entry for the end of the last band.
        int32_t offsets[42];
        uint8_t used[41] = {}, noise[41] = {};
        for (int32_t b = 0; b <= bands; ++b) offsets[b] = swb[b];
        for (int32_t b = 0; b < bands; ++b) {
            // Without prediction data all flags are 0, but the predictors still run below so that
            // their state follows the signal.
            used[b] = ch.ics.predictor_data_present ? ch.ics.prediction_used[b] : 0;
            // Noise bands get their predictors reset at the end. The max_sfb test comes first
            // because the codebook entries beyond it do not describe bands of this frame.
            noise[b] = b < ch.ics.max_sfb && ch.codebooks[b] == 13;
        }
        alignas(16) float lines[1024];
        for (int32_t i = 0; i < swb[bands]; ++i) lines[i] = static_cast<float>(ch.spec[i]) / 8.0f;
        ZelStatus s = zelsFDPInv_32f_I(lines, offsets, bands, used, ch.predictors);
        if (s < StatusOk) return s;
        for (int32_t b = 0; b < bands; ++b) {
            // Bands without prediction keep their exact integers; a trip through float could round
            // large ones.
            if (!used[b]) continue;
            for (int32_t i = offsets[b]; i < offsets[b + 1]; ++i) {
                ch.spec[i] = static_cast<int32_t>(std::lrint(static_cast<double>(lines[i]) * 8.0));
            }
        }
        if (ch.ics.predictor_data_present) {
            ++stats.predictionFrames;
            if (ch.ics.predictor_reset) {
                ++stats.predictorResets;
                // Group numbers in the stream start at 1 and the call counts from 0, so group 1
                // becomes 0. The reset follows the prediction and therefore takes effect from the
                // next frame.
                s = zelsFDPResetGroup_32f(ch.ics.predictor_reset_group_number - 1, 30, ch.predictors);
                if (s != StatusOk) return s;
            }
        }
        return zelsFDPResetSfb_32f(offsets, bands, noise, ch.predictors);
    }

    ZelStatus Noiseless(Cursor& c, Channel& ch, int32_t commonWin) {
        ch.info.sampling_frequency_index = sri;
        ch.info.pred_sfb_max = predSfbMax();
        ch.info.ics_info = &ch.ics;
        holder.ms_used = holderMsUsed;
        // With a common window Pair has already parsed the window data into ch.ics, so it is
        // passed on. Otherwise zeros go in and the call reads the channel's own.
        const int32_t seq = commonWin ? ch.ics.window_sequence : 0;
        const int32_t maxSfb = commonWin ? ch.ics.max_sfb : 0;
        return zelsNoiselessDecode_AAC(&c.ptr, &c.offset, &holder, ch.scaleFactors, ch.spec, ch.codebooks,
                                       ch.tnsCoef, &ch.info, seq, maxSfb, commonWin, 0, objectType());
    }

    // Works in place and needs the codebooks and scale factors that Noiseless has just filled.
    ZelStatus Dequantise(Channel& ch) {
        return zelsQuantInv_AAC_32s_I(ch.spec, ch.scaleFactors, ch.ics.num_window_groups, ch.ics.window_group_length,
                                      ch.ics.max_sfb, ch.codebooks, sri, ch.windowLength());
    }

    void Count(const Channel& ch) {
        // The rows are packed, so 3 groups of 12 bands fill exactly the first 36 entries.
        const int32_t bands = ch.ics.num_window_groups * ch.ics.max_sfb;
        for (int32_t i = 0; i < bands; ++i) {
            stats.noiseBands += ch.codebooks[i] == 13;
            stats.intensityBands += ch.codebooks[i] == 14 || ch.codebooks[i] == 15;
        }
    }

    ZelStatus NoiseSingle(Channel& ch) {
        return zelsDecodePNS_AAC_32s(ch.spec, ch.ltpUsed, ch.codebooks, ch.scaleFactors, ch.ics.max_sfb,
                                     ch.ics.num_window_groups, ch.ics.window_group_length, sri, ch.windowLength(),
                                     &noiseSeed);
    }

    // Deinterleaving, TNS and synthesis into dst (every stride-th sample).
    ZelStatus Finish(Channel& ch, int16_t* dst, int32_t stride) {
        const int32_t len = ch.windowLength();
        ZelStatus s = StatusOk;
        // Short-window lines arrive interleaved within their groups, while TNS and the filterbank
        // take one window after another. Long frames need no reordering.
        if (len == 128) {
            s = zelsDeinterleaveSpectrum_AAC_32s(ch.spec, ch.windowOrder, ch.ics.num_window_groups,
                                                 ch.ics.window_group_length, ch.ics.max_sfb, sri, 128);
            if (s != StatusOk) return s;
        }
        if (ch.info.tns_data_present) {
            ++stats.tnsChannels;
            s = zelsDecodeTNS_AAC_32s_I(ch.ordered(), ch.info.tns_n_filt, ch.info.tns_length, ch.info.tns_order,
                                        ch.info.tns_coef_res, ch.tnsCoef, ch.info.tns_direction, ch.ics.max_sfb, 0,
                                        sri, len);
            if (s != StatusOk) return s;
        }
        const int32_t seq = ch.ics.window_sequence, shape = ch.ics.window_shape;
        // The first half of a window follows the previous frame's shape, so prevShape may be
        // updated only after this call. The overlap supplies the last frame's tail and receives
        // this one's.
        s = zelsMDCTInv_AAC_32s16s(ch.ordered(), dst, ch.overlap, seq, shape, ch.prevShape, stride);
        if (s != StatusOk) return s;
        ++stats.windowSequences[seq & 3];
        ++stats.shapes[shape & 1];
        // The started flag keeps a first frame from counting as a change against the initial shape
        // 0.
        if (ch.started && shape != ch.prevShape) ++stats.shapeChanges;
        ch.prevShape = shape;
        ch.started = true;
        return StatusOk;
    }

    ZelStatus Single(Cursor& c, Channel& ch, std::vector<int16_t>& out) {
        ZelStatus s = Noiseless(c, ch, 0);
        if (s == StatusOk) s = Dequantise(ch);
        if (s != StatusOk) return s;
        Count(ch);
        // The predictors run before noise is filled in, so they do not work on the random lines.
        if ((s = Predict(ch)) != StatusOk || (s = NoiseSingle(ch)) != StatusOk) return s;
        out.assign(1024, 0);
        return Finish(ch, out.data(), 1);
    }

    ZelStatus Pair(Cursor& c, Channel& l, Channel& r, std::vector<int16_t>& outL, std::vector<int16_t>& outR) {
        IcsInfo shared{};
        ChanPairElt cpe{};
        ZelStatus s = zelsDecodeChanPairElt_AAC(&c.ptr, &c.offset, &shared, &cpe, predSfbMax());
        if (s != StatusOk) return s;
        const int32_t common = cpe.common_window;
        // Both channels need the shared window data before Noiseless, which does not read it again
        // when the window is common.
        if (common) l.ics = r.ics = shared;
        if ((s = Noiseless(c, l, common)) != StatusOk) return s;
        if ((s = Noiseless(c, r, common)) != StatusOk) return s;
        if ((s = Dequantise(l)) != StatusOk || (s = Dequantise(r)) != StatusOk) return s;
        Count(l);
        Count(r);
        // The left channel's layout stands for both only with a common window, and the stereo
        // steps that use it run only in that case.
        const IcsInfo& ics = l.ics;
        const int32_t len = l.windowLength();
        // M/S comes first because each predictor follows its own channel's left or right spectrum.
        if (common && cpe.ms_mask_present != 0) {
            ++stats.msFrames;
            s = zelsDecodeMsStereo_AAC_32s_I(l.spec, r.spec, cpe.ms_mask_present, &cpe.ms_used[0][0], r.codebooks,
                                             ics.num_window_groups, ics.window_group_length, ics.max_sfb, sri, len);
            if (s != StatusOk) return s;
        }
        if ((s = Predict(l)) != StatusOk || (s = Predict(r)) != StatusOk) return s;
        if (common) {
            // Intensity builds right-channel bands from the finished left spectrum, so it follows
            // the left channel's prediction. The right channel's codebooks and scale factors tell
            // which bands and how loud.
            s = zelsDecodeIsStereo_AAC_32s(l.spec, r.spec, r.scaleFactors, r.codebooks, ics.num_window_groups,
                                           ics.window_group_length, ics.max_sfb, sri, len);
            if (s != StatusOk) return s;
            // Noise of bands marked in the M/S mask is shared; ms_mask_present 2 marks every band.
            uint8_t mask[8 * 60];
            for (int i = 0; i < 8 * 60; ++i) {
                mask[i] = cpe.ms_mask_present == 2 ? 1 : cpe.ms_mask_present == 1 ? (&cpe.ms_used[0][0])[i] : 0;
            }
            Channel* pair[2] = {&l, &r};
            for (int32_t k = 0; k < 2; ++k) {
                Channel& ch = *pair[k];
                // Both calls get the left channel's seeds, so noise in marked bands can be common
                // to the two. The left channel therefore has to go first.
                s = zelsDecodeMsPNS_AAC_32s(ch.spec, ch.ltpUsed, ch.codebooks, ch.scaleFactors, ics.max_sfb,
                                            ics.num_window_groups, ics.window_group_length, sri, len, &noiseSeed, k,
                                            mask, l.noiseSeeds);
                if (s != StatusOk) return s;
            }
        } else if ((s = NoiseSingle(l)) != StatusOk || (s = NoiseSingle(r)) != StatusOk) {
            return s;
        }
        int16_t both[2048];
        // Stride 2 interleaves the channels, left on even and right on odd positions: sample 5 is
        // at both[10] and both[11].
        if ((s = Finish(l, both, 2)) != StatusOk || (s = Finish(r, both + 1, 2)) != StatusOk) return s;
        outL.resize(1024);
        outR.resize(1024);
        for (int t = 0; t < 1024; ++t) {
            outL[t] = both[2 * t];
            outR[t] = both[2 * t + 1];
        }
        return StatusOk;
    }

    // The header of the padded copy: one raw data block of the LC or Main profile, and the same
    // profile and sampling rate as the stream's first frame.
    ZelStatus Header(uint8_t** p) {
        ADTSFrameHeader h{};
        const ZelStatus s = zelsUnpackADTSFrameHeader_AAC(p, &h);
        if (s != StatusOk) return s;
        // The index limit also guards the 12-entry rate and band tables.
        if (h.num_raw_data_blocks != 1 || h.sampling_frequency_index > 11 || h.profile > 1) return StatusBadData;
        // The overlap and predictor state kept in the channels fit only one profile and rate, so a
        // change in mid-stream is refused.
        if (profile >= 0 && (h.profile != profile || h.sampling_frequency_index != sri)) return StatusBadData;
        static const int kRates[12] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};
        profile = h.profile;
        sri = h.sampling_frequency_index;
        sampleRate = kRates[sri];
        return StatusOk;
    }

    // One element after its identifier; audio elements add their channels to out.
    ZelStatus Element(uint32_t id, Cursor& c, std::vector<std::vector<int16_t>>& out) {
        // A channel's state is found by its position in the frame, so the audio elements must keep
        // the same order from frame to frame.
        const size_t n = out.size();
        switch (id) {
            case kSce:
            case kLfe:
                c.Bits(4);
                if (n + 1 > kMaxChannels) return StatusBadData;
                // Growing the list before the call keeps the references to its entries valid while
                // the element is decoded.
                out.resize(n + 1);
                return Single(c, channel[n], out[n]);
            case kCpe:
                c.Bits(4);
                if (n + 2 > kMaxChannels) return StatusBadData;
                out.resize(n + 2);
                return Pair(c, channel[n], channel[n + 1], out[n], out[n + 1]);
            case kDse: {
                int32_t tag = 0, count = 0;
                uint8_t data[512];
                // The payload is dropped, but the call is needed to move the cursor past it. The
                // buffer covers the longest element, 255 + 255 = 510 bytes.
                return zelsDecodeDatStrElt_AAC(&c.ptr, &c.offset, &tag, &count, data);
            }
            case kPce: {
                PrgCfgElt pce{};
                return zelsDecodePrgCfgElt_AAC(&c.ptr, &c.offset, &pce);
            }
            case kFil: {
                int32_t count = 0;
                uint8_t data[272];
                return zelsDecodeFillElt_AAC(&c.ptr, &c.offset, &count, data);
            }
            default:  // coupling channel elements are not supported
                return StatusBadData;
        }
    }

    ZelStatus Frame(const uint8_t* frame, size_t size, std::vector<std::vector<int16_t>>* pcm) {
        const std::vector<AdtsFrameSpan> spans = SplitAdtsStream(frame, size);
        // Requires exactly one whole frame; trailing bytes or a cut-off frame are refused.
        if (spans.size() != 1 || spans[0].size != size) return StatusBadData;
        // A zero-padded copy: the exports may read ahead of the last stream bit.
        buffer.assign(size + kFramePadding, 0);
        std::memcpy(buffer.data(), frame, size);
        uint8_t* p = buffer.data();
        ZelStatus s = Header(&p);
        if (s != StatusOk) return s;
        // Marks the end of the real bytes and not of the padding, so an element that runs into the
        // padding is noticed.
        const uint8_t* end = buffer.data() + size;
        Cursor c{p, 0};
        std::vector<std::vector<int16_t>> out;
        for (;;) {
            if (c.ptr >= end) return StatusBadData;  // no END element inside the frame
            const uint32_t id = c.Bits(3);
            if (id == kEnd) break;
            if ((s = Element(id, c, out)) != StatusOk) return s;
            // Stopping exactly at the end passes here, but the next turn then fails for want of an
            // END element.
            if (c.ptr > end || (c.ptr == end && c.offset > 0)) return StatusBadData;  // read past the frame
        }
        const int n = static_cast<int>(out.size());
        // A frame without audio is refused, and so is a change in the channel count after the
        // first good frame.
        if (n == 0 || (channels != 0 && n != channels)) return StatusBadData;
        channels = n;
        // The frame count and the caller's pcm change only on success. After an error the other
        // statistics and the channel state may already have moved on.
        ++stats.frames;
        *pcm = std::move(out);
        return StatusOk;
    }
};

AacTestDecoder::AacTestDecoder() : impl_(new Impl) {}
AacTestDecoder::~AacTestDecoder() = default;

ZelStatus AacTestDecoder::DecodeFrame(const uint8_t* frame, size_t size, std::vector<std::vector<int16_t>>* pcm) {
    return impl_->Frame(frame, size, pcm);
}
// Stays 0 until a whole frame has been decoded, while sampleRate and profile are set as soon as a
// header is accepted.
int AacTestDecoder::channels() const { return impl_->channels; }
int AacTestDecoder::sampleRate() const { return impl_->sampleRate; }
int AacTestDecoder::profile() const { return impl_->profile; }
// The reference shows the live counters, which later frames go on changing; copy it to compare two
// points in a stream.
const AacDecodeStats& AacTestDecoder::stats() const { return impl_->stats; }

}  // namespace zeltest
