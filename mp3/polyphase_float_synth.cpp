// Float polyphase synthesis object: 32 subband samples per call into 32 output samples.
#include <emmintrin.h>

#include <array>

#include "frame/export_impls.h"
#include "frame/record.h"
#include "mp3/polyphase_dct.h"
#include "mp3/polyphase_float.h"
#include "mp3/polyphase_vbuffer.h"
#include "mp3/polyphase_windows.h"

namespace zel {
namespace {

// Per output j, the window coefficient (with the sign of the symmetry that gives its value from
// the stored word) of each age m, repeated twice: ages 0..15 at 0..15 and again at 16..31. With
// the newest slot s, the coefficients of slots 0..15 in order start at (16 - s) mod 16.
//   j = 0:      age m reads V[0] (even m) or V[32] = -V[0] (odd m) from word q.
//   j = 1..15:  V[j] or V[32 + j], both stored, from the pair run.
//   j = 17..31: V[32 - j'] = -V[j'] (even m) or V[64 - j'] = V[32 + j'] (odd m), j' = 32 - j.
//   j = 16:     only odd ages (V[48]); handled on its own.
using AgeTable = std::array<std::array<float, 32>, 32>;

AgeTable BuildAgeCoefficients() {
    AgeTable t{};
    const auto& d = SynthesisWindow32fMP3;
    for (int j = 0; j < 32; ++j) {
        for (int m = 0; m < 16; ++m) {
            float sign = 1.0f;
            if (j == 0 && (m & 1)) sign = -1.0f;
            if (j > 16 && !(m & 1)) sign = -1.0f;
            const float c = j == 16 ? ((m & 1) ? d[32 * m + 16] : 0.0f) : sign * d[32 * m + j];
            t[j][m] = c;
            t[j][m + 16] = c;
        }
    }
    return t;
}

const AgeTable AgeCoefficients = BuildAgeCoefficients();

// sum over q of run[q] coef[q], 16 terms; run is 16-byte aligned.
inline float Dot16(const float* run, const float* coef) {
    __m128 s = _mm_mul_ps(_mm_load_ps(run), _mm_loadu_ps(coef));
    s = _mm_add_ps(s, _mm_mul_ps(_mm_load_ps(run + 4), _mm_loadu_ps(coef + 4)));
    s = _mm_add_ps(s, _mm_mul_ps(_mm_load_ps(run + 8), _mm_loadu_ps(coef + 8)));
    s = _mm_add_ps(s, _mm_mul_ps(_mm_load_ps(run + 12), _mm_loadu_ps(coef + 12)));
    s = _mm_add_ps(s, _mm_movehl_ps(s, s));
    s = _mm_add_ss(s, _mm_shuffle_ps(s, s, 1));
    return _mm_cvtss_f32(s);
}

// Slot s gets V[i] = X[16 + i] and V[48 - k] = -X[k].
void Store(const float* pSrc, float* history, int32_t s) {
    float x[32], low[16], high[16];
    LeeDct2<float, 32>(pSrc, x, LeeFactors32f.data());
    for (int i = 0; i < 16; ++i) {
        low[i] = x[16 + i];
        high[i] = -x[15 - i];
    }
    StoreSlot(history, s, low, high);
}

float WindowMiddle(const float* history, int32_t s) {
    const float* run = history + MiddleRunStart(s);
    const auto& coef = AgeCoefficients[16];
    float acc = 0.0f;
    for (int32_t m = 1; m < 16; m += 2) acc += run[((s + m) & 15) >> 1] * coef[m];
    return acc;
}

}  // namespace

void SynthesisFilterCore32f(const float* pSrc, float* pDst, float* history, int32_t* pPosition,
                            int32_t mode) {
    const int32_t s = FilledSlot(*pPosition);
    *pPosition = (s + 15) & 15;
    Store(pSrc, history, s);

    const int32_t offset = (16 - s) & 15;
    pDst[0] = Dot16(history, AgeCoefficients[0].data() + offset);
    pDst[16 * mode] = WindowMiddle(history, s);
    for (int32_t j = 1; j < 16; ++j) {
        const float* run = history + PairRunStart(s, j);
        pDst[j * mode] = Dot16(run, AgeCoefficients[j].data() + offset);
        pDst[(32 - j) * mode] = Dot16(run, AgeCoefficients[32 - j].data() + offset);
    }
}

ZelStatus zelsSynthesisFilter_PQMF_MP3_32f(const float* pSrc, float* pDst,
                                           SynthesisFilterState_PQMF_MP3_32f* pState,
                                           int32_t mode) {
    if (pSrc == nullptr || pDst == nullptr || pState == nullptr) return StatusNullPointer;
    if (mode != 1 && mode != 2) return StatusBadArgument;
    auto* rec = RecordOf(pState);
    if (!TagIs(rec, kTagSynthesisFilterState_PQMF_MP3_32f)) return StatusTagMismatch;
    SynthesisFilterCore32f(pSrc, pDst, HistoryOf(rec), &rec->position, mode);
    return StatusOk;
}

}  // namespace zel
