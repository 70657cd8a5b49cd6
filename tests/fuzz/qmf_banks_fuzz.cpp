// The float SBR analysis and synthesis banks (complex, split and real forms), the DTS synthesis
// bank and the parametric-stereo hybrid analysis on fuzzed slot counts, row offsets, band limits
// (kx), filter types, configurations and records of the wrong kind.
//
// Records live in caller memory of exactly the GetSize bytes at a fuzzed distance from a 64-byte
// boundary, init and work buffers have exactly their reported sizes, every row exactly its 32 or
// 64 values, and the row tables only the rows a call may write (null below the offset). The
// status must be the one the check order gives; a refusal or a slot count below 1 changes neither
// the record nor any row; a success writes zero above kx, and one call over n slots equals n calls
// of one slot (run under the other code variant where that is different code), the following
// slot included; the DTS and PS results are the same under the other variant where it differs.
//
// Seeds: at start-up the target writes a few inputs per bank into its working corpus folder.
// fuzz-runs: 5000
// fuzz-max-len: 4096

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/start_up_seeds.h"
#include "zelac.h"

using namespace zelfuzz;

namespace {

enum Bank { kAnaC, kAnaSplit, kAnaR, kSynC, kSynSplit, kSynR, kFloatBanks, kDts = kFloatBanks, kPs, kBanks };

bool IsAnalysis(int b) { return b <= kAnaR; }

void Sizes(int b, int32_t* spec, int32_t* init, int32_t* work) {
    ZelStatus s = StatusOk;
    switch (b) {
        case kAnaC: s = zelsAnalysisFilterGetSize_SBR_RToC_32f32fc(spec, init, work); break;
        case kAnaSplit: s = zelsAnalysisFilterGetSize_SBR_RToC_32f(spec, init, work); break;
        case kAnaR: s = zelsAnalysisFilterGetSize_SBR_RToR_32f(spec, init, work); break;
        case kSynC: s = zelsSynthesisFilterGetSize_SBR_CToR_32fc32f(spec, init, work); break;
        case kSynSplit: s = zelsSynthesisFilterGetSize_SBR_CToR_32f(spec, init, work); break;
        default: s = zelsSynthesisFilterGetSize_SBR_RToR_32f(spec, init, work); break;
    }
    FUZZ_CHECK(s == StatusOk && *spec > 0 && *init > 0 && *work > 0);
}

// A float bank's record in exact caller memory.
struct Record {
    int bank;
    std::unique_ptr<ExactBuffer> mem, work;
    void* spec = nullptr;

    Record(int b, size_t off) : bank(b) {
        int32_t specSize, initSize, workSize;
        Sizes(b, &specSize, &initSize, &workSize);
        mem.reset(new ExactBuffer(static_cast<size_t>(specSize), off));
        work.reset(new ExactBuffer(static_cast<size_t>(workSize), off));
        ExactBuffer init(static_cast<size_t>(initSize), off);
        uint8_t* m = mem->data();
        ZelStatus s = StatusOk;
        switch (b) {
            case kAnaC: s = zelsAnalysisFilterInit_SBR_RToC_32f32fc(reinterpret_cast<SbrAnalysisSpecRToC32fc**>(&spec), m, init.data()); break;
            case kAnaSplit: s = zelsAnalysisFilterInit_SBR_RToC_32f(reinterpret_cast<SbrAnalysisSpecRToC32f**>(&spec), m, init.data()); break;
            case kAnaR: s = zelsAnalysisFilterInit_SBR_RToR_32f(reinterpret_cast<SbrAnalysisSpecRToR32f**>(&spec), m, init.data()); break;
            case kSynC: s = zelsSynthesisFilterInit_SBR_CToR_32fc32f(reinterpret_cast<SbrSynthesisSpecCToR32fc**>(&spec), m, init.data()); break;
            case kSynSplit: s = zelsSynthesisFilterInit_SBR_CToR_32f(reinterpret_cast<SbrSynthesisSpecCToR32f**>(&spec), m, init.data()); break;
            default: s = zelsSynthesisFilterInit_SBR_RToR_32f(reinterpret_cast<SbrSynthesisSpecRToR32f**>(&spec), m, init.data()); break;
        }
        FUZZ_CHECK(s == StatusOk && mem->HeadUntouched() && init.HeadUntouched());
        const uint8_t* r = static_cast<const uint8_t*>(spec);
        FUZZ_CHECK(r >= m && r < m + mem->size());
    }
    std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(mem->data(), mem->data() + mem->size()); }
};

// Rows of `width` floats for the slots a call writes (or reads), at indices offset .. offset + n - 1.
struct Rows {
    std::vector<std::unique_ptr<ExactBuffer>> rows;
    std::vector<float*> table;
    // The table has at least one entry, so that even a call with no slots gets a table.
    Rows(int32_t offset, int32_t n, size_t width, size_t off)
        : table(std::max<size_t>(1, static_cast<size_t>(offset + (n > 0 ? n : 0))), nullptr) {
        for (int32_t l = 0; l < n; ++l) {
            rows.emplace_back(new ExactBuffer(width * sizeof(float), off & ~size_t{3}));
            table[static_cast<size_t>(offset + l)] = rows.back()->as<float>();
        }
    }
    float** data() { return table.data(); }
    const float** cdata() { return const_cast<const float**>(table.data()); }
    void Fill(FuzzedDataProvider& in, float mag) {
        for (auto& r : rows)
            for (size_t i = 0; i < r->size() / sizeof(float); ++i) r->as<float>()[i] = in.ConsumeFloatingPointInRange<float>(-mag, mag);
    }
    bool Untouched() const {
        for (const auto& r : rows)
            if (!r->Untouched()) return false;
        return true;
    }
    std::vector<float> Row(int32_t l) const {
        const float* p = rows[static_cast<size_t>(l)]->as<float>();
        return std::vector<float>(p, p + rows[static_cast<size_t>(l)]->size() / sizeof(float));
    }
};

uint32_t TagOf(int b) { return 0x434D4156u + static_cast<uint32_t>(b); }

struct FloatCall {
    int bank;
    int32_t numLoop, offset, kx;
    const std::vector<float>* window;
    const std::vector<float>* src;  // analysis: 32 per slot; synthesis: unused
};

// One run call; `out` are the output rows (analysis: one or two row sets; synthesis: pDst as one
// row of 64 x numLoop values), `in` the synthesis input rows.
ZelStatus RunFloat(const FloatCall& c, Record& rec, const ExactBuffer& win, const ExactBuffer& src, Rows* out0,
                   Rows* out1, ExactBuffer* dst, Rows* in0, Rows* in1) {
    const float* w = win.as<float>();
    uint8_t* work = rec.work->data();
    switch (c.bank) {
        case kAnaC:
            return zelsAnalysisFilter_SBR_RToC_32f32fc_D2L(src.as<float>(), reinterpret_cast<zelComplex32f**>(out0->data()), w, c.numLoop,
                                                           c.offset, c.kx, static_cast<SbrAnalysisSpecRToC32fc*>(rec.spec), work);
        case kAnaSplit:
            return zelsAnalysisFilter_SBR_RToC_32f_D2L(src.as<float>(), out0->data(), out1->data(), w, c.numLoop, c.offset, c.kx,
                                                       static_cast<SbrAnalysisSpecRToC32f*>(rec.spec), work);
        case kAnaR:
            return zelsAnalysisFilter_SBR_RToR_32f_D2L(src.as<float>(), out0->data(), w, c.numLoop, c.offset, c.kx,
                                                       static_cast<SbrAnalysisSpecRToR32f*>(rec.spec), work);
        case kSynC:
            return zelsSynthesisFilter_SBR_CToR_32fc32f_D2L(reinterpret_cast<const zelComplex32f**>(in0->cdata()), dst->as<float>(), w,
                                                            c.numLoop, static_cast<SbrSynthesisSpecCToR32fc*>(rec.spec), work);
        case kSynSplit:
            return zelsSynthesisFilter_SBR_CToR_32f_D2L(in0->cdata(), in1->cdata(), dst->as<float>(), w, c.numLoop,
                                                        static_cast<SbrSynthesisSpecCToR32f*>(rec.spec), work);
        default:
            return zelsSynthesisFilter_SBR_RToR_32f_D2L(in0->cdata(), dst->as<float>(), w, c.numLoop,
                                                        static_cast<SbrSynthesisSpecRToR32f*>(rec.spec), work);
    }
}

size_t OutWidth(int b) { return b == kAnaC ? 64 : 32; }
size_t InWidth(int b) { return b == kSynC ? 128 : 64; }

std::vector<float> Floats(const ExactBuffer& b) {
    return std::vector<float>(b.as<float>(), b.as<float>() + b.size() / sizeof(float));
}
bool SameFloats(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

void FloatBanks(FuzzedDataProvider& in, int bank, VariantPick pick, size_t off) {
    const bool analysis = IsAnalysis(bank);
    const int32_t numLoop = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? in.ConsumeIntegralInRange<int32_t>(-3, 0) : in.ConsumeIntegralInRange<int32_t>(1, 6);
    const int32_t offset = analysis ? in.ConsumeIntegralInRange<int32_t>(0, 3) : 0;
    const int32_t kx = analysis ? (in.ConsumeIntegralInRange<int>(0, 7) == 0 ? in.ConsumeIntegral<int32_t>() : in.ConsumeIntegralInRange<int32_t>(0, 32)) : 0;
    // Sometimes the record of another float bank: its tag must be refused.
    const int recordBank = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? in.ConsumeIntegralInRange<int>(0, kFloatBanks - 1) : bank;
    const int32_t slots = numLoop > 0 ? numLoop : 0;

    std::vector<float> window(analysis ? 320 : 640), src(32 * static_cast<size_t>(slots + 1));
    for (float& v : window) v = in.ConsumeFloatingPointInRange<float>(-1, 1);
    const float mag = in.ConsumeBool() ? 1.0f : 30000.0f;
    for (float& v : src) v = in.ConsumeFloatingPointInRange<float>(-mag, mag);
    ExactBuffer win(window.size() * sizeof(float), off & ~size_t{3});
    std::memcpy(win.data(), window.data(), window.size() * sizeof(float));

    ZelStatus expect = StatusOk;
    if (recordBank != bank && TagOf(recordBank) != TagOf(bank)) expect = StatusTagMismatch;
    else if (analysis && static_cast<uint32_t>(kx) > 32) expect = StatusBadSize;

    // Synthesis input rows: numLoop + 1 slots, the last for the follow-up slot.
    Rows in0(0, slots + 1, bank == kSynSplit ? 64 : InWidth(bank), off), in1(0, bank == kSynSplit ? slots + 1 : 0, 64, off);
    in0.Fill(in, mag);
    in1.Fill(in, mag);

    struct Run {
        ZelStatus status;
        std::vector<std::vector<float>> out;  // per slot, the two split rows concatenated
    };
    // mode 0: one call of numLoop slots then one of 1; mode 1: numLoop + 1 calls of one slot.
    auto run = [&](int mode, uint32_t v) {
        const VariantScope scope(v);
        Record rec(recordBank, off);
        Run r{StatusOk, {}};
        const std::vector<int32_t> plan = mode == 0 ? std::vector<int32_t>{numLoop, 1} : std::vector<int32_t>(static_cast<size_t>(slots + 1), 1);
        int32_t done = 0;
        for (size_t call = 0; call < plan.size(); ++call) {
            const int32_t n = plan[call];
            const int32_t nOut = n > 0 ? n : 0;
            const FloatCall c{bank, n, offset, kx, &window, &src};
            ExactBuffer s(32 * sizeof(float) * static_cast<size_t>(nOut > 0 ? nOut : 1), off & ~size_t{3});
            std::memcpy(s.data(), src.data() + 32 * done, s.size());
            Rows out0(offset, analysis ? nOut : 0, OutWidth(bank), off), out1(offset, bank == kAnaSplit ? nOut : 0, 32, off);
            ExactBuffer dst(analysis ? 0 : 64 * sizeof(float) * static_cast<size_t>(nOut), off & ~size_t{3});
            // The synthesis rows of this call's slots.
            Rows view0(0, 0, 0, off), view1(0, 0, 0, off);
            view0.table.assign(in0.table.begin() + done, in0.table.end());
            if (bank == kSynSplit) view1.table.assign(in1.table.begin() + done, in1.table.end());
            const std::vector<uint8_t> before = rec.Bytes();
            const ZelStatus st = RunFloat(c, rec, win, s, &out0, &out1, &dst, &view0, &view1);
            FUZZ_CHECK(rec.mem->HeadUntouched() && rec.work->HeadUntouched() && s.HeadUntouched() && win.HeadUntouched());
            if (call == 0) r.status = st;
            FUZZ_CHECK(st == expect);
            if (st != StatusOk || n < 1) {
                FUZZ_CHECK(rec.Bytes() == before && out0.Untouched() && out1.Untouched() && dst.Untouched());
                if (st != StatusOk) return r;
                continue;
            }
            for (int32_t l = 0; l < n; ++l) {
                std::vector<float> o;
                if (analysis) {
                    o = out0.Row(l);
                    if (bank == kAnaSplit) {
                        const std::vector<float> im = out1.Row(l);
                        o.insert(o.end(), im.begin(), im.end());
                    }
                    // Bands from kx on are zero (both parts).
                    const size_t per = bank == kAnaC ? 2 : 1;
                    for (int32_t k = kx; k < 32; ++k)
                        for (size_t part = 0; part < per; ++part) FUZZ_CHECK(out0.Row(l)[per * static_cast<size_t>(k) + part] == 0.0f);
                    if (bank == kAnaSplit)
                        for (int32_t k = kx; k < 32; ++k) FUZZ_CHECK(out1.Row(l)[static_cast<size_t>(k)] == 0.0f);
                } else {
                    const std::vector<float> all = Floats(dst);
                    o.assign(all.begin() + 64 * l, all.begin() + 64 * (l + 1));
                }
                r.out.push_back(o);
            }
            done += n;
        }
        return r;
    };
    const Run a = run(0, pick.variant);
    FUZZ_CHECK(a.status == expect);
    if (expect != StatusOk || numLoop < 1) return;
    const Run b = run(1, pick.OtherOrSame());
    FUZZ_CHECK(a.out.size() == b.out.size());
    for (size_t i = 0; i < a.out.size(); ++i) FUZZ_CHECK(SameFloats(a.out[i], b.out[i]));
}

// ---- DTS ----

void Dts(FuzzedDataProvider& in, VariantPick pick, size_t off) {
    int32_t size = 0;
    FUZZ_CHECK(zelsSynthesisFilterGetSize_DTS_32f(&size) == StatusOk && size > 0);
    const int calls = in.ConsumeIntegralInRange<int>(1, 20);
    std::vector<int32_t> types(static_cast<size_t>(calls));
    for (int32_t& t : types) t = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? in.ConsumeIntegral<int32_t>() : in.ConsumeIntegralInRange<int32_t>(0, 1);
    const bool foreign = in.ConsumeIntegralInRange<int>(0, 7) == 0;  // memory never initialised
    std::vector<float> x(32 * static_cast<size_t>(calls));
    for (float& v : x) v = in.ConsumeFloatingPointInRange<float>(-1000, 1000);
    auto run = [&](uint32_t v) {
        const VariantScope scope(v);
        ExactBuffer mem(static_cast<size_t>(size), off);
        if (!foreign) FUZZ_CHECK(zelsSynthesisFilterInit_DTS_32f(mem.data()) == StatusOk);
        else std::memset(mem.data(), 0, mem.size());
        std::vector<std::vector<float>> outs;
        for (int c = 0; c < calls; ++c) {
            ExactBuffer src(32 * sizeof(float), off & ~size_t{3}), dst(32 * sizeof(float), off & ~size_t{3});
            std::memcpy(src.data(), x.data() + 32 * c, 32 * sizeof(float));
            const std::vector<uint8_t> before(mem.data(), mem.data() + mem.size());
            const ZelStatus s = zelsSynthesisFilter_DTS_32f(src.as<float>(), dst.as<float>(), types[c],
                                                           reinterpret_cast<DtsSynthesisState*>(mem.data()));
            const ZelStatus expect = types[c] != 0 && types[c] != 1 ? StatusBadArgument : foreign ? StatusTagMismatch : StatusOk;
            FUZZ_CHECK(s == expect && mem.HeadUntouched() && src.HeadUntouched());
            if (s != StatusOk) {
                FUZZ_CHECK(dst.Untouched() && std::memcmp(before.data(), mem.data(), mem.size()) == 0);
                continue;
            }
            outs.push_back(Floats(dst));
        }
        return outs;
    };
    const auto a = run(pick.variant);
    if (!pick.otherDiffers) return;
    const auto b = run(1 - pick.variant);
    FUZZ_CHECK(a.size() == b.size());
    for (size_t i = 0; i < a.size(); ++i) FUZZ_CHECK(SameFloats(a[i], b[i]));
}

// ---- PS hybrid analysis ----

void Ps(FuzzedDataProvider& in, VariantPick pick, size_t off) {
    const int32_t config = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? in.ConsumeIntegral<int32_t>() : in.ConsumeIntegralInRange<int32_t>(0, 4);
    std::vector<float> x(88);
    for (float& v : x) v = in.ConsumeFloatingPointInRange<float>(-1000, 1000);
    static const int kQ[] = {2, 4, 8, 8, 12};
    auto run = [&](uint32_t v, ZelStatus* st) {
        const VariantScope scope(v);
        ExactBuffer src(88 * sizeof(float), off & ~size_t{3}), dst(32 * 12 * 2 * sizeof(float), off & ~size_t{3});
        std::memcpy(src.data(), x.data(), src.size());
        *st = zelsAnalysisFilter_PS_32fc_D2(reinterpret_cast<const zelComplex32f*>(src.as<float>()),
                                            reinterpret_cast<zelComplex32f*>(dst.as<float>()), config);
        FUZZ_CHECK(src.HeadUntouched() && dst.HeadUntouched() && SameFloats(Floats(src), x));
        if (*st != StatusOk) {
            FUZZ_CHECK(dst.Untouched());
        } else {
            // Entries Q .. 11 of every row are not written.
            for (int n = 0; n < 32; ++n)
                for (size_t b = static_cast<size_t>(24 * n + 2 * kQ[config]) * 4; b < static_cast<size_t>(24 * (n + 1)) * 4; ++b)
                    FUZZ_CHECK(dst.data()[b] == kCanary);
        }
        return Floats(dst);
    };
    ZelStatus s1, s2;
    const std::vector<float> a = run(pick.variant, &s1);
    FUZZ_CHECK(s1 == (static_cast<uint32_t>(config) > 4 ? StatusBadArgument : StatusOk));
    if (!pick.otherDiffers) return;
    const std::vector<float> b = run(1 - pick.variant, &s2);
    FUZZ_CHECK(s2 == s1 && SameFloats(a, b));
}

// Two inputs per bank (the data provider takes the bank from the last byte).
void MakeSeeds(const std::string& dir) {
    zelfuzz::WritePatternSeeds(dir, kBanks, 2, 43, 5, [](int) { return size_t{3000}; });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    zelfuzz::SeedStartUpFolders(*argc, *argv, MakeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int bank = in.ConsumeIntegral<uint8_t>() % kBanks;
    const VariantPick pick = PickVariant(in, {"zelsAnalysisFilterGetSize_SBR_RToC_32f32fc",
        "zelsAnalysisFilterGetSize_SBR_RToC_32f", "zelsAnalysisFilterGetSize_SBR_RToR_32f",
        "zelsSynthesisFilterGetSize_SBR_CToR_32fc32f", "zelsSynthesisFilterGetSize_SBR_CToR_32f",
        "zelsSynthesisFilterGetSize_SBR_RToR_32f", "zelsAnalysisFilterInit_SBR_RToC_32f32fc",
        "zelsAnalysisFilterInit_SBR_RToC_32f", "zelsAnalysisFilterInit_SBR_RToR_32f",
        "zelsSynthesisFilterInit_SBR_CToR_32fc32f", "zelsSynthesisFilterInit_SBR_CToR_32f",
        "zelsSynthesisFilterInit_SBR_RToR_32f", "zelsAnalysisFilter_SBR_RToC_32f32fc_D2L",
        "zelsAnalysisFilter_SBR_RToC_32f_D2L", "zelsAnalysisFilter_SBR_RToR_32f_D2L",
        "zelsSynthesisFilter_SBR_CToR_32fc32f_D2L", "zelsSynthesisFilter_SBR_CToR_32f_D2L",
        "zelsSynthesisFilter_SBR_RToR_32f_D2L", "zelsSynthesisFilterGetSize_DTS_32f",
        "zelsSynthesisFilterInit_DTS_32f", "zelsSynthesisFilter_DTS_32f", "zelsAnalysisFilter_PS_32fc_D2"});
    const size_t off = in.ConsumeIntegralInRange<size_t>(0, 63);
    if (bank < kFloatBanks) FloatBanks(in, bank, pick, off);
    else if (bank == kDts) Dts(in, pick, off);
    else Ps(in, pick, off);
    return 0;
}
