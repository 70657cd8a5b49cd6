// Radix-4 kernels on interleaved complex data.
#include "frame/record.h"
#include "transform/fft_radix.h"
#include "transform/fft_radix_stages.h"

namespace zel {
namespace {

using namespace fftradix;

template <bool kInverse>
void Permuted(const float* src, float* dst, int32_t n, const float* twiddles, const int32_t* bitRev,
              float* work) {
    // src and dst must coincide or not overlap at all: the first pass gathers from scattered
    // positions, so writing into src would destroy values still to be read. Running in dst itself
    // is fine, since a group of four values fills the same eight floats in either layout and the
    // last stage loads its groups before storing them.
    float* y = (dst != src && IsAligned16(dst)) ? dst : work;
    const InterleavedData<const float> in{src};
    const InterleavedData<float> out{dst};
    // The most used sizes get code with their loop bounds built in.
    switch (n) {
        case 64: return RunPermuted<kInverse>(in, QuadData{y}, out, 64, twiddles, bitRev);
        case 128: return RunPermuted<kInverse>(in, QuadData{y}, out, 128, twiddles, bitRev);
        case 256: return RunPermuted<kInverse>(in, QuadData{y}, out, 256, twiddles, bitRev);
        default: break;
    }
    // For example, n = 512 runs radix-4 stages of 16, 64 and 256, then a radix-2 stage of 512 that
    // writes dst.
    RunPermuted<kInverse>(in, QuadData{y}, out, n, twiddles, bitRev);
}

// Needs n >= 32: the first pass already contains the 16-point stage, which n = 16 would run again
// as its last stage.
template <bool kInverse>
void InPlace(float* buf, int32_t n, const float* twiddles, float* work, int32_t flag) {
    // QuadData uses aligned loads and stores, which fault on a misaligned address. Sharing buf is
    // possible because each run of 16 values is loaded whole before its 32 floats are overwritten.
    const QuadData y{IsAligned16(buf) ? buf : work};
    const InterleavedData<float> data{buf};
    if (flag == 1) {
        RunInPlace<kInverse>(data, y, data, n, twiddles);
    } else {
        // The unaligned adaptor is needed because buf may be misaligned when the stages ran in
        // work.
        RunInPlace<kInverse>(data, y, QuadDataUnaligned{buf}, n, twiddles);
    }
}

}  // namespace

void ComplexFftForwardPermuted(const float* src, float* dst, int32_t n, const float* twiddles,
                               const int32_t* bitRev, float* work) {
    Permuted<false>(src, dst, n, twiddles, bitRev, work);
}

void ComplexFftInversePermuted(const float* src, float* dst, int32_t n, const float* twiddles,
                               const int32_t* bitRev, float* work) {
    Permuted<true>(src, dst, n, twiddles, bitRev, work);
}

void ComplexFftForwardInPlace(float* buf, int32_t n, const float* twiddles, float* work,
                              int32_t flag) {
    InPlace<false>(buf, n, twiddles, work, flag);
}

void ComplexFftInverseInPlace(float* buf, int32_t n, const float* twiddles, float* work,
                              int32_t flag) {
    InPlace<true>(buf, n, twiddles, work, flag);
}

}  // namespace zel
