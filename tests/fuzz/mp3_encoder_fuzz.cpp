// The Layer III encoder's psychoacoustic model, joint-stereo encoding and forward hybrid MDCT on
// fuzzed header fields (ID, sampling frequency, mode, mode extension, bit rate), block types,
// intensity start bands, states and signals; and the whole chain of one MPEG-1 frame as an
// encoder calls it (model, analysis filterbank and MDCT, joint stereo, quantisation under a
// fuzzed reservoir, packing of header, side information, scale factors and Huffman data at one
// cursor) read back with the library's readers.
//
// Every array has exactly the size the call's fields give it: the PCM frames the model reads
// (two chained calls advancing by the frame's granules), one result and side-information record
// per granule and channel, 3 start bands per granule, the right channel's scale factors. The
// status must be the one the check order gives; a refusal changes nothing; a success writes only
// what the call may write (the model: three side fields per record and mode_extension) and gives
// the same bytes under a differing code variant. Joint stereo is checked against its closed form:
// the mid/side products, the intensity folding, and the position from the energy ratio in double
// precision wherever the ratio is not within the fixed-point reciprocal's error of a threshold.
// In the chain every packer writes into a buffer that ends at the byte of the frame's last
// written bit (none for a frame whose main data is empty), so a silent granule-channel at the
// end (a quarter of the inputs silence the right channel) writes from bit 0 of the byte past the
// buffer; each granule-channel takes exactly its part2_3_length, and what the readers give back
// is what the quantiser left (lines, scale factors, side information). A count1 length probed in between must be refused, nothing
// written, when it leaves the granule or is not a multiple of 4.
//
// Seeds: at start-up the target writes a few inputs per export into its working corpus folder.
// fuzz-runs: 2000
// fuzz-max-len: 8192

#include <cmath>
#include <string>
#include <vector>

#include "mp3/sfb_tables.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/start_up_seeds.h"
#include "zelac.h"

using namespace zelfuzz;

namespace {

enum Op { kPsy, kJoint, kMdct, kChain, kOps };

template <typename T>
struct Exact {
    ExactBuffer buf;
    std::vector<T> before;
    Exact(const std::vector<T>& v, size_t offset)
        : buf(v.size() * sizeof(T), offset & ~(alignof(T) - 1)), before(v) {
        if (!v.empty()) std::memcpy(buf.data(), v.data(), v.size() * sizeof(T));
    }
    T* p() const { return buf.as<T>(); }
    std::vector<T> now() const {
        std::vector<T> out(before.size());
        if (!out.empty()) std::memcpy(out.data(), buf.data(), out.size() * sizeof(T));
        return out;
    }
    bool HeadOk() const { return buf.HeadUntouched(); }
};

// Records compared by their bytes.
template <typename T>
bool SameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}
template <typename T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

FrameHeader_MP3 Header(FuzzedDataProvider& in) {
    FrameHeader_MP3 h{};
    h.ID = SmallOrWild(in, 0, 1);
    h.layer = 1;
    h.bitrate_index = SmallOrWild(in, 0, 14);
    h.sampling_frequency = SmallOrWild(in, 0, 2);
    h.mode = SmallOrWild(in, 0, 3);
    h.mode_extension = SmallOrWild(in, 0, 3);
    return h;
}

// PCM of n samples: runs of one value with jumps between them, so that attacks and steady parts
// occur.
std::vector<int16_t> PcmRuns(FuzzedDataProvider& in, size_t n) {
    std::vector<int16_t> pcm(n, 0);
    const int kind = in.ConsumeIntegralInRange<int>(0, 3);
    const int32_t amp = kind == 0 ? 0 : kind == 1 ? 300 : 32767;
    for (size_t i = 0; i < pcm.size() && in.remaining_bytes() > 0;) {
        const int16_t v = static_cast<int16_t>(in.ConsumeIntegralInRange<int32_t>(-amp, amp));
        const size_t run = in.ConsumeIntegralInRange<size_t>(1, 64);
        const bool alternate = in.ConsumeBool();
        for (size_t k = 0; k < run && i < pcm.size(); ++k, ++i) pcm[i] = alternate && (k & 1) ? static_cast<int16_t>(-v) : v;
    }
    return pcm;
}

std::vector<int32_t> Signal32(FuzzedDataProvider& in, size_t n) {
    const int kind = in.ConsumeIntegralInRange<int>(0, 3);
    const int32_t mag = kind == 0 ? 100 : kind == 1 ? (1 << 20) : kind == 2 ? (1 << 28) : INT32_MAX;
    std::vector<int32_t> x(n, 0);
    for (int32_t& v : x) {
        if (in.remaining_bytes() == 0) break;
        v = kind == 3 ? in.ConsumeIntegral<int32_t>() : in.ConsumeIntegralInRange<int32_t>(-mag, mag);
    }
    return x;
}

// ---- psychoacoustic model ----

struct PsyRun {
    ZelStatus status[2];
    std::vector<int16_t> pcm;
    std::vector<PsyGranuleResult_MP3> result[2];
    std::vector<GranuleSideInfo_MP3> side[2];
    std::vector<int32_t> bound[2];
    FrameHeader_MP3 header[2];
    PsyModelState_MP3 state;
};

// Two chained calls on one state, the second with pSrc advanced by the frame's granules.
PsyRun RunPsy(const FrameHeader_MP3& h, const std::vector<int16_t>& pcm, const PsyModelState_MP3& state0,
              const std::vector<GranuleSideInfo_MP3>& side0, size_t off, uint32_t variant) {
    const VariantScope scope(variant);
    const int nch = h.mode == 3 ? 1 : 2;
    const int nGr = h.ID == 1 ? 2 : 1;
    PsyRun r{};
    Exact<int16_t> src(pcm, off);
    ExactBuffer state(sizeof(PsyModelState_MP3), off & ~size_t{7});
    std::memcpy(state.data(), &state0, sizeof state0);
    for (int call = 0; call < 2; ++call) {
        Exact<PsyGranuleResult_MP3> res(std::vector<PsyGranuleResult_MP3>(nGr * nch), off);
        std::memset(res.p(), 0x5A, nGr * nch * sizeof(PsyGranuleResult_MP3));
        res.before = res.now();
        Exact<GranuleSideInfo_MP3> side(side0, off);
        Exact<int32_t> bound(std::vector<int32_t>(3 * nGr, -77), off);
        Exact<FrameHeader_MP3> head(std::vector<FrameHeader_MP3>{h}, off);
        ExactBuffer work(25152, off & ~size_t{3});
        r.status[call] = zelsPsychoacousticModelTwo_MP3_16s(src.p() + call * 576 * nGr * nch, res.p(), bound.p(), side.p(),
                                                           head.p(), state.as<PsyModelState_MP3>(), 0, work.data());
        FUZZ_CHECK(src.HeadOk() && res.HeadOk() && side.HeadOk() && bound.HeadOk() && head.HeadOk());
        FUZZ_CHECK(state.HeadUntouched() && work.HeadUntouched());
        r.result[call] = res.now();
        r.side[call] = side.now();
        r.bound[call] = bound.now();
        r.header[call] = head.now()[0];
    }
    r.pcm = src.now();
    std::memcpy(&r.state, state.data(), sizeof r.state);
    return r;
}

void Psy(FuzzedDataProvider& in, size_t off, VariantPick pick) {
    const FrameHeader_MP3 h = Header(in);
    const bool headerOk = h.sampling_frequency >= 0 && h.sampling_frequency <= 2 && h.mode >= 0 && h.mode <= 3;
    const int nch = h.mode == 3 ? 1 : 2;
    const int nGr = h.ID == 1 ? 2 : 1;
    // The frames both calls read: the second reads from nGr x 576 on.
    const size_t frames = headerOk ? static_cast<size_t>(nGr * 576 + (nGr - 1) * 576 + 1024) : 0;
    const std::vector<int16_t> pcm = PcmRuns(in, frames * nch);
    PsyModelState_MP3 state{};
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
        for (auto& b : state.block) b.pendingBlockType = in.ConsumeIntegral<int32_t>();
    }
    const bool cleanState = [&] {
        for (const auto& b : state.block)
            if (b.pendingBlockType != 0) return false;
        return true;
    }();
    std::vector<GranuleSideInfo_MP3> side(headerOk ? nGr * nch : 0);
    for (auto& s : side) std::memset(&s, 0x3C, sizeof s);

    const PsyRun r = RunPsy(h, pcm, state, side, off, pick.variant);
    if (!headerOk) {
        for (int call = 0; call < 2; ++call) {
            FUZZ_CHECK(r.status[call] == StatusBadFrameHeader && SameBytes(r.header[call], h) && SameBytes(r.side[call], side));
            for (int32_t b : r.bound[call]) FUZZ_CHECK(b == -77);
        }
        FUZZ_CHECK(SameBytes(r.state, state));
        return;
    }
    int32_t last[2] = {0, 0};  // the block type before the first granule, from a clean state
    for (int call = 0; call < 2; ++call) {
        FUZZ_CHECK(r.status[call] == StatusOk);
        FrameHeader_MP3 expectHeader = h;
        expectHeader.mode_extension = r.header[call].mode_extension;
        FUZZ_CHECK(SameBytes(r.header[call], expectHeader));
        const int32_t ext = r.header[call].mode_extension;
        const bool is = nch == 2 && h.bitrate_index < 9;
        FUZZ_CHECK(ext >= 0 && ext <= 3 && (ext & 1) == (is ? 1 : 0));
        FUZZ_CHECK(h.mode == 1 || (ext & 2) == 0);
        for (int g = 0; g < nGr; ++g) {
            for (int ch = 0; ch < nch; ++ch) {
                const GranuleSideInfo_MP3& s = r.side[call][g * nch + ch];
                GranuleSideInfo_MP3 expect = side[g * nch + ch];
                expect.block_type = s.block_type;
                expect.window_switching_flag = s.block_type != 0;
                expect.mixed_block_flag = 0;
                FUZZ_CHECK(SameBytes(s, expect));
                FUZZ_CHECK(s.block_type >= 0 && s.block_type <= 3);
                if (cleanState) {
                    // Start blocks lead into short ones, short ones end in stop blocks.
                    const int32_t p = last[ch], b = s.block_type;
                    FUZZ_CHECK(p == 1 ? b == 2 : p == 2 ? (b == 2 || b == 3) : (b == 0 || b == 1));
                    FUZZ_CHECK(b == r.side[call][g * nch].block_type);  // an attack counts for both channels
                    last[ch] = b;
                }
                if (is) {
                    const bool shortG = r.side[call][g * nch].block_type == 2;
                    for (int w = 0; w < 3; ++w) {
                        const int32_t b = r.bound[call][3 * g + w];
                        if (shortG || w == 0) FUZZ_CHECK(b >= 0 && b <= (shortG ? 13 : 22));
                        else FUZZ_CHECK(b == -77);
                    }
                }
            }
        }
        if (!is)
            for (int32_t b : r.bound[call]) FUZZ_CHECK(b == -77);
    }
    FUZZ_CHECK(SameBytes(r.pcm, pcm));
    if (!pick.otherDiffers) return;
    const PsyRun other = RunPsy(h, pcm, state, side, off, 1 - pick.variant);
    for (int call = 0; call < 2; ++call) {
        FUZZ_CHECK(SameBytes(other.result[call], r.result[call]) && SameBytes(other.side[call], r.side[call]));
        FUZZ_CHECK(other.bound[call] == r.bound[call] && SameBytes(other.header[call], r.header[call]));
    }
    FUZZ_CHECK(SameBytes(other.state, r.state));
}

// ---- joint stereo ----

int32_t MidSideRef(int32_t s) {
    const int32_t doubled = static_cast<int32_t>(static_cast<uint32_t>(s) * 2u);
    const int64_t p = int64_t{doubled} * 1518500250;
    return static_cast<int32_t>(p >> 32);  // arithmetic: floor
}

void Joint(FuzzedDataProvider& in, size_t off, VariantPick pick) {
    const FrameHeader_MP3 h = Header(in);
    GranuleSideInfo_MP3 si[2] = {};
    si[0].block_type = in.ConsumeIntegralInRange<int>(0, 3);
    si[1].block_type = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? SmallOrWild(in, 0, 3) : si[0].block_type;
    const bool shortBlock = si[0].block_type == 2;
    const int32_t bands = shortBlock ? 13 : 22;
    std::vector<int32_t> boundv(shortBlock ? 3 : 1);
    for (int32_t& b : boundv) b = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? SmallOrWild(in, 0, 30) : in.ConsumeIntegralInRange<int32_t>(0, bands);
    std::vector<uint8_t> sfv(shortBlock ? 39 : 22);
    for (uint8_t& s : sfv) s = in.ConsumeIntegral<uint8_t>();
    const std::vector<int32_t> lv = Signal32(in, 576), rv = Signal32(in, 576);

    const bool joint = h.mode == 1;
    const bool ms = joint && (h.mode_extension & 2), is = joint && (h.mode_extension & 1);
    ZelStatus expect = StatusOk;
    if ((ms || is) && si[0].block_type != si[1].block_type) expect = StatusBadSideInfo;
    else if (static_cast<uint32_t>(h.ID) > 1 || static_cast<uint32_t>(h.sampling_frequency) > 2) expect = StatusBadFrameHeader;
    else if (is) {
        for (int32_t b : boundv)
            if (static_cast<uint32_t>(b) > static_cast<uint32_t>(bands)) expect = StatusBadArgument;
    }

    struct Out {
        ZelStatus s;
        std::vector<int32_t> l, r, bound;
        std::vector<uint8_t> sf;
    };
    auto run = [&](uint32_t v) {
        const VariantScope scope(v);
        Exact<int32_t> L(lv, off), R(rv, off), B(boundv, off);
        Exact<uint8_t> SF(sfv, off);
        Exact<FrameHeader_MP3> H(std::vector<FrameHeader_MP3>{h}, off);
        Exact<GranuleSideInfo_MP3> S(std::vector<GranuleSideInfo_MP3>{si[0], si[1]}, off);
        const ZelStatus s = zelsJointStereoEncode_MP3_32s_I(L.p(), R.p(), SF.p(), H.p(), S.p(), B.p());
        FUZZ_CHECK(L.HeadOk() && R.HeadOk() && B.HeadOk() && SF.HeadOk() && H.HeadOk() && S.HeadOk());
        FUZZ_CHECK(SameBytes(H.now()[0], h) && SameBytes(S.now()[0], si[0]) && SameBytes(S.now()[1], si[1]));
        return Out{s, L.now(), R.now(), B.now(), SF.now()};
    };
    const Out o = run(pick.variant);
    FUZZ_CHECK(o.s == expect);
    if (expect != StatusOk) {
        FUZZ_CHECK(o.l == lv && o.r == rv && o.bound == boundv && o.sf == sfv);
        return;
    }
    const int16_t* table = shortBlock ? zel::SfbTableShort_MP3[3 * h.ID + h.sampling_frequency]
                                      : zel::SfbTableLong_MP3[3 * h.ID + h.sampling_frequency];
    std::vector<int32_t> l = lv, r = rv, bound = boundv;
    std::vector<uint8_t> sf = sfv;
    std::vector<bool> positionKnown(sf.size(), true);
    for (int w = 0; w < (shortBlock ? 3 : 1); ++w) {
        if (!is) bound[w] = bands;
        for (int32_t k = 0; k < bands; ++k) {
            const int32_t width = table[k + 1] - table[k];
            const int32_t first = shortBlock ? 3 * table[k] + w * width : table[k];
            if (k < bound[w]) {
                if (!ms) continue;
                for (int32_t i = first; i < first + width; ++i) {
                    const int32_t a = l[i], b = r[i];
                    l[i] = MidSideRef(static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)));
                    r[i] = MidSideRef(static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)));
                }
                continue;
            }
            long double eL = 0, eR = 0;
            for (int32_t i = first; i < first + width; ++i) {
                eL += static_cast<long double>(l[i]) * l[i];
                eR += static_cast<long double>(r[i]) * r[i];
            }
            const size_t at = shortBlock ? static_cast<size_t>(3 * k + w) : static_cast<size_t>(k);
            static const double kThresholds[] = {568, 5622, 19293, 55653, 190986, 1890566};
            if (eR == 0) {
                sf[at] = 6;
            } else {
                const long double ratio = eL / eR * 32768;
                int pos = 0;
                for (double t : kThresholds) {
                    pos += t <= ratio;
                    // The library's reciprocal is good to 0.37 %: a ratio that close to a
                    // threshold may fall on either side.
                    if (std::fabs(static_cast<double>(ratio) - t) <= t * 5e-3) positionKnown[at] = false;
                }
                if (eL >= 9.2e18L || eR >= 9.2e18L) positionKnown[at] = false;  // saturated sums
                sf[at] = static_cast<uint8_t>(pos);
            }
            for (int32_t i = first; i < first + width; ++i) {
                const uint32_t ml = l[i] < 0 ? 0u - static_cast<uint32_t>(l[i]) : static_cast<uint32_t>(l[i]);
                const uint32_t mr = r[i] < 0 ? 0u - static_cast<uint32_t>(r[i]) : static_cast<uint32_t>(r[i]);
                const bool negative = ml > mr ? l[i] < 0 : r[i] < 0;
                l[i] = static_cast<int32_t>(negative ? 0u - (ml + mr) : ml + mr);
                r[i] = 0;
            }
        }
    }
    FUZZ_CHECK(o.l == l && o.r == r && o.bound == bound);
    for (size_t i = 0; i < sf.size(); ++i) FUZZ_CHECK(o.sf[i] == sf[i] || (!positionKnown[i] && o.sf[i] <= 6));
    if (!pick.otherDiffers) return;
    const Out o2 = run(1 - pick.variant);
    FUZZ_CHECK(o2.s == o.s && o2.l == o.l && o2.r == o.r && o2.bound == o.bound && o2.sf == o.sf);
}

// ---- forward hybrid MDCT ----

void Mdct(FuzzedDataProvider& in, size_t off, VariantPick pick) {
    const FrameHeader_MP3 h = Header(in);
    const int32_t blockType = SmallOrWild(in, 0, 3);
    const int32_t mixed = SmallOrWild(in, 0, 1);
    const std::vector<int32_t> src = Signal32(in, 576), overlap = Signal32(in, 576);
    ZelStatus expect = StatusOk;
    if (static_cast<uint32_t>(blockType) > 3 || static_cast<uint32_t>(mixed) > 1) expect = StatusBadArgument;
    else if (blockType == 2 && (static_cast<uint32_t>(h.ID) > 1 || static_cast<uint32_t>(h.sampling_frequency) > 2))
        expect = StatusBadFrameHeader;
    struct Out {
        ZelStatus s;
        std::vector<int32_t> dst, overlap;
    };
    auto run = [&](uint32_t v) {
        const VariantScope scope(v);
        Exact<int32_t> S(src, off), D(std::vector<int32_t>(576, 0x5A5A5A5A), off), O(overlap, off);
        Exact<FrameHeader_MP3> H(std::vector<FrameHeader_MP3>{h}, off);
        const ZelStatus s = zelsMDCTFwd_MP3_32s(S.p(), D.p(), blockType, mixed, H.p(), O.p());
        FUZZ_CHECK(S.HeadOk() && D.HeadOk() && O.HeadOk() && H.HeadOk());
        FUZZ_CHECK(S.now() == src && SameBytes(H.now()[0], h));
        return Out{s, D.now(), O.now()};
    };
    const Out o = run(pick.variant);
    FUZZ_CHECK(o.s == expect);
    if (expect != StatusOk) {
        FUZZ_CHECK(o.dst == std::vector<int32_t>(576, 0x5A5A5A5A) && o.overlap == overlap);
        return;
    }
    FUZZ_CHECK(o.overlap == src);
    if (!pick.otherDiffers) return;
    const Out o2 = run(1 - pick.variant);
    FUZZ_CHECK(o2.s == o.s && o2.dst == o.dst && o2.overlap == o.overlap);
}

// ---- one frame through the whole encoder chain, read back ----

constexpr int32_t kKbps[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int32_t kRates[3] = {44100, 48000, 32000};

int64_t BitPos(const uint8_t* base, const uint8_t* p, int32_t offset) { return (p - base) * 8 + offset; }

// A count1 length other than the quantiser's, tried on a copy of the main data at the cursor:
// outside the granule's lines or not a multiple of 4 it is refused; otherwise it codes fewer or
// more (zero) quadruples, which fit the budget or are refused for it. A refusal writes nothing.
void ProbeCount1(const int32_t* ix, const ExactBuffer& md, const uint8_t* w, int32_t woff,
                 const FrameHeader_MP3& h, const GranuleSideInfo_MP3& g, int32_t count1Len, int32_t hufSize) {
    ExactBuffer copy(md.size(), md.offset());
    if (md.size() > 0) std::memcpy(copy.data(), md.data(), md.size());
    uint8_t* p = copy.data() + (w - md.data());
    int32_t offset = woff;
    const ZelStatus s = zelsHuffmanEncode_MP3_32s1u(ix, &p, &offset, &h, &g, count1Len, hufSize);
    const bool bad = static_cast<uint32_t>(count1Len) > static_cast<uint32_t>(576 - 2 * g.big_values) || (count1Len & 3) != 0;
    FUZZ_CHECK(bad ? s == StatusBadSideInfo : (s == StatusOk || s == StatusBadArgument));
    if (s == StatusOk) {
        FUZZ_CHECK(BitPos(copy.data(), p, offset) == BitPos(md.data(), w, woff) + hufSize);
    } else {
        FUZZ_CHECK(p == copy.data() + (w - md.data()) && offset == woff);
        FUZZ_CHECK(md.size() == 0 || std::memcmp(copy.data(), md.data(), md.size()) == 0);
    }
}

// The side-information fields the stream carries are read back as written.
bool SameStreamFields(const GranuleSideInfo_MP3& a, const GranuleSideInfo_MP3& b) {
    bool same = a.part2_3_length == b.part2_3_length && a.big_values == b.big_values &&
                a.global_gain == b.global_gain && a.scalefac_compress == b.scalefac_compress &&
                a.window_switching_flag == b.window_switching_flag && a.block_type == b.block_type &&
                a.table_select[0] == b.table_select[0] && a.table_select[1] == b.table_select[1] &&
                a.preflag == b.preflag && a.scalefac_scale == b.scalefac_scale &&
                a.count1table_select == b.count1table_select;
    if (a.window_switching_flag != 0) {
        same = same && a.mixed_block_flag == b.mixed_block_flag;
        for (int w = 0; w < 3; ++w) same = same && a.subblock_gain[w] == b.subblock_gain[w];
    } else {
        same = same && a.table_select[2] == b.table_select[2] && a.region0_count == b.region0_count &&
               a.region1_count == b.region1_count;
    }
    return same;
}

void Chain(FuzzedDataProvider& in, size_t off, uint32_t variant) {
    const VariantScope scope(variant);
    FrameHeader_MP3 h{};
    h.ID = 1;
    h.layer = 1;
    h.sampling_frequency = in.ConsumeIntegralInRange<int32_t>(0, 2);
    h.bitrate_index = in.ConsumeIntegralInRange<int32_t>(1, 14);
    h.mode = in.ConsumeIntegralInRange<int32_t>(0, 3);
    h.protection_bit = in.ConsumeBool() ? 1 : 0;
    h.padding_bit = in.ConsumeBool() ? 1 : 0;
    h.crc_check = in.ConsumeIntegral<uint16_t>();
    const int nch = h.mode == 3 ? 1 : 2;
    const bool useScfsi = in.ConsumeBool();
    const uint32_t fill = in.ConsumeIntegral<uint8_t>();
    const int probeAt = in.ConsumeIntegralInRange<int>(0, 7);  // none from 2 x nch on
    const int32_t probeDelta = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? in.ConsumeIntegral<int32_t>()
                                                                        : in.ConsumeIntegralInRange<int32_t>(-4, 4);
    std::vector<int32_t> overlap[2];
    for (auto& o : overlap) o = in.ConsumeIntegralInRange<int>(0, 3) == 0 ? Signal32(in, 576) : std::vector<int32_t>(576, 0);
    const bool silentRight = in.ConsumeIntegralInRange<int>(0, 3) == 0;  // its granules code nothing
    std::vector<int16_t> pcm = PcmRuns(in, 1600 * static_cast<size_t>(nch));
    if (silentRight && nch == 2)
        for (size_t i = 1; i < pcm.size(); i += 2) pcm[i] = 0;

    // Model, then the analysis filterbank and the MDCT with the model's block types.
    PsyModelState_MP3 state;
    std::memset(&state, 0, sizeof state);
    PsyGranuleResult_MP3 psy[4] = {};
    GranuleSideInfo_MP3 side[4] = {};
    int32_t isBound[6] = {};
    std::vector<uint32_t> psyWork(25152 / 4);
    FUZZ_CHECK(zelsPsychoacousticModelTwo_MP3_16s(pcm.data(), psy, isBound, side, &h, &state, 0,
                                                  reinterpret_cast<uint8_t*>(psyWork.data())) == StatusOk);
    std::vector<int32_t> xr(4 * 576, 0);
    for (int ch = 0; ch < nch; ++ch) {
        std::vector<int16_t> chan(480 + 1600 + 64, 0);  // the analysis window's history first
        for (int i = 0; i < 1600; ++i) chan[480 + static_cast<size_t>(i)] = pcm[static_cast<size_t>(i * nch + ch)];
        for (int gr = 0; gr < 2; ++gr) {
            int32_t sb[576];
            for (int t = 0; t < 18; ++t)
                FUZZ_CHECK(zelsAnalysisPQMF_MP3_16s32s(chan.data() + gr * 576 + 32 * t, sb + 32 * t, 1) == StatusOk);
            const int i = gr * nch + ch;
            FUZZ_CHECK(zelsMDCTFwd_MP3_32s(sb, xr.data() + 576 * i, side[i].block_type, 0, &h, overlap[ch].data()) == StatusOk);
        }
    }
    int8_t sf[4][40] = {};
    if (h.mode == 1) {
        for (int gr = 0; gr < 2; ++gr)
            FUZZ_CHECK(zelsJointStereoEncode_MP3_32s_I(xr.data() + 576 * 2 * gr, xr.data() + 576 * (2 * gr + 1),
                                                       reinterpret_cast<uint8_t*>(sf[2 * gr + 1]), &h, side + 2 * gr,
                                                       isBound + 3 * gr) == StatusOk);
    }
    const bool intensity = h.mode == 1 && (h.mode_extension & 1) != 0;
    int32_t scfsi[8] = {};
    for (int ch = 0; ch < nch && useScfsi; ++ch) {
        const bool longBoth = side[ch].block_type != 2 && side[nch + ch].block_type != 2;
        if (longBoth && !(intensity && ch == 1))
            for (int k = 0; k < 4; ++k) scfsi[4 * ch + k] = 1;
    }

    // Quantisation under a reservoir holding a fuzzed share of its limit.
    BitReservoir_MP3 resv{};
    FUZZ_CHECK(zelsBitReservoirInit_MP3(&resv, &h) == StatusOk);
    resv.bitsHeld = static_cast<int32_t>(int64_t{resv.maxBits} * fill / 255) & ~7;
    const int32_t heldBefore = resv.bitsHeld;
    const int32_t sideBytes = nch == 1 ? 17 : 32;
    const int32_t headerBytes = h.protection_bit != 0 ? 4 : 6;
    const int32_t frameBytes = 144000 * kKbps[h.bitrate_index] / kRates[h.sampling_frequency] + h.padding_bit;
    const int32_t meanBits = (frameBytes - headerBytes - sideBytes) * 8;
    int32_t count1[4] = {}, hufSize[4] = {};
    std::vector<int32_t> qWork(2 * 576);
    FUZZ_CHECK(zelsQuantize_MP3_32s_I(xr.data(), &sf[0][0], scfsi, count1, hufSize, &h, side, psy, &state, &resv,
                                      meanBits, isBound, qWork.data()) == StatusOk);
    FUZZ_CHECK(resv.bitsHeld >= 0 && resv.bitsHeld <= resv.maxBits && resv.bitsHeld % 8 == 0);
    int64_t total = 0;
    for (int i = 0; i < 2 * nch; ++i) {
        const GranuleSideInfo_MP3& g = side[i];
        FUZZ_CHECK(g.part2_3_length >= 0 && g.part2_3_length <= 4095 && g.global_gain >= 0 && g.global_gain <= 255);
        FUZZ_CHECK(hufSize[i] >= 0 && hufSize[i] <= g.part2_3_length);
        FUZZ_CHECK(count1[i] >= 0 && count1[i] % 4 == 0 && count1[i] <= 576 - 2 * g.big_values);
        total += g.part2_3_length;
    }

    // Packing: each buffer ends at the byte of its last written bit.
    ExactBuffer hdr(static_cast<size_t>(headerBytes), off);
    uint8_t* p = hdr.data();
    FUZZ_CHECK(zelsPackFrameHeader_MP3(&h, &p) == StatusOk && p == hdr.data() + headerBytes && hdr.HeadUntouched());
    ExactBuffer sideBuf(static_cast<size_t>(sideBytes), off);
    p = sideBuf.data();
    FUZZ_CHECK(zelsPackSideInfo_MP3(side, &p, heldBefore / 8, 0, scfsi, &h) == StatusOk);
    FUZZ_CHECK(p == sideBuf.data() + sideBytes && sideBuf.HeadUntouched());
    const size_t mdBytes = static_cast<size_t>((total + 7) / 8);
    ExactBuffer md(mdBytes, off);
    uint8_t* w = md.data();
    int32_t woff = 0;
    for (int i = 0; i < 2 * nch; ++i) {
        const int gr = i / nch, ch = i % nch;
        const int64_t before = BitPos(md.data(), w, woff);
        GranuleSideInfo_MP3 g = side[i];
        FUZZ_CHECK(zelsPackScaleFactors_MP3_8s1u(sf[i], &w, &woff, &h, &g, scfsi + 4 * ch, gr, ch) == StatusOk);
        FUZZ_CHECK(SameBytes(g, side[i]));  // MPEG-1 writes nothing into the record
        const int64_t mid = BitPos(md.data(), w, woff);
        FUZZ_CHECK(mid - before == side[i].part2_3_length - hufSize[i]);
        if (i == probeAt) {
            const int32_t probe = static_cast<int32_t>(static_cast<uint32_t>(count1[i]) + static_cast<uint32_t>(probeDelta));
            ProbeCount1(xr.data() + 576 * i, md, w, woff, h, side[i], probe, hufSize[i]);
        }
        FUZZ_CHECK(zelsHuffmanEncode_MP3_32s1u(xr.data() + 576 * i, &w, &woff, &h, &side[i], count1[i], hufSize[i]) ==
                   StatusOk);
        FUZZ_CHECK(BitPos(md.data(), w, woff) - mid == hufSize[i]);
    }
    FUZZ_CHECK(BitPos(md.data(), w, woff) == total && md.HeadUntouched());

    // Read back: header and side information from their exact bytes.
    FrameHeader_MP3 h2;
    std::memset(&h2, 0x5A, sizeof h2);
    p = hdr.data();
    FUZZ_CHECK(zelsUnpackFrameHeader_MP3(&p, &h2) == StatusOk && p == hdr.data() + headerBytes);
    if (h.protection_bit != 0) h2.crc_check = h.crc_check;
    FUZZ_CHECK(SameBytes(h2, h));
    GranuleSideInfo_MP3 si[4];
    int32_t mainDataBegin = -1, privateBits = -1, scfsi2[8] = {};
    p = sideBuf.data();
    FUZZ_CHECK(zelsUnpackSideInfo_MP3(&p, si, &mainDataBegin, &privateBits, scfsi2, &h2) == StatusOk);
    FUZZ_CHECK(mainDataBegin == heldBefore / 8 && privateBits == 0);
    for (int k = 0; k < 4 * nch; ++k) FUZZ_CHECK(scfsi2[k] == scfsi[k]);
    for (int i = 0; i < 2 * nch; ++i) FUZZ_CHECK(SameStreamFields(si[i], side[i]));

    // Main data as a decoder reads it, from the records it read, with the Huffman readers'
    // 6 bytes of padding: the quantiser's scale factors and lines, each granule-channel ending
    // at its part2_3_length. Granule 1 keeps the reused groups in the channel's buffer.
    ExactBuffer rd(mdBytes + 6, off);
    std::memset(rd.data(), 0, mdBytes + 6);
    if (mdBytes > 0) std::memcpy(rd.data(), md.data(), mdBytes);
    uint8_t* r = rd.data();
    int32_t roff = 0;
    int8_t decoded[2][40];
    std::memset(decoded, 0x55, sizeof decoded);
    for (int i = 0; i < 2 * nch; ++i) {
        const int gr = i / nch, ch = i % nch;
        const int64_t start = BitPos(rd.data(), r, roff);
        GranuleSideInfo_MP3 g = si[i];
        FUZZ_CHECK(zelsUnpackScaleFactors_MP3_1u8s(&r, &roff, decoded[ch], &g, scfsi2 + 4 * ch, &h2, gr, ch) == StatusOk);
        const int64_t sfBits = BitPos(rd.data(), r, roff) - start;
        FUZZ_CHECK(sfBits == side[i].part2_3_length - hufSize[i]);
        const size_t coded = g.block_type == 2 ? (g.mixed_block_flag != 0 ? 35 : 36) : 21;
        FUZZ_CHECK(std::memcmp(decoded[ch], sf[i], coded) == 0);
        int32_t ix[576], bound = -1;
        FUZZ_CHECK(zelsHuffmanDecode_MP3_1u32s(&r, &roff, ix, &bound, &g, &h2,
                                               g.part2_3_length - static_cast<int32_t>(sfBits)) == StatusOk);
        FUZZ_CHECK(BitPos(rd.data(), r, roff) - start == g.part2_3_length);
        FUZZ_CHECK(std::memcmp(ix, xr.data() + 576 * i, sizeof ix) == 0);
    }
}

// A few inputs per export (the data provider takes the export from the last byte).
void MakeSeeds(const std::string& dir) {
    zelfuzz::WritePatternSeeds(dir, kOps, 3, 41, 13, [](int op) { return size_t(op == kPsy || op == kChain ? 6000 : 2400); });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    zelfuzz::SeedStartUpFolders(*argc, *argv, MakeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int op = in.ConsumeIntegral<uint8_t>() % kOps;
    const VariantPick pick =
        op == kPsy     ? PickVariant(in, {"zelsPsychoacousticModelTwo_MP3_16s"})
        : op == kJoint ? PickVariant(in, {"zelsJointStereoEncode_MP3_32s_I"})
        : op == kMdct  ? PickVariant(in, {"zelsMDCTFwd_MP3_32s"})
                       : PickVariant(in, {"zelsPsychoacousticModelTwo_MP3_16s", "zelsAnalysisPQMF_MP3_16s32s",
                                          "zelsMDCTFwd_MP3_32s", "zelsJointStereoEncode_MP3_32s_I",
                                          "zelsBitReservoirInit_MP3", "zelsQuantize_MP3_32s_I",
                                          "zelsPackFrameHeader_MP3", "zelsPackSideInfo_MP3",
                                          "zelsPackScaleFactors_MP3_8s1u", "zelsHuffmanEncode_MP3_32s1u",
                                          "zelsUnpackFrameHeader_MP3", "zelsUnpackSideInfo_MP3",
                                          "zelsUnpackScaleFactors_MP3_1u8s"});
    const size_t off = in.ConsumeIntegralInRange<size_t>(0, 63);
    switch (op) {
        case kPsy: Psy(in, off, pick); break;
        case kJoint: Joint(in, off, pick); break;
        case kMdct: Mdct(in, off, pick); break;
        default: Chain(in, off, pick.variant); break;
    }
    return 0;
}
