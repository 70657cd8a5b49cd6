// The fixed-point SBR banks (analysis, 64-band and down-sampled synthesis, low-power and
// high-quality) on a run of slots with fuzzed records (the bank's own, a related or a foreign one),
// band limits (kx) and full-scale samples; and the SBR prediction coefficients (float forms over
// numBands bands, fixed-point forms for band k) on fuzzed band counts, lengths and bands.
//
// Records live in exactly their GetSize bytes at a fuzzed distance from a 64-byte boundary; every
// input and output has its exact size: 32 or 64 values per slot, prediction rows of exactly the
// bands read (numBands values, or k + 1 for the one-band forms), len + 2 rows for the float forms
// and the forty rows of the fixed-point ones, output arrays of numBands entries. The status must
// be the one the tag and kx checks give; a refusal changes nothing; a success writes zero above
// kx, and every result is the same under the other code variant where that is different code.
// The low-power one-band form's reflection coefficient with a nonzero flag lies within 2^-17 of
// the flag-0 one.
//
// Seeds: at start-up the target writes a few inputs per export into its working corpus folder.
// fuzz-runs: 5000
// fuzz-max-len: 4096

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/start_up_seeds.h"
#include "zelac.h"

using namespace zelfuzz;

namespace {

// The six fixed-point records, in tag order 0x434D4161 .. 0x434D4166.
enum Kind { kAnaHq, kAnaLp, kSynHq, kSynLp, kDownHq, kDownLp, kKinds };
enum Op { kBanks, kPredictFloat, kPredictFixed, kOps };

int32_t RecordSize(int kind) {
    int32_t n = 0;
    ZelStatus s = StatusOk;
    switch (kind) {
        case kAnaHq: s = zelsAnalysisFilterGetSize_SBRHQ_32s32sc(&n); break;
        case kAnaLp: s = zelsAnalysisFilterGetSize_SBRLP_32s(&n); break;
        case kSynHq: s = zelsSynthesisFilterGetSize_SBRHQ_32sc32s(&n); break;
        case kSynLp: s = zelsSynthesisFilterGetSize_SBRLP_32s(&n); break;
        case kDownHq: s = zelsSynthesisDownFilterGetSize_SBRHQ_32sc32s(&n); break;
        default: s = zelsSynthesisDownFilterGetSize_SBRLP_32s(&n); break;
    }
    FUZZ_CHECK(s == StatusOk && n > 0);
    return n;
}

void InitRecord(int kind, uint8_t* m) {
    ZelStatus s = StatusOk;
    switch (kind) {
        case kAnaHq: s = zelsAnalysisFilterInit_SBRHQ_32s32sc(m); break;
        case kAnaLp: s = zelsAnalysisFilterInit_SBRLP_32s(m); break;
        case kSynHq: s = zelsSynthesisFilterInit_SBRHQ_32sc32s(m); break;
        case kSynLp: s = zelsSynthesisFilterInit_SBRLP_32s(m); break;
        case kDownHq: s = zelsSynthesisDownFilterInit_SBRHQ_32sc32s(m); break;
        default: s = zelsSynthesisDownFilterInit_SBRLP_32s(m); break;
    }
    FUZZ_CHECK(s == StatusOk);
}

// Does the function of `fn` accept a record of `rec`? The down-sampled banks take the matching
// 64-band record too.
bool Accepts(int fn, int rec) {
    if (fn == rec) return true;
    return (fn == kDownHq && rec == kSynHq) || (fn == kDownLp && rec == kSynLp);
}

size_t InWords(int fn) {
    switch (fn) {
        case kAnaHq: case kAnaLp: return 32;
        case kSynHq: return 128;
        case kSynLp: return 64;
        case kDownHq: return 64;
        default: return 32;
    }
}
size_t OutWords(int fn) {
    switch (fn) {
        case kAnaHq: return 64;
        case kAnaLp: return 32;
        case kSynHq: case kSynLp: return 64;
        default: return 32;
    }
}

ZelStatus Call(int fn, const int32_t* src, int32_t* dst, int32_t kx, void* rec) {
    switch (fn) {
        case kAnaHq: return zelsAnalysisFilter_SBRHQ_32s32sc(src, reinterpret_cast<zelComplex32s*>(dst), kx, static_cast<SbrAnalysisStateHq32s*>(rec));
        case kAnaLp: return zelsAnalysisFilter_SBRLP_32s(src, dst, kx, static_cast<SbrAnalysisStateLp32s*>(rec));
        case kSynHq: return zelsSynthesisFilter_SBRHQ_32sc32s(reinterpret_cast<const zelComplex32s*>(src), dst, static_cast<SbrSynthesisStateHq32s*>(rec));
        case kSynLp: return zelsSynthesisFilter_SBRLP_32s(src, dst, static_cast<SbrSynthesisStateLp32s*>(rec));
        case kDownHq: return zelsSynthesisDownFilter_SBRHQ_32sc32s(reinterpret_cast<const zelComplex32s*>(src), dst, static_cast<SbrDownSynthesisStateHq32s*>(rec));
        default: return zelsSynthesisDownFilter_SBRLP_32s(src, dst, static_cast<SbrDownSynthesisStateLp32s*>(rec));
    }
}

int32_t Sample(FuzzedDataProvider& in, int kind) {
    switch (kind) {
        case 0: return in.ConsumeIntegralInRange<int32_t>(-1000, 1000);
        case 1: return in.ConsumeIntegralInRange<int32_t>(-(1 << 27), 1 << 27);
        default: return in.ConsumeIntegral<int32_t>();
    }
}

void Banks(FuzzedDataProvider& in, VariantPick pick, size_t off) {
    const int fn = in.ConsumeIntegralInRange<int>(0, kKinds - 1);
    const int rec = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? in.ConsumeIntegralInRange<int>(0, kKinds - 1)
                                                             : (in.ConsumeBool() && (fn == kDownHq || fn == kDownLp) ? fn - 2 : fn);
    const int slots = in.ConsumeIntegralInRange<int>(1, 14);
    const int scale = in.ConsumeIntegralInRange<int>(0, 2);
    std::vector<int32_t> kx(static_cast<size_t>(slots));
    for (int32_t& k : kx) k = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? in.ConsumeIntegral<int32_t>() : in.ConsumeIntegralInRange<int32_t>(0, 32);
    std::vector<int32_t> x(InWords(fn) * static_cast<size_t>(slots));
    for (int32_t& v : x) v = Sample(in, scale);
    const int32_t size = RecordSize(rec);
    auto run = [&](uint32_t v) {
        const VariantScope scope(v);
        ExactBuffer mem(static_cast<size_t>(size), off);
        InitRecord(rec, mem.data());
        std::vector<std::vector<int32_t>> outs;
        for (int s = 0; s < slots; ++s) {
            ExactBuffer src(4 * InWords(fn), off & ~size_t{3}), dst(4 * OutWords(fn), off & ~size_t{3});
            std::memcpy(src.data(), x.data() + InWords(fn) * static_cast<size_t>(s), src.size());
            const std::vector<uint8_t> before(mem.data(), mem.data() + mem.size());
            const bool analysis = fn == kAnaHq || fn == kAnaLp;
            const ZelStatus expect = !Accepts(fn, rec) ? StatusTagMismatch
                                     : analysis && static_cast<uint32_t>(kx[s]) > 32 ? StatusBadSize : StatusOk;
            const ZelStatus st = Call(fn, src.as<int32_t>(), dst.as<int32_t>(), kx[s], mem.data());
            FUZZ_CHECK(st == expect && mem.HeadUntouched() && src.HeadUntouched() && dst.HeadUntouched());
            FUZZ_CHECK(std::memcmp(src.data(), x.data() + InWords(fn) * static_cast<size_t>(s), src.size()) == 0);
            if (st != StatusOk) {
                FUZZ_CHECK(dst.Untouched() && std::memcmp(before.data(), mem.data(), mem.size()) == 0);
                continue;
            }
            std::vector<int32_t> o(dst.as<int32_t>(), dst.as<int32_t>() + OutWords(fn));
            if (analysis) {
                const size_t per = fn == kAnaHq ? 2 : 1;
                for (size_t i = per * static_cast<size_t>(kx[s]); i < o.size(); ++i) FUZZ_CHECK(o[i] == 0);
            }
            outs.push_back(o);
        }
        return outs;
    };
    const auto results = run(pick.variant);
    if (pick.otherDiffers) FUZZ_CHECK(run(1 - pick.variant) == results);
}

// ---- prediction coefficients ----

// Rows of exactly `width` elements of T, one per slot.
template <typename T>
struct RowSet {
    std::vector<std::unique_ptr<ExactBuffer>> rows;
    std::vector<const T*> table;
    RowSet(size_t n, size_t width, size_t off) {
        for (size_t j = 0; j < n; ++j) {
            rows.emplace_back(new ExactBuffer(width * sizeof(T), off & ~(alignof(T) - 1)));
            table.push_back(rows.back()->as<T>());
        }
    }
    void Fill(FuzzedDataProvider& in, int scale) {
        for (auto& r : rows) {
            T* p = r->as<T>();
            for (size_t i = 0; i < r->size() / sizeof(T); ++i) {
                if constexpr (std::is_floating_point<T>::value) {
                    p[i] = in.ConsumeFloatingPointInRange<float>(scale == 0 ? -1.0f : -30000.0f, scale == 0 ? 1.0f : 30000.0f);
                } else {
                    p[i] = Sample(in, scale);
                }
            }
        }
    }
    bool HeadsOk() const {
        for (const auto& r : rows)
            if (!r->HeadUntouched()) return false;
        return true;
    }
};

template <typename T>
std::vector<T> Read(const ExactBuffer& b) {
    return std::vector<T>(b.as<T>(), b.as<T>() + b.size() / sizeof(T));
}

void PredictFloat(FuzzedDataProvider& in, VariantPick pick, size_t off) {
    const int form = in.ConsumeIntegralInRange<int>(0, 2);  // 0 planar, 1 interleaved, 2 real
    const int32_t numBands = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? in.ConsumeIntegralInRange<int32_t>(-2, 0) : in.ConsumeIntegralInRange<int32_t>(1, 13);
    const int32_t len = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? in.ConsumeIntegralInRange<int32_t>(-2, 0) : in.ConsumeIntegralInRange<int32_t>(1, 38);
    const int scale = in.ConsumeIntegralInRange<int>(0, 1);
    const size_t nb = numBands > 0 ? static_cast<size_t>(numBands) : 0;
    const size_t rowsN = len > 0 ? static_cast<size_t>(len + 2) : 1;
    const size_t perBand = form == 1 ? 2 : 1;
    RowSet<float> re(rowsN, perBand * (nb ? nb : 1), off), im(form == 0 ? rowsN : 0, nb ? nb : 1, off);
    re.Fill(in, scale);
    im.Fill(in, scale);
    auto run = [&](uint32_t v) {
        const VariantScope scope(v);
        std::vector<std::unique_ptr<ExactBuffer>> outs;
        const int nOut = form == 0 ? 4 : 2;
        for (int i = 0; i < nOut; ++i) {
            outs.emplace_back(new ExactBuffer(perBand * 4 * nb, off & ~size_t{3}));
        }
        ZelStatus st;
        if (form == 0) {
            st = zelsPredictCoef_SBR_C_32f_D2L(re.table.data(), im.table.data(), outs[0]->as<float>(), outs[1]->as<float>(),
                                               outs[2]->as<float>(), outs[3]->as<float>(), numBands, len);
        } else if (form == 1) {
            st = zelsPredictCoef_SBR_C_32fc_D2L(reinterpret_cast<const zelComplex32f**>(re.table.data()), outs[0]->as<zelComplex32f>(),
                                                outs[1]->as<zelComplex32f>(), numBands, len);
        } else {
            st = zelsPredictCoef_SBR_R_32f_D2L(re.table.data(), outs[0]->as<float>(), outs[1]->as<float>(), numBands, len);
        }
        FUZZ_CHECK(st == StatusOk && re.HeadsOk() && im.HeadsOk());
        std::vector<std::vector<float>> r;
        for (auto& o : outs) {
            FUZZ_CHECK(o->HeadUntouched());
            if (numBands < 1 || len < 1) FUZZ_CHECK(o->Untouched());
            r.push_back(Read<float>(*o));
        }
        return r;
    };
    const auto a = run(pick.variant);
    if (!pick.otherDiffers) return;
    const auto b = run(1 - pick.variant);
    FUZZ_CHECK(a.size() == b.size());
    for (size_t i = 0; i < a.size(); ++i)
        FUZZ_CHECK(a[i].size() == b[i].size() && (a[i].empty() || std::memcmp(a[i].data(), b[i].data(), 4 * a[i].size()) == 0));
}

void PredictFixed(FuzzedDataProvider& in, VariantPick pick, size_t off) {
    const bool hq = in.ConsumeBool();
    const int32_t k = in.ConsumeIntegralInRange<int32_t>(0, 31);
    const int32_t len = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? SmallOrWild(in, -3, 40) : in.ConsumeIntegralInRange<int32_t>(1, 38);
    const int32_t flag = in.ConsumeIntegralInRange<int32_t>(0, 2);
    const int scale = in.ConsumeIntegralInRange<int>(0, 2);
    RowSet<int32_t> rows(40, (hq ? 2 : 1) * static_cast<size_t>(k + 1), off);
    rows.Fill(in, scale);
    auto run = [&](uint32_t v, int32_t useFlag) {
        const VariantScope scope(v);
        ExactBuffer a0(hq ? 8 : 4, off & ~size_t{3}), a1(hq ? 8 : 4, off & ~size_t{3}), refl(4, off & ~size_t{3});
        const ZelStatus st = hq ? zelsPredictOneCoef_SBRHQ_32sc_D2L(reinterpret_cast<const zelComplex32s**>(rows.table.data()),
                                                                   a0.as<zelComplex32s>(), a1.as<zelComplex32s>(), k, len)
                                : zelsPredictOneCoef_SBRLP_32s_D2L(rows.table.data(), a0.as<int32_t>(), a1.as<int32_t>(), refl.as<int32_t>(), k,
                                                                   len, useFlag);
        FUZZ_CHECK(st == StatusOk && rows.HeadsOk() && a0.HeadUntouched() && a1.HeadUntouched() && refl.HeadUntouched());
        std::vector<int32_t> r = Read<int32_t>(a0);
        for (int32_t x : Read<int32_t>(a1)) r.push_back(x);
        if (!hq) r.push_back(*refl.as<int32_t>());
        if (!hq && useFlag == 0) FUZZ_CHECK(r[0] == 0 && r[1] == 0);
        // The reflection coefficient alone is limited to -2^29 .. 2^29 (Q29).
        if (!hq && useFlag == 0) FUZZ_CHECK(r[2] >= -(1 << 29) && r[2] <= (1 << 29));
        return r;
    };
    const std::vector<int32_t> got = run(pick.variant, flag);
    if (pick.otherDiffers) FUZZ_CHECK(got == run(1 - pick.variant, flag));
    // A nonzero flag's reflection coefficient (from all five covariances, or from phi(0,1) and
    // phi(1,1) alone where phi(1,1) normalises small) and flag 0's differ by at most 2^-17.
    if (!hq && flag != 0 && len >= 1 && len <= 38) {
        const int64_t apart = int64_t{got[2]} - run(pick.variant, 0)[2];
        FUZZ_CHECK(apart >= -(1 << 12) && apart <= (1 << 12));
    }
}

// A few inputs per export group (the data provider takes it from the last byte).
void MakeSeeds(const std::string& dir) {
    zelfuzz::WritePatternSeeds(dir, kOps, 3, 47, 3, [](int) { return size_t{3000}; });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    zelfuzz::SeedStartUpFolders(*argc, *argv, MakeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int op = in.ConsumeIntegral<uint8_t>() % kOps;
    const VariantPick pick = PickVariant(in, {"zelsAnalysisFilterGetSize_SBRHQ_32s32sc",
        "zelsAnalysisFilterGetSize_SBRLP_32s", "zelsSynthesisFilterGetSize_SBRHQ_32sc32s",
        "zelsSynthesisFilterGetSize_SBRLP_32s", "zelsSynthesisDownFilterGetSize_SBRHQ_32sc32s",
        "zelsSynthesisDownFilterGetSize_SBRLP_32s", "zelsAnalysisFilterInit_SBRHQ_32s32sc",
        "zelsAnalysisFilterInit_SBRLP_32s", "zelsSynthesisFilterInit_SBRHQ_32sc32s",
        "zelsSynthesisFilterInit_SBRLP_32s", "zelsSynthesisDownFilterInit_SBRHQ_32sc32s",
        "zelsSynthesisDownFilterInit_SBRLP_32s", "zelsAnalysisFilter_SBRHQ_32s32sc",
        "zelsAnalysisFilter_SBRLP_32s", "zelsSynthesisFilter_SBRHQ_32sc32s", "zelsSynthesisFilter_SBRLP_32s",
        "zelsSynthesisDownFilter_SBRHQ_32sc32s", "zelsSynthesisDownFilter_SBRLP_32s",
        "zelsPredictCoef_SBR_C_32f_D2L", "zelsPredictCoef_SBR_C_32fc_D2L", "zelsPredictCoef_SBR_R_32f_D2L",
        "zelsPredictOneCoef_SBRHQ_32sc_D2L", "zelsPredictOneCoef_SBRLP_32s_D2L"});
    const size_t off = in.ConsumeIntegralInRange<size_t>(0, 63);
    if (op == kBanks) Banks(in, pick, off);
    else if (op == kPredictFloat) PredictFloat(in, pick, off);
    else PredictFixed(in, pick, off);
    return 0;
}
