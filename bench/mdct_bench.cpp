// The MDCT exports against an MDCT built on fftwf (bench/fftw_mdct.h) on the same data: the float
// MDCT both ways at 36, 256 and 2048 points, and the 16-bit forward MDCT at 256 and 2048 points
// against the float MDCT and against the fftwf peer.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/fftw_buffers.h"
#include "bench/fftw_mdct.h"
#include "bench/paired_timing.h"
#include "zelac.h"

namespace {

// Times MDCT calls in pairs: each benchmark function prepares its transforms and input first, then
// hands TimeAgainstPeer two lambdas, one for our call and one for the peer. FloatMdct holds the
// spec and work buffer of a float transform; it is our side in the float benchmarks and can be the
// peer in the 16-bit ones. The generators start from the fixed seed 1, so repeated runs time the
// same samples. Both float directions share one function, and both 16-bit comparisons share one
// template.
std::vector<float> RandomFloats(int n) {
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& f : v) f = dist(gen);
    return v;
}

// A float MDCT specification of one direction with a work buffer of its GetBufSize bytes.
struct FloatMdct {
    // The && asks for the buffer size only once the spec exists. If the allocation fails, bytes is
    // still 0, the buffer stays empty and ok is false.
    FloatMdct(int32_t N, bool forward) : forward(forward) {
        int32_t bytes = 0;
        if (forward) {
            ok = zelsMDCTFwdInitAlloc_32f(&fwd, N) == StatusOk && zelsMDCTFwdGetBufSize_32f(fwd, &bytes) == StatusOk;
        } else {
            ok = zelsMDCTInvInitAlloc_32f(&inv, N) == StatusOk && zelsMDCTInvGetBufSize_32f(inv, &bytes) == StatusOk;
        }
        buffer.resize(bytes);
    }
    // The constructor sets up one direction only, so the null tests skip the pointer of the other.
    ~FloatMdct() {
        if (fwd != nullptr) zelsMDCTFwdFree_32f(fwd);
        if (inv != nullptr) zelsMDCTInvFree_32f(inv);
    }
    void Run(const float* src, float* dst) {
        if (forward)
            zelsMDCTFwd_32f(src, dst, fwd, buffer.data());
        else
            zelsMDCTInv_32f(src, dst, inv, buffer.data());
    }
    bool forward, ok = false;
    MdctForwardSpec32f* fwd = nullptr;
    MdctInverseSpec32f* inv = nullptr;
    std::vector<uint8_t> buffer;
};

void FloatMdctVsFftw(benchmark::State& state, bool forward) {
    const int32_t N = static_cast<int32_t>(state.range(0));
    FloatMdct ours(N, forward);
    // SkipWithError records the message but does not leave the function, hence the return before
    // Run.
    if (!ours.ok) {
        state.SkipWithError("MDCT InitAlloc failed");
        return;
    }
    zelbench::FftwMdct peer(N, forward);
    const std::vector<float> src = RandomFloats(N);
    // N floats are enough for either direction: the forward transform writes N / 2 coefficients,
    // the inverse N samples.
    std::vector<float> dst(N);
    zelbench::TimeAgainstPeer(
        state, zelbench::BatchFor(N), [&] { ours.Run(src.data(), dst.data()); },
        [&] { peer.Run(src.data(), dst.data()); });
    benchmark::DoNotOptimize(dst.data());
}

void MdctForwardVsFftw(benchmark::State& state) { FloatMdctVsFftw(state, true); }
void MdctInverseVsFftw(benchmark::State& state) { FloatMdctVsFftw(state, false); }

// The 16-bit forward MDCT, with scale factor 10, against a float peer on the same samples.
template <bool kPeerIsFftw>
void Mdct16Forward(benchmark::State& state) {
    const int32_t N = static_cast<int32_t>(state.range(0));
    MdctForwardSpec16s* spec = nullptr;
    int32_t bytes = 0;
    if (zelsMDCTFwdInitAlloc_16s(&spec, N) != StatusOk || zelsMDCTFwdGetBufSize_16s(spec, &bytes) != StatusOk) {
        state.SkipWithError("zelsMDCTFwdInitAlloc_16s failed");
        return;
    }
    std::vector<uint8_t> buffer(bytes);
    std::mt19937 gen(1);
    std::uniform_int_distribution<int> dist(-32768, 32767);
    std::vector<int16_t> x16(N), y16(N / 2);
    std::vector<float> x32(N), y32(N / 2);
    // The float input keeps the integer scale, so -32768 becomes -32768.0f. A float holds every
    // 16-bit value exactly, and both sides see equal samples.
    for (int32_t i = 0; i < N; ++i) x32[i] = x16[i] = static_cast<int16_t>(dist(gen));

    FloatMdct floatMdct(N, true);
    zelbench::FftwMdct fftwMdct(N, true);
    zelbench::TimeAgainstPeer(
        state, zelbench::BatchFor(N),
        [&] { zelsMDCTFwd_16s_Sfs(x16.data(), y16.data(), spec, 10, buffer.data()); },
        [&] {
            // kPeerIsFftw is a compile-time constant, so the choice need not cost a branch in the
            // timed call.
            if (kPeerIsFftw)
                fftwMdct.Run(x32.data(), y32.data());
            else
                floatMdct.Run(x32.data(), y32.data());
        });
    benchmark::DoNotOptimize(y16.data());
    benchmark::DoNotOptimize(y32.data());
    zelsMDCTFwdFree_16s(spec);
}

void Mdct16ForwardVsFloatMdct(benchmark::State& state) { Mdct16Forward<false>(state); }
void Mdct16ForwardVsFftwMdct(benchmark::State& state) { Mdct16Forward<true>(state); }

// UseManualTime makes the library report the times set through SetIterationTime instead of its own
// clock around the loop. 36 is the one length here that is not a power of two.
BENCHMARK(MdctForwardVsFftw)->Arg(36)->Arg(256)->Arg(2048)->UseManualTime();
BENCHMARK(MdctInverseVsFftw)->Arg(36)->Arg(256)->Arg(2048)->UseManualTime();
BENCHMARK(Mdct16ForwardVsFloatMdct)->Arg(256)->Arg(2048)->UseManualTime();
BENCHMARK(Mdct16ForwardVsFftwMdct)->Arg(256)->Arg(2048)->UseManualTime();

}  // namespace
