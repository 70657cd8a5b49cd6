// Line kernels of the Layer III quantisation search: the power-law quantiser, the big-values
// table choice and the band noise measure. Integer arithmetic throughout; every product and
// shift that can leave 32 bits is formed in 64.
#include <algorithm>

#include "mp3/huffman_encode.h"
#include "mp3/huffman_tables.h"
#include "mp3/quantize.h"
#include "mp3/requant_tables.h"
#include "transform/fixed_arith.h"

namespace zel {
namespace {

constexpr int64_t kInt32Max = 2147483647;
constexpr int64_t kLastPieceIndex = 165108;  // largest n with a value below 8192

int64_t Saturate32(int64_t v) { return std::clamp<int64_t>(v, -kInt32Max - 1, kInt32Max); }

// n = round(x 2^(s/4) / 2^26) for s = 4 e + k, k in 0..3. Magnitudes of any size and steps of any
// sign; results past kLastPieceIndex are only told apart from it, not kept.
int64_t IndexOf(int32_t x, int64_t e, int32_t k) {
    if (x <= 0) return 0;
    // x 2^(k/4) rounded: (8 x F + 2^31) / 2^32 with F = 2^(k/4) / 4 in Q31, exactly.
    const int64_t t = k == 0 ? x : (int64_t{x} * QuantFracTable_MP3[k] + (int64_t{1} << 28)) >> 29;
    if (e < 26) {
        const int64_t down = 26 - e;
        if (down > 40) return 0;  // t < 2^34 rounds to 0
        return (t + (int64_t{1} << (down - 1))) >> down;
    }
    const int64_t up = e - 26;
    if (up > 20) return kLastPieceIndex + 1;
    return std::min(t << up, kLastPieceIndex + 1);
}

int32_t BitLength(uint32_t v) { return 32 - __builtin_clz(v); }

// Second-order piece of n in 256..1024.
int32_t LowPiece(int64_t n) {
    const bool upper = n > 512;
    int64_t p = upper ? 14536 * n - 59579710 : 69158 * n - 141725722;
    p = ((p * n) >> 9) + (upper ? 434432160 : 516649276);
    p = ((p * n) >> 10) + (upper ? 35451886 : 21421594);
    return static_cast<int32_t>(p >> 21) - (n == 738 ? 1 : 0);
}

// Piece of n in 1025..165108, one row per octave of n / 1024.
int32_t HighPiece(int64_t n) {
    const int32_t j = n <= 65536 ? 4 + BitLength(static_cast<uint32_t>(n / 1024)) : 11;
    const int32_t* c = QuantPowerPieces_MP3[j - 5];
    int64_t p = c[0] - ((n * c[1]) >> 9);
    p = ((n * p) >> 10) + c[2] + (int64_t{1} << 20);
    return static_cast<int32_t>(p >> 21);
}

// v 2^(-shift) for v >= 0; a negative shift multiplies, saturating at 2^31 - 1.
int32_t ShiftSaturate(int64_t v, int64_t shift) {
    if (shift >= 0) return static_cast<int32_t>(v >> std::min<int64_t>(shift, 31));
    if (v == 0) return 0;
    if (-shift >= 31) return static_cast<int32_t>(kInt32Max);
    return static_cast<int32_t>(std::min(v << -shift, kInt32Max));
}

// The first table of a region whose largest magnitude m is 1..14, and the candidates tried after
// it in order (0 ends the list).
struct SmallCandidates {
    int32_t first;
    int32_t next[2];
};

SmallCandidates SmallCandidatesOf(uint32_t m) {
    if (m == 1) return {1, {0, 0}};
    if (m == 2) return {2, {3, 0}};
    if (m == 3) return {5, {6, 0}};
    if (m <= 5) return {7, {8, 9}};
    if (m <= 7) return {10, {11, 12}};
    return {13, {15, 0}};
}

// The smallest escape table of first..first + 7 whose range holds d = m - 15.
int32_t EscapeTableOf(uint32_t d, int32_t first) {
    int32_t t = first;
    while (t < first + 7 && d >= HuffmanDirectory_MP3[t].linmax) ++t;
    return t;
}

// Band e of a long (k < 22) or short (k = 3 b + w) block: first line and width.
struct BandLines {
    int32_t first, width;
};

BandLines BandLinesOf(const int16_t* table, bool shortBlock, int32_t k) {
    if (!shortBlock) return {table[k], table[k + 1] - table[k]};
    const int32_t b = k / 3, w = k % 3, width = table[b + 1] - table[b];
    return {3 * table[b] + w * width, width};
}

}  // namespace

int32_t QuantPowerOfIndexMP3(int64_t n) {
    if (n <= 0) return 0;
    if (n <= 255) return QuantSmallTable_MP3[static_cast<size_t>(n)];
    if (n <= 1024) return LowPiece(n);
    if (n <= kLastPieceIndex) return HighPiece(n);
    return 8192;
}

ZelStatus QuantizeRunMP3(const int32_t* pSrc, int32_t* pDst, int32_t len, int32_t A) {
    const int64_t s = -int64_t{A};
    const int64_t e = s >> 2;
    const int32_t k = static_cast<int32_t>(s & 3);
    for (int32_t i = 0; i < len; ++i) pDst[i] = QuantPowerOfIndexMP3(IndexOf(pSrc[i], e, k));
    return StatusOk;
}

int32_t QuantRegionBitsMP3(const int32_t* pQuant, int32_t len, int32_t t) {
    return static_cast<int32_t>(CountBigValuesMP3(pQuant, len, t));
}

int32_t QuantCountBitsMP3(const int32_t* pQuant, int32_t len) {
    uint32_t m = MagnitudeU32(pQuant[0]);
    for (int32_t i = 1; i < len; ++i) m = std::max(m, MagnitudeU32(pQuant[i]));
    if (m == 0) return 0;
    if (m < 15) {
        const SmallCandidates c = SmallCandidatesOf(m);
        int32_t table = c.first;
        int32_t best = len < 1 ? 0 : QuantRegionBitsMP3(pQuant, len, table);
        for (const int32_t t : c.next) {
            if (t == 0) break;
            const int32_t bits = len < 1 ? 0 : QuantRegionBitsMP3(pQuant, len, t);
            if (bits <= best) best = bits, table = t;
        }
        return table;
    }
    const int32_t t1 = EscapeTableOf(m - 15, 16), t2 = EscapeTableOf(m - 15, 24);
    if (len < 1) return t1;
    return QuantRegionBitsMP3(pQuant, len, t2) < QuantRegionBitsMP3(pQuant, len, t1) ? t2 : t1;
}

int32_t QuantDequantLineMP3(int32_t q, int32_t s) {
    const uint32_t a = std::min<uint32_t>(MagnitudeU32(q), 8206);
    if (a == 0) return 0;
    const int64_t e = int64_t{s} >> 2;
    const int32_t k = s & 3;
    int64_t v, shift;
    if (a <= 15) {
        v = DequantSmallTable_MP3[k][a];
        shift = a <= 3 ? e + 2 : e - 1;
    } else if (a <= 128) {
        v = HighWord64(int64_t{kQuarterStepDownQ31_MP3[k]} * DequantMidTable_MP3[a]);
        shift = a < 64 ? e - 4 : e - 6;
    } else {
        v = HighWord64(int64_t{kQuarterStepDownQ31_MP3[k]} * DequantHighTable_MP3[a]);
        shift = e - 14;
    }
    const int32_t d = ShiftSaturate(v, shift);
    return q < 0 ? -d : d;
}

int32_t QuantBandStepMP3(const GranuleSideInfo_MP3& g, const int8_t* pScaleFactor, int32_t step,
                         int32_t k) {
    const int64_t mult = g.scalefac_scale != 0 ? 4 : 2;
    if (g.block_type != 2) {
        const int64_t pre = g.preflag != 0 ? kPretab_MP3[k] : 0;
        return static_cast<int32_t>(Saturate32(step - mult * (pScaleFactor[k] + pre)));
    }
    const int64_t gain = 8 * int64_t{g.subblock_gain[k % 3]};
    return static_cast<int32_t>(Saturate32(step - gain - mult * pScaleFactor[k]));
}

int32_t QuantSfbDistortionMP3(const int32_t* pMag, const int32_t* pQuant,
                              const GranuleSideInfo_MP3* pSideInfo, const int8_t* pScaleFactor,
                              int32_t step, int32_t* pBandNoise, const int32_t* pBandAllowed,
                              const int32_t* pLimit, const int16_t* pBandTable, int32_t* pScratch) {
    const bool shortBlock = pSideInfo->block_type == 2;
    int32_t count = 0;
    const auto measure = [&](int32_t k) {
        const BandLines band = BandLinesOf(pBandTable, shortBlock, k);
        const int32_t s = static_cast<int32_t>(-int64_t{QuantBandStepMP3(*pSideInfo, pScaleFactor, step, k)});
        uint32_t noise = 0;
        for (int32_t i = 0; i < band.width; ++i) {
            const int32_t line = band.first + i;
            const int32_t d = QuantDequantLineMP3(pQuant[line], s);
            pScratch[i] = d;
            const int64_t diff = static_cast<int32_t>(static_cast<uint32_t>(pMag[line]) - static_cast<uint32_t>(d));
            noise += static_cast<uint32_t>(HighWord64(diff * diff));
        }
        pBandNoise[k] = static_cast<int32_t>(noise) >> 1;
        if (pBandNoise[k] > pBandAllowed[k]) ++count;
    };
    if (!shortBlock) {
        const int32_t limit = std::clamp(pLimit[0], 0, 22);
        for (int32_t b = 0; b < limit; ++b) measure(b);
        return count;
    }
    for (int32_t b = 0; b < 12; ++b)
        for (int32_t w = 0; w < 3; ++w)
            if (b < pLimit[w]) measure(3 * b + w);
    return count;
}

}  // namespace zel
