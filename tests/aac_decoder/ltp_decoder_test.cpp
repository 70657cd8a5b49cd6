// Long-term prediction in the assembled decoder against libfaad on real streams. ffmpeg's LTP
// profile encoder practically never sends ltp_data, so the test writes it: in chosen long-window
// frames of an LTP-profile stream it sets predictor_data_present, ltp_data_present, a lag,
// coefficient index 0 (gain 0.57, which keeps the feedback through the history stable) and every
// band flag (for a common-window pair, for both channels with different lags), shifts the rest of
// the frame and fixes the frame length. The library's parsers find the bits and confirm the
// rewritten frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "aac/aac_bit_reader.h"
#include "aac/aac_ics_info.h"
#include "aac/aac_noiseless.h"
#include "tests/aac_decoder/aac_fixtures.h"
#include "tests/aac_decoder/aac_test_decoder.h"
#include "tests/common/test_bit_writer.h"
#include "zelac.h"

namespace {

using namespace zeltest;

constexpr int64_t kFaadDelay = 1024;  // faad's first frame yields no samples

// The bit cursor of the element loop, read by the caller as the library expects.
uint32_t ReadBits(uint8_t** p, int32_t* offset, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        v = (v << 1) | ((**p >> (7 - *offset)) & 1u);
        if (++*offset == 8) *offset = 0, ++*p;
    }
    return v;
}

// What the library's parsers see in a frame's one audio element (single channel or pair). Bit
// positions count from the frame's first bit.
struct FrameView {
    bool found = false;
    bool pair = false;
    int32_t commonWindow = 0;
    int64_t presentBit = 0;   // predictor_data_present of the (first or shared) ics_info
    int64_t tnsBit = -1;      // single channel: its tns_data_present
    int64_t endBit = 0;       // after the element
    int64_t blockEndBit = 0;  // after the raw data block's END element
    IcsInfo ics{};            // the first channel's
    NoiselessChannelInfo info{};
    LtpBlock ltp[2] = {};
};

// The position of tns_data_present in the channel that starts at p (its global_gain): the
// library's stage parsers walk ics_info, section data, scale factors and pulse data.
int64_t TnsBitOf(const uint8_t* p, int32_t bitOffset, const uint8_t* frameStart) {
    zel::BitReader br(p, bitOffset);
    MainHeader holder{};
    IcsInfo ics{};
    uint8_t sectCb[120], sectEnd[120], sfbCb[8 * 64];
    int32_t numSec[8];
    int16_t sf[8 * 64];
    const int32_t globalGain = static_cast<int32_t>(zel::AacGetBits(br, 8));
    if (zel::AacParseIcsInfoMp4(br, &holder, &ics, 0, 4, 0) != StatusOk ||
        zel::AacParseSectionData(br, ics.max_sfb, ics.window_sequence, ics.num_window_groups, sectCb, sectEnd, numSec,
                                 sfbCb) != StatusOk ||
        zel::AacParseScaleFactorsPns(br, sf, globalGain, ics.num_window_groups, numSec, sectCb, sectEnd) != StatusOk) {
        return -1;
    }
    if (zel::AacGetBits(br, 1)) {
        int32_t n, start, offset[4], amp[4];
        if (zel::AacParsePulseData(br, &n, &start, offset, amp) != StatusOk) return -1;
    }
    return (br.BytePointer() - frameStart) * 8 + br.BitOffset();
}

// One channel's data through the MPEG-4 noiseless decoder (object type 4): an individual
// channel's ics_info leaves its ltp_data in ltp[0] of the holder.
bool DecodeChannel(uint8_t** p, int32_t* offset, MainHeader* holder, IcsInfo* ics, NoiselessChannelInfo* info,
                   int32_t sri, int32_t commonWin) {
    int16_t sf[8 * 64];
    int32_t spec[1024];
    uint8_t cb[8 * 64];
    int8_t tnsCoef[64];
    info->sampling_frequency_index = sri;
    info->ics_info = ics;
    const int32_t seq = commonWin ? ics->window_sequence : 0, maxSfb = commonWin ? ics->max_sfb : 0;
    return zelsNoiselessDecode_AAC(p, offset, holder, sf, spec, cb, tnsCoef, info, seq, maxSfb, commonWin, 0, 4) ==
           StatusOk;
}

// The frame's elements: fill elements, one single channel or pair element, fill elements, END.
FrameView ViewFrame(const std::vector<uint8_t>& frame) {
    FrameView v;
    std::vector<uint8_t> buf(frame);
    buf.resize(frame.size() + AacTestDecoder::kFramePadding, 0);
    uint8_t* const start = buf.data();
    uint8_t* p = start;
    ADTSFrameHeader h{};
    if (zelsUnpackADTSFrameHeader_AAC(&p, &h) != StatusOk || h.profile != 3) return v;
    const int32_t sri = h.sampling_frequency_index;
    int32_t offset = 0;
    auto position = [&] { return (p - start) * 8 + offset; };
    MainHeader holder{};
    uint8_t msUsed[8 * 60];
    holder.ms_used = msUsed;
    for (int element = 0; element < 8; ++element) {
        const uint32_t id = ReadBits(&p, &offset, 3);
        if (id == 6) {  // fill element
            int32_t count = 0;
            uint8_t data[272];
            if (zelsDecodeFillElt_AAC(&p, &offset, &count, data) != StatusOk) return v;
            continue;
        }
        if (id == 7) {  // END
            v.blockEndBit = position();
            v.found = v.endBit > 0;
            return v;
        }
        if (id > 1 || v.endBit > 0) return v;
        ReadBits(&p, &offset, 4);  // element_instance_tag
        if (id == 0) {
            // global_gain (8 bits), ics_reserved_bit, window_sequence (2), window_shape, max_sfb (6)
            v.presentBit = position() + 18;
            v.tnsBit = TnsBitOf(p, offset, start);
            if (!DecodeChannel(&p, &offset, &holder, &v.ics, &v.info, sri, 0)) return v;
            v.ltp[0] = holder.ltp[0];
        } else {
            v.pair = true;
            v.presentBit = position() + 1 + 10;  // common_window, then ics_info as above
            ChanPairElt cpe{};
            if (zelsDecodeChanPairElt_MP4_AAC(&p, &offset, &v.ics, &cpe, &holder, 0, 4) != StatusOk) return v;
            v.commonWindow = cpe.common_window;
            if (v.commonWindow) std::memcpy(v.ltp, holder.ltp, sizeof v.ltp);
            IcsInfo second = v.ics;
            NoiselessChannelInfo secondInfo{};
            if (!DecodeChannel(&p, &offset, &holder, &v.ics, &v.info, sri, v.commonWindow)) return v;
            if (!v.commonWindow) v.ltp[0] = holder.ltp[0];
            if (!DecodeChannel(&p, &offset, &holder, &second, &secondInfo, sri, v.commonWindow)) return v;
            if (!v.commonWindow) v.ltp[1] = holder.ltp[0];
        }
        v.endBit = position();
    }
    return v;
}

// Bits of the TNS data a single channel may be given: one filter of order 4 over 20 bands, 4-bit
// coefficients (stable: every reflection coefficient lies inside the unit circle).
constexpr int32_t kTnsOrder = 4;
constexpr int32_t kTnsBits = 2 + 1 + 6 + 5 + 1 + 1 + 4 * kTnsOrder;
void PutTnsData(TestBitWriter& w) {
    w.Put(1, 2);   // n_filt
    w.Put(1, 1);   // coef_res: 4 bits
    w.Put(20, 6);  // length
    w.Put(kTnsOrder, 5);
    w.Put(0, 1);   // direction
    w.Put(0, 1);   // coef_compress
    for (int32_t c : {5, -3, 2, -1}) w.Put(static_cast<uint32_t>(c) & 15u, 4);
}

int32_t LtpBits(const FrameView& v) { return 1 + 11 + 3 + std::min(v.ics.max_sfb, 40); }

// The frame with ltp_data behind predictor_data_present (for each channel of a common-window
// pair) and, with addTns, TNS data behind a single channel's tns_data_present bit. The frame ends
// with the END element's byte (faad takes the bytes it parsed, not the frame length).
std::vector<uint8_t> WithLtpData(const std::vector<uint8_t>& frame, const FrameView& v, const int32_t* lags,
                                 bool addTns) {
    auto bitAt = [&](int64_t i) { return (frame[i / 8] >> (7 - i % 8)) & 1u; };
    TestBitWriter w;
    for (int64_t i = 0; i < v.presentBit; ++i) w.PutBit(bitAt(i));
    w.Put(1, 1);  // predictor_data_present
    for (int32_t ch = 0; ch < (v.pair ? 2 : 1); ++ch) {
        w.Put(1, 1);  // ltp_data_present
        w.Put(static_cast<uint32_t>(lags[ch]), 11);
        w.Put(0, 3);  // ltp_coef index 0
        for (int32_t b = 0; b < std::min(v.ics.max_sfb, 40); ++b) w.PutBit(1);
    }
    int64_t from = v.presentBit + 1;
    if (addTns) {
        for (int64_t i = from; i < v.tnsBit; ++i) w.PutBit(bitAt(i));
        w.PutBit(1);
        PutTnsData(w);
        from = v.tnsBit + 1;
    }
    for (int64_t i = from; i < v.blockEndBit; ++i) w.PutBit(bitAt(i));
    std::vector<uint8_t> out = w.Bytes();
    const uint32_t len = static_cast<uint32_t>(out.size());
    out[3] = static_cast<uint8_t>((out[3] & 0xFC) | (len >> 11));
    out[4] = static_cast<uint8_t>(len >> 3);
    out[5] = static_cast<uint8_t>((out[5] & 0x1F) | ((len & 7) << 5));
    return out;
}

struct Rewritten {
    std::vector<uint8_t> adts;
    int frames = 0, withTns = 0, longFrames = 0;
    int64_t ltpChannelFrames = 0;  // long channel-frames with ltp_data, ffmpeg's own included
};

// Every second long-window frame without ltp_data (pairs: with a common window) gets it, with
// lags taken in turn from a list that spans the field (lags below 1024 reach into the history's
// unfinished overlap part); every third of the single channels without TNS data also gets TNS
// data (ffmpeg sends TNS in short frames only).
Rewritten AddLtpFrames(const std::vector<uint8_t>& adts) {
    static const int32_t kLags[] = {1024, 2047, 700, 1536, 300, 1100, 0, 1900};
    Rewritten r;
    int chosen = 0;
    for (const AdtsFrameSpan& f : SplitAdtsStream(adts.data(), adts.size())) {
        std::vector<uint8_t> frame(adts.begin() + f.offset, adts.begin() + f.offset + f.size);
        FrameView v = ViewFrame(frame);
        EXPECT_TRUE(v.found) << "frame at byte " << f.offset;
        const bool isLong = v.found && v.ics.window_sequence != 2;
        r.longFrames += isLong;
        if (isLong && !v.ics.predictor_data_present && (!v.pair || v.commonWindow) && r.longFrames % 2 == 0) {
            const int32_t lags[2] = {kLags[chosen % 8], kLags[(chosen + 3) % 8]};
            const bool addTns = !v.pair && !v.info.tns_data_present && chosen % 3 == 1;
            ++chosen;
            EXPECT_TRUE(v.pair || v.tnsBit > v.presentBit) << "tns_data_present not found";
            std::vector<uint8_t> changed = WithLtpData(frame, v, lags, addTns);
            // The parsers read the inserted fields, and the element ends as many bits later.
            const FrameView check = ViewFrame(changed);
            const int32_t bands = std::min(v.ics.max_sfb, 40), channels = v.pair ? 2 : 1;
            EXPECT_TRUE(check.found && check.endBit == v.endBit + channels * LtpBits(v) + (addTns ? kTnsBits : 0) &&
                        check.info.tns_data_present == (v.info.tns_data_present || addTns))
                << "frame at byte " << f.offset;
            for (int32_t ch = 0; ch < channels; ++ch) {
                const LtpBlock& b = check.ltp[ch];
                EXPECT_TRUE(b.ltp_data_present == 1 && b.ltp_lag == lags[ch] && b.ltp_coef == 9352 &&
                            std::count(b.long_used + 1, b.long_used + 1 + bands, 1) == bands)
                    << "frame at byte " << f.offset << " channel " << ch;
            }
            frame = std::move(changed);
            ++r.frames;
            r.withTns += check.info.tns_data_present != 0;
            v = check;
        }
        if (isLong) r.ltpChannelFrames += v.ltp[0].ltp_data_present + (v.pair ? v.ltp[1].ltp_data_present : 0);
        r.adts.insert(r.adts.end(), frame.begin(), frame.end());
    }
    return r;
}

struct OurDecoding {
    DecodedPcm pcm;
    AacDecodeStats stats;
    int rejected = 0;
};

OurDecoding DecodeWithOurs(const std::vector<uint8_t>& adts, int channels) {
    OurDecoding d;
    AacTestDecoder decoder;
    d.pcm.planes.resize(channels);
    d.pcm.speakers = ElementOrderSpeakers(channels);
    for (const AdtsFrameSpan& f : SplitAdtsStream(adts.data(), adts.size())) {
        std::vector<std::vector<int16_t>> pcm;
        if (decoder.DecodeFrame(adts.data() + f.offset, f.size, &pcm) != StatusOk || int(pcm.size()) != channels) {
            ++d.rejected;
            pcm.assign(channels, std::vector<int16_t>(1024, 0));
        }
        for (int c = 0; c < channels; ++c) d.pcm.planes[c].insert(d.pcm.planes[c].end(), pcm[c].begin(), pcm[c].end());
    }
    d.pcm.sampleRate = decoder.sampleRate();
    d.stats = decoder.stats();
    return d;
}

double SnrDb(const DecodedPcm& reference, const PcmDifference& d) {
    double signal = 0;
    size_t n = 0;
    for (const auto& plane : reference.planes) {
        for (int16_t v : plane) signal += double(v) * v;
        n += plane.size();
    }
    return 10.0 * std::log10(signal / double(n) / std::max(d.rms * d.rms, 1e-12));
}

bool Clips(const DecodedPcm& pcm) {
    for (const auto& plane : pcm.planes) {
        const auto [low, high] = std::minmax_element(plane.begin(), plane.end());
        if (*low == -32768 || *high == 32767) return true;
    }
    return false;
}

// faad decodes the rewritten streams with LTP active (its output moves away from that of the
// unmodified stream), and the assembled decoder follows it: at least 70 dB SNR (79.6 to 80.7 dB
// measured). The LC figures (RMS below 1/sqrt(12) LSB, peak 2 LSB) are not reached: each decoder
// predicts from its own output, so the prediction carries the decoders' rounding differences
// (0.26 LSB RMS on the unmodified streams) forward through the gain of 0.57, and faad's history
// holds its output rounded to 16 bits. RMS 0.39 to 0.42 LSB and peak 2 LSB measured, pinned at
// 0.45 and 3. The fixtures' outputs stay below full scale (the transient one's seed is chosen
// so): where an output clips, faad's history keeps the clipped value and the library's the
// unclipped one. The transient stream also runs the history update through eight-short frames.
TEST(AacLtpDecoder, RewrittenLtpStreamsMatchLibfaad) {
    const std::vector<std::string> ltpArgs = {"-profile:a", "aac_ltp", "-aac_ltp", "1", "-strict", "-2",
                                              "-aac_pns", "0"};
    const AacFixtureSpec specs[] = {
        {"LTP mono 44.1 kHz 64 kb/s steady tones", 44100, 1, 64000, 2.0, false, ltpArgs, 21, false, 0.3},
        {"LTP mono 48 kHz 96 kb/s", 48000, 1, 96000, 2.0, false, ltpArgs, 22},
        {"LTP mono 32 kHz 64 kb/s transients", 32000, 1, 64000, 2.0, true, ltpArgs, 26},
        {"LTP stereo 44.1 kHz 128 kb/s", 44100, 2, 128000, 2.0, false, ltpArgs, 24},
    };
    int64_t tnsFrames = 0, shortFrames = 0;
    for (const AacFixtureSpec& spec : specs) {
        SCOPED_TRACE(spec.name);
        std::vector<uint8_t> adts;
        ASSERT_TRUE(EncodeAdts(spec, MakeFixtureSignal(spec), &adts));
        const Rewritten r = AddLtpFrames(adts);
        ASSERT_GT(r.frames, 20);
        tnsFrames += r.withTns;

        DecodedPcm plain, faad;
        ASSERT_TRUE(FaadDecode(adts, &plain));
        ASSERT_TRUE(FaadDecode(r.adts, &faad));
        ASSERT_FALSE(Clips(faad)) << "the fixture clips";
        const PcmDifference moved = ComparePcm(plain, 0, faad, 0);
        EXPECT_GT(moved.rms, 100.0) << "faad ignored the inserted ltp_data";

        const OurDecoding ours = DecodeWithOurs(r.adts, spec.channels);
        EXPECT_EQ(ours.rejected, 0);
        EXPECT_EQ(ours.stats.ltpFrames, r.ltpChannelFrames);
        shortFrames += ours.stats.windowSequences[2];
        const PcmDifference d = ComparePcm(ours.pcm, kFaadDelay, faad, 0);
        EXPECT_TRUE(d.matched);
        EXPECT_GT(d.samples, int64_t(spec.channels) * spec.sampleRate * spec.seconds / 2);
        const double snr = SnrDb(faad, d);
        std::printf("[ figures  ] %s: %d of %d long frames given ltp_data (%d with TNS); against faad SNR %.1f dB, "
                    "RMS %.4f LSB, peak %d LSB (faad moved by RMS %.0f LSB)\n",
                    spec.name.c_str(), r.frames, r.longFrames, r.withTns, snr, d.rms, d.peak, moved.rms);
        EXPECT_GE(snr, 70.0);
        EXPECT_LE(d.rms, 0.45);
        EXPECT_LE(d.peak, 3);
    }
    EXPECT_GT(tnsFrames, 0) << "no rewritten frame carries TNS data";
    EXPECT_GT(shortFrames, 0);
}

}  // namespace
