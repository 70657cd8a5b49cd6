// Fixed-point polyphase analysis: a window of 512 16-bit PCM samples (oldest first) into 32 Q24
// subband samples.
#include "frame/export_impls.h"
#include "mp3/polyphase_dct.h"
#include "mp3/polyphase_fixed.h"
#include "mp3/polyphase_windows.h"
#include "mp3/round_under_mode.h"
#include "transform/fixed_arith.h"

#include <array>

namespace zel {
namespace {

// All 512 coefficients with the mirror rule's signs: the window sums are exact, so the sign may
// go into the coefficient.
std::array<int32_t, 512> BuildSignedWindow() {
    std::array<int32_t, 512> w{};
    for (int32_t i = 0; i < 512; ++i) w[i] = MirrorSign(i) * AnalysisWindowQ30MP3[MirrorIndex(i)];
    return w;
}
const std::array<int32_t, 512> kSignedWindow = BuildSignedWindow();

// Y[k] = (sum_j C[k + 64j] X[k + 64j] + 2^19) >> 20 with X[i] = pSrc[(511 - i) mode], exact in
// 64 bits.
int32_t WindowSum(const int16_t* pSrc, int32_t mode, int32_t k) {
    int64_t s = 0;
    for (int32_t j = 0; j < 8; ++j) {
        const int32_t i = k + 64 * j;
        s += int64_t{kSignedWindow[i]} * pSrc[(511 - i) * mode];
    }
    return static_cast<int32_t>(FloorShift64(s + (1 << 19), 20));
}

}  // namespace

void AnalysisMatrixMP3(int32_t* f) {
    double in[32], out[32];
    for (int m = 0; m < 32; ++m) in[m] = f[m];
    LeeDct3<double, 32>(in, out, LeeFactors64f.data());
    for (int i = 0; i < 32; ++i)
        f[i] = static_cast<int32_t>(FloorShift64(int64_t{RoundUnderMode(out[i])} + 1, 1));
}

ZelStatus zelsAnalysisPQMF_MP3_16s32s(const int16_t* pSrc, int32_t* pDst, int32_t mode) {
    if (pSrc == nullptr || pDst == nullptr) return StatusNullPointer;
    if (mode != 1 && mode != 2) return StatusBadArgument;

    int32_t y[64];
    for (int32_t k = 0; k < 64; ++k) y[k] = k == 48 ? 0 : WindowSum(pSrc, mode, k);
    pDst[0] = y[16];
    for (int32_t m = 1; m <= 16; ++m) pDst[m] = WrapAdd32(y[16 + m], y[16 - m]);
    for (int32_t m = 17; m < 32; ++m) pDst[m] = WrapSub32(y[16 + m], y[80 - m]);
    AnalysisMatrixMP3(pDst);
    return StatusOk;
}

}  // namespace zel
