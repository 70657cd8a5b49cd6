// The Layer III encoder's psychoacoustic model, joint-stereo encoding and forward hybrid MDCT on
// fuzzed header fields (ID, sampling frequency, mode, mode extension, bit rate), block types,
// intensity start bands, states and signals.
//
// Every array has exactly the size the call's fields give it: the PCM frames the model reads
// (two chained calls advancing by the frame's granules), one result and side-information record
// per granule and channel, 3 start bands per granule, the right channel's scale factors. The
// status must be the one the check order gives; a refusal changes nothing; a success writes only
// what the call may write (the model: three side fields per record and mode_extension) and gives
// the same bytes under a differing code variant. Joint stereo is checked against its closed form:
// the mid/side products, the intensity folding, and the position from the energy ratio in double
// precision wherever the ratio is not within the fixed-point reciprocal's error of a threshold.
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

enum Op { kPsy, kJoint, kMdct, kOps };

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
    std::vector<int16_t> pcm(frames * nch, 0);
    const int kind = in.ConsumeIntegralInRange<int>(0, 3);
    const int32_t amp = kind == 0 ? 0 : kind == 1 ? 300 : 32767;
    for (size_t i = 0; i < pcm.size() && in.remaining_bytes() > 0;) {
        // Runs of one value with jumps between them, so that attacks and steady parts occur.
        const int16_t v = static_cast<int16_t>(in.ConsumeIntegralInRange<int32_t>(-amp, amp));
        const size_t run = in.ConsumeIntegralInRange<size_t>(1, 64);
        const bool alternate = in.ConsumeBool();
        for (size_t k = 0; k < run && i < pcm.size(); ++k, ++i) pcm[i] = alternate && (k & 1) ? static_cast<int16_t>(-v) : v;
    }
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

// A few inputs per export (the data provider takes the export from the last byte).
void MakeSeeds(const std::string& dir) {
    zelfuzz::WritePatternSeeds(dir, kOps, 3, 41, 13, [](int op) { return size_t(op == kPsy ? 6000 : 2400); });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    zelfuzz::SeedStartUpFolders(*argc, *argv, MakeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int op = in.ConsumeIntegral<uint8_t>() % kOps;
    const VariantPick pick = PickVariant(in, {op == kPsy     ? "zelsPsychoacousticModelTwo_MP3_16s"
                                              : op == kJoint ? "zelsJointStereoEncode_MP3_32s_I"
                                                             : "zelsMDCTFwd_MP3_32s"});
    const size_t off = in.ConsumeIntegralInRange<size_t>(0, 63);
    switch (op) {
        case kPsy: Psy(in, off, pick); break;
        case kJoint: Joint(in, off, pick); break;
        default: Mdct(in, off, pick); break;
    }
    return 0;
}
