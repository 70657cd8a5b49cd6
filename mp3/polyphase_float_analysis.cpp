// Float polyphase analysis object: 32 new PCM samples (16-bit units) per call into 32 subband
// samples on the standard's scale.
//
// History: 64 rows of 8 floats. Slot s holds column s/2, rows 32 (s mod 2) .. + 31, the block's
// oldest sample in the last of them. With the newest slot s0, row r carries window index
// k = (r + 32 (s0 mod 2)) mod 64 in every column, and column c the coefficient C[k + 64j] with
// j = (c - base) mod 8, base = s0/2 for k < 32, ((s0 + 1) mod 16)/2 for k >= 32.
#include <emmintrin.h>

#include <array>

#include "frame/export_impls.h"
#include "frame/record.h"
#include "mp3/polyphase_dct.h"
#include "mp3/polyphase_float.h"
#include "mp3/polyphase_windows.h"
#include "vector/memory_ops.h"

namespace zel {
namespace {

// RowCoefficients[k][i] = C[k + 64 (i mod 8)], i < 16: eight columns in ring order are one
// contiguous load starting at (8 - base) mod 8.
using RowTable = std::array<std::array<float, 16>, 64>;

RowTable BuildRowCoefficients() {
    RowTable t{};
    for (int k = 0; k < 64; ++k)
        for (int i = 0; i < 16; ++i) t[k][i] = AnalysisWindow32fMP3[k + 64 * (i % 8)];
    return t;
}

const RowTable RowCoefficients = BuildRowCoefficients();

inline float Dot8(const float* row, const float* coef) {
    const __m128 a = _mm_mul_ps(_mm_load_ps(row), _mm_loadu_ps(coef));
    const __m128 b = _mm_mul_ps(_mm_load_ps(row + 4), _mm_loadu_ps(coef + 4));
    __m128 s = _mm_add_ps(a, b);
    s = _mm_add_ps(s, _mm_movehl_ps(s, s));
    s = _mm_add_ss(s, _mm_shuffle_ps(s, s, 1));
    return _mm_cvtss_f32(s);
}

void StoreBlock(const float* pSrc, int32_t mode, float* history, int32_t s) {
    const float scale = 1.0f / 32768.0f;
    float* column = history + (s >> 1);
    const int32_t firstRow = 32 * (s & 1);
    for (int32_t k = 0; k < 32; ++k) column[8 * (firstRow + 31 - k)] = pSrc[k * mode] * scale;
}

// Y[k] for k = 0..63 (Y[48] unused) over the history in sequence order.
void Window(const float* history, int32_t s0, float* y) {
    const int32_t lowOffset = (8 - (s0 >> 1)) & 7;
    const int32_t highOffset = (8 - (((s0 + 1) & 15) >> 1)) & 7;
    const int32_t rowShift = 32 * (s0 & 1);
    for (int32_t r = 0; r < 64; ++r) {
        const int32_t k = (r + rowShift) & 63;
        y[k] = Dot8(history + 8 * r, RowCoefficients[k].data() + (k < 32 ? lowOffset : highOffset));
    }
}

}  // namespace

void AnalysisDct32Split(const float* in, float* out, int32_t len, const float* factors,
                        float* work) {
    (void)len;  // the banks use 32 points only
    LeeDct3<float, 32>(in, work, factors);
    for (int i = 0; i < 32; ++i) out[i] = work[i];
}

ZelStatus zelsAnalysisFilter_PQMF_MP3_32f(const float* pSrc, float* pDst,
                                          AnalysisFilterState_PQMF_MP3_32f* pState, int32_t mode) {
    if (pSrc == nullptr || pDst == nullptr || pState == nullptr) return StatusNullPointer;
    if (mode != 1 && mode != 2) return StatusBadArgument;
    auto* rec = RecordOf(pState);
    if (!TagIs(rec, kTagAnalysisFilterState_PQMF_MP3_32f)) return StatusTagMismatch;

    const int32_t s = FilledSlot(rec->position);
    rec->position = (s + 15) & 15;
    float* history = HistoryOf(rec);
    StoreBlock(pSrc, mode, history, s);

    alignas(16) float y[64];
    Window(history, s, y);
    alignas(16) float f[32];
    f[0] = y[16];
    for (int32_t m = 1; m <= 16; ++m) f[m] = y[16 + m] + y[16 - m];
    for (int32_t m = 17; m < 32; ++m) f[m] = y[16 + m] - y[80 - m];

    alignas(16) float work[32];
    if (IsAligned16(pDst)) {
        AnalysisDct32Split(f, pDst, 32, LeeFactors32f.data(), work);
    } else {
        alignas(16) float out[32];
        AnalysisDct32Split(f, out, 32, LeeFactors32f.data(), work);
        CopyVector32(out, pDst, 32);
    }
    return StatusOk;
}

}  // namespace zel
