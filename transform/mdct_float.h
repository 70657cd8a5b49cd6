// Float MDCT: specification record, twiddle table and the kernels behind the exports.
//
// Notation: N samples, M = N/4 complex points, theta_k = 2*pi*(k + 1/8)/N, and s_k, c_k the
// table's g*sin(theta_k), g*cos(theta_k) with g = sqrt(2) (forward) or 1/sqrt(N/2) (inverse).
// The forward transform gives twice the textbook MDCT, the inverse 2/N times the textbook
// inverse; neither windows nor overlaps.
#ifndef ZELAC_TRANSFORM_MDCT_FLOAT_H
#define ZELAC_TRANSFORM_MDCT_FLOAT_H

#include <cstdint>

#include "transform/complex_fft.h"
#include "zelac.h"

namespace zel {

// The record of either direction (tag 55 forward, 56 inverse), at a 64-byte boundary.
struct MdctRecord32f {
    uint32_t tag;
    int32_t length;     // N
    int32_t workBytes;  // per-call work buffer: 4N + 64 + the inner FFT's GetBufSize
    int32_t fftOrder;   // log2(N/4), 0 for 12 and 36; informational
    int32_t ownsMemory; // 1 when InitAlloc built it
    float* table;       // N/2 floats, interleaved (12, 36) or blocked (powers of two)
    ComplexFftSpec* fft;  // the N/4-point inner FFT; null for 12 and 36
};
static_assert(sizeof(MdctRecord32f) <= 64, "the table starts at the record's next 64-byte boundary");

// 12, 36 and the powers of two from 32 to 2^28 (larger ones have sizes beyond int32).
bool IsMdctLength32f(int32_t len);

// Twiddle table of length N with scale g: N = 12, 36 interleaved (s_k, c_k pairs); powers of
// two in blocks of 16 floats, block j holding s and c of points 4j..4j+3 and M-4j-4..M-4j-1.
void BuildMdctTable32f(float* table, int32_t len, double g);

// The power-of-two rotations; work holds M interleaved complex values at a 16-byte boundary,
// table is 16-byte aligned, src and dst need only float alignment.
void MdctForwardPreTwiddle(const float* src, float* work, int32_t N, const float* table);
void MdctForwardPostTwiddle(const float* work, float* dst, int32_t N, const float* table);
void MdctInversePreTwiddle(const float* src, float* work, int32_t N, const float* table);
void MdctInversePostTwiddle(const float* work, float* dst, int32_t N, const float* table);

// The 12- and 36-point paths. The forward ones use the interleaved table and M complex values
// of scratch; the inverse ones are closed forms that read all inputs before writing.
void MdctForwardShort(const float* src, float* dst, int32_t N, const float* table, float* scratch);
void MdctInverse12(const float* src, float* dst);
void MdctInverse36(const float* src, float* dst);

// Forward DFT of nine interleaved complex values, in place, natural order.
void Dft9InPlace(float* data);

}  // namespace zel

struct MdctForwardSpec32f : zel::MdctRecord32f {};
struct MdctInverseSpec32f : zel::MdctRecord32f {};

#endif  // ZELAC_TRANSFORM_MDCT_FLOAT_H
