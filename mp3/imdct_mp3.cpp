// Layer III inverse hybrid filterbank: alias reduction, 36-point and 3 x 12-point inverse MDCTs
// with the standard's windows (scaled by 0.25), overlap-add and frequency inversion.
//
// The transforms sum in double precision with factors (window x cosine x 0.25) built when the
// library loads; every result is converted by the processor under the caller's rounding mode
// (a value outside the int32 range gives INT32_MIN).
#include "mp3/imdct_mp3.h"

#include <cmath>
#include <cstring>

#include "frame/export_impls.h"
#include "mp3/frame_fields.h"
#include "mp3/round_under_mode.h"
#include "transform/fixed_arith.h"

namespace zel {
namespace {

constexpr double kPi = 3.14159265358979323846;

double LongWindow(int32_t type, int32_t j) {
    const double normal = std::sin(kPi / 36 * (j + 0.5));
    switch (type) {
        case 1:  // start
            if (j < 18) return normal;
            if (j < 24) return 1.0;
            if (j < 30) return std::sin(kPi / 12 * (j - 18 + 0.5));
            return 0.0;
        case 3:  // stop
            if (j < 6) return 0.0;
            if (j < 12) return std::sin(kPi / 12 * (j - 6 + 0.5));
            if (j < 18) return 1.0;
            return normal;
        default: return normal;
    }
}

struct ImdctTables {
    double longFactor[4][36][18];  // by block type; row 2 unused
    double shortFactor[12][6];
    double cs[8], ca[8];

    ImdctTables() {
        for (int32_t t = 0; t < 4; ++t)
            for (int32_t j = 0; j < 36; ++j)
                for (int32_t k = 0; k < 18; ++k)
                    longFactor[t][j][k] = 0.25 * LongWindow(t, j) *
                                          std::cos(kPi / 72 * (2 * j + 1 + 18) * (2 * k + 1));
        for (int32_t i = 0; i < 12; ++i)
            for (int32_t k = 0; k < 6; ++k)
                shortFactor[i][k] = 0.25 * std::sin(kPi / 12 * (i + 0.5)) *
                                    std::cos(kPi / 24 * (2 * i + 1 + 6) * (2 * k + 1));
        static const double kC[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
        for (int32_t i = 0; i < 8; ++i) {
            const double d = std::sqrt(1.0 + kC[i] * kC[i]);
            cs[i] = 1.0 / d;
            ca[i] = kC[i] / d;
        }
    }
};

const ImdctTables kImdct;

// Subbands that can hold signal: ceil(B / 18) for short blocks (2 at least when mixed), else
// floor((B + 8) / 18) + 1; at most 32.
int32_t SubbandCount(int32_t bound, int32_t blockType, int32_t mixed) {
    int32_t n;
    if (blockType == 2) {
        n = (bound * 3641 + 61897) >> 16;
        if (mixed == 1 && n < 2) n = 2;
    } else {
        n = ((bound * 3641 + 29128) >> 16) + 1;
    }
    return n > 32 ? 32 : n;
}

}  // namespace

void AliasReduceMP3(int32_t* xr, int32_t n) {
    const int32_t last = n > 2 ? n : 2;
    for (int32_t s = 1; s < last; ++s) {
        for (int32_t i = 0; i < 8; ++i) {
            const double u = xr[18 * s - 1 - i], d = xr[18 * s + i];
            xr[18 * s - 1 - i] = RoundUnderMode(u * kImdct.cs[i] - d * kImdct.ca[i]);
            xr[18 * s + i] = RoundUnderMode(d * kImdct.cs[i] + u * kImdct.ca[i]);
        }
    }
}

void InverseSubbandMP3(const int32_t* x, int32_t* y, int32_t window) {
    if (window == 2) {
        double acc[36] = {};
        for (int32_t v = 0; v < 3; ++v)
            for (int32_t i = 0; i < 12; ++i) {
                double s = 0.0;
                for (int32_t k = 0; k < 6; ++k) s += kImdct.shortFactor[i][k] * x[6 * v + k];
                acc[6 + 6 * v + i] += s;
            }
        for (int32_t j = 0; j < 36; ++j) y[j] = j < 6 || j >= 30 ? 0 : RoundUnderMode(acc[j]);
        return;
    }
    for (int32_t j = 0; j < 36; ++j) {
        double s = 0.0;
        for (int32_t k = 0; k < 18; ++k) s += kImdct.longFactor[window][j][k] * x[k];
        y[j] = RoundUnderMode(s);
    }
}

ZelStatus zelsMDCTInvWindow_MP3_32s(const int32_t* pSrc, int32_t* pDst, int32_t blockType) {
    if (pSrc == nullptr || pDst == nullptr) return StatusNullPointer;
    if (AboveU(blockType, 3)) return StatusBadArgument;
    InverseSubbandMP3(pSrc, pDst, blockType);
    return StatusOk;
}

ZelStatus zelsMDCTInv_MP3_32s(int32_t* pSrcXr, int32_t* pDstY, int32_t* pSrcDstOverlapAdd,
                              int32_t nonZeroBound, int32_t* pPrevNumOfImdct, int32_t blockType,
                              int32_t mixedBlock) {
    if (pSrcXr == nullptr || pDstY == nullptr || pSrcDstOverlapAdd == nullptr ||
        pPrevNumOfImdct == nullptr)
        return StatusNullPointer;
    if (AboveU(nonZeroBound, 576) || AboveU(blockType, 3) || AboveU(mixedBlock, 1) ||
        AboveU(*pPrevNumOfImdct, 32))
        return StatusBadArgument;
    const int32_t n = SubbandCount(nonZeroBound, blockType, mixedBlock);
    if (blockType != 2 || mixedBlock == 1) AliasReduceMP3(pSrcXr, blockType == 2 ? 2 : n);
    const int32_t m = *pPrevNumOfImdct > n ? *pPrevNumOfImdct : n;
    for (int32_t sb = 0; sb < m; ++sb) {
        int32_t buf[36];
        if (sb >= n) {
            std::memset(buf, 0, sizeof buf);
        } else if (blockType == 2 && (mixedBlock == 0 || sb >= 2)) {
            InverseSubbandMP3(pSrcXr + 18 * sb, buf, 2);
        } else {
            InverseSubbandMP3(pSrcXr + 18 * sb, buf, sb < 2 && mixedBlock == 1 ? 0 : blockType);
        }
        int32_t* overlap = pSrcDstOverlapAdd + 18 * sb;
        for (int32_t t = 0; t < 18; ++t) {
            int32_t v = WrapAdd32(buf[t], overlap[t]);
            overlap[t] = buf[18 + t];
            if ((sb & 1) && (t & 1)) v = WrapNeg32(v);
            pDstY[32 * t + sb] = v;
        }
    }
    for (int32_t t = 0; t < 18; ++t)
        for (int32_t sb = m; sb < 32; ++sb) pDstY[32 * t + sb] = 0;
    *pPrevNumOfImdct = n;
    return StatusOk;
}

}  // namespace zel
