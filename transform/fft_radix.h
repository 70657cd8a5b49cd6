// Radix-4 decimation-in-time kernels of N = 2^o points (64 to 32768 in the library), driven by
// the FftBitReversalTable and Radix4TwiddleTable of the order (fft_tables.h). Unscaled: forward
// e^(-2 pi i nk/N), inverse e^(+2 pi i nk/N); outputs in natural order; no checks.
//
// Between stages the data live in QuadSplitComplex layout: groups of four values, four real
// parts then four imaginary parts (value 4g + r: real at float 8g + r, imaginary at 8g + 4 + r).
// `work` is 8N bytes, 16-byte aligned; caller data need only 4-byte alignment.
#ifndef ZELAC_TRANSFORM_FFT_RADIX_H
#define ZELAC_TRANSFORM_FFT_RADIX_H

#include <cstdint>

namespace zel {

// Natural-order input (the first pass absorbs the bit reversal); src may equal dst. N is a power
// of two >= 16. The stages run in dst when it is a separate 16-byte aligned buffer, otherwise in
// work.
void ComplexFftForwardPermuted(const float* src, float* dst, int32_t n, const float* twiddles,
                               const int32_t* bitRev, float* work);
void ComplexFftInversePermuted(const float* src, float* dst, int32_t n, const float* twiddles,
                               const int32_t* bitRev, float* work);

// In place on input in bit-reversed order (value i at position rev_o(i)), N a power of two
// >= 32. flag 1 leaves interleaved values, any other flag QuadSplitComplex groups. work is used
// only when buf is not 16-byte aligned.
void ComplexFftForwardInPlace(float* buf, int32_t n, const float* twiddles, float* work,
                              int32_t flag);
void ComplexFftInverseInPlace(float* buf, int32_t n, const float* twiddles, float* work,
                              int32_t flag);

// Split-array twins: the same values bit for bit as the interleaved forward kernels. They always
// run in work. Permuted: N a power of two >= 16, each destination array may equal its source;
// in place: N a power of two >= 128, input in bit-reversed order.
void SplitComplexFftForwardPermuted(const float* srcRe, const float* srcIm, float* dstRe,
                                    float* dstIm, int32_t n, const float* twiddles,
                                    const int32_t* bitRev, float* work);
void SplitComplexFftForwardInPlace(float* re, float* im, int32_t n, const float* twiddles,
                                   float* work);

}  // namespace zel

#endif  // ZELAC_TRANSFORM_FFT_RADIX_H
