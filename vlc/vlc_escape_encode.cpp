// Pairs of spectral values with the AAC or Layer III escape mechanism: writing and bit counting.
//
// A pair table packs the pair clamped to the codec's escape magnitude into one value (AAC:
// x * 64 + y + 16 with |x|, |y| <= 16; Layer III: x * 32 + y + 15 with |x|, |y| <= 15); its
// codes end with the sign bits of the nonzero elements. Larger magnitudes follow as escape bits.
// The stream changes exactly in the bits written (see BitWriter).
#include <cstdint>

#include "frame/export_impls.h"
#include "vlc/bit_writer.h"
#include "vlc/vlc_encode_spec.h"

namespace zel {
namespace {

int32_t Magnitude(int32_t v) { return v < 0 ? -v : v; }
int32_t Clamp(int32_t v, int32_t limit) { return v > limit ? limit : (v < -limit ? -limit : v); }
int32_t FloorLog2(uint32_t m) { return 31 - __builtin_clz(m); }

// AAC escape of a magnitude m >= 16, L = floor(log2 m): L - 4 ones, a zero, the L low bits of m
// (2L - 3 bits). Magnitudes above 8191, which no AAC stream holds, continue the same pattern.
struct AacPairs {
    static constexpr int32_t kEscape = 16;

    static int32_t EscapeBits(int32_t m) { return 2 * FloorLog2(static_cast<uint32_t>(m)) - 3; }

    static void PutEscape(BitWriter& w, int32_t m) {
        const int32_t l = FloorLog2(static_cast<uint32_t>(m));
        const uint32_t prefix = LowBitMask32(l - 4) << (l + 1);
        w.Put(prefix | (static_cast<uint32_t>(m) & LowBitMask32(l)), 2 * l - 3);
    }

    static bool Code(const VLCEncodeTables& t, int32_t x, int32_t y, uint32_t* len,
                     uint32_t* code) {
        return t.Lookup(Clamp(x, kEscape) * 64 + Clamp(y, kEscape) + 16, len, code);
    }

    bool Count(const VLCEncodeTables& t, int32_t x, int32_t y, uint32_t* bits) const {
        uint32_t len, code;
        if (!Code(t, x, y, &len, &code)) return false;
        *bits = len;
        if (Magnitude(x) >= kEscape) *bits += EscapeBits(Magnitude(x));
        if (Magnitude(y) >= kEscape) *bits += EscapeBits(Magnitude(y));
        return true;
    }

    void Write(BitWriter& w, const VLCEncodeTables& t, int32_t x, int32_t y) const {
        uint32_t len = 0, code = 0;
        Code(t, x, y, &len, &code);
        w.Put(code, static_cast<int32_t>(len));
        if (Magnitude(x) >= kEscape) PutEscape(w, Magnitude(x));
        if (Magnitude(y) >= kEscape) PutEscape(w, Magnitude(y));
    }
};

// Layer III: an element of magnitude 15 or more is followed by linbits bits of |v| - 15, placed
// between the Huffman part of the code and that element's sign bit.
struct Mp3Pairs {
    static constexpr int32_t kEscape = 15;
    int32_t linbits;

    static bool Code(const VLCEncodeTables& t, int32_t x, int32_t y, uint32_t* len,
                     uint32_t* code) {
        const int32_t cx = Clamp(x, kEscape), cy = Clamp(y, kEscape);
        if (!t.Lookup(cx * 32 + cy + 15, len, code)) return false;
        const bool escaped = Magnitude(x) >= kEscape || Magnitude(y) >= kEscape;
        return !escaped || *len >= static_cast<uint32_t>((cx != 0) + (cy != 0));
    }

    bool Count(const VLCEncodeTables& t, int32_t x, int32_t y, uint32_t* bits) const {
        uint32_t len, code;
        if (!Code(t, x, y, &len, &code)) return false;
        *bits = len + linbits * ((Magnitude(x) >= kEscape) + (Magnitude(y) >= kEscape));
        return true;
    }

    void PutElement(BitWriter& w, int32_t v) const {
        if (Magnitude(v) >= kEscape) w.Put(static_cast<uint32_t>(Magnitude(v) - kEscape), linbits);
        if (v != 0) w.Put(v < 0, 1);
    }

    void Write(BitWriter& w, const VLCEncodeTables& t, int32_t x, int32_t y) const {
        uint32_t len = 0, code = 0;
        Code(t, x, y, &len, &code);
        if (Magnitude(x) < kEscape && Magnitude(y) < kEscape) {
            w.Put(code, static_cast<int32_t>(len));
            return;
        }
        const int32_t signs = (x != 0) + (y != 0);
        w.Put(code >> signs, static_cast<int32_t>(len) - signs);
        PutElement(w, x);
        PutElement(w, y);
    }
};

// Pairs in srcLen values: srcLen rounded down to even, none for fewer than two.
int32_t PairCount(int32_t srcLen) { return srcLen < 2 ? 0 : srcLen / 2; }

template <typename Pairs>
ZelStatus CountPairs(const Pairs& pairs, const VLCEncodeTables& t, const int16_t* src,
                     int32_t nPairs, uint64_t* pBits) {
    uint64_t total = 0;
    for (int32_t i = 0; i < nPairs; ++i) {
        uint32_t bits;
        if (!pairs.Count(t, src[2 * i], src[2 * i + 1], &bits)) return StatusVLCError;
        total += bits;
    }
    *pBits = total;
    return StatusOk;
}

bool BadLinbits(int32_t linbits) { return linbits < 0 || linbits > 31; }

// The encoders after their argument checks: nothing is written unless every pair has a code.
template <typename Pairs>
ZelStatus EncodePairs(const Pairs& pairs, const VLCEncodeTables& t, const int16_t* pSrc,
                      int32_t srcLen, uint8_t** ppBitStream, int32_t* pBitOffset) {
    const int32_t nPairs = PairCount(srcLen);
    if (nPairs == 0) return StatusOk;
    uint64_t bits;
    const ZelStatus st = CountPairs(pairs, t, pSrc, nPairs, &bits);
    if (st != StatusOk) return st;
    BitWriter w(*ppBitStream, *pBitOffset);
    for (int32_t i = 0; i < nPairs; ++i) pairs.Write(w, t, pSrc[2 * i], pSrc[2 * i + 1]);
    w.Finish(ppBitStream, pBitOffset);
    return StatusOk;
}

// Checks shared by the encoders, in order; fills the tables when all pass.
ZelStatus CheckEncoder(const int16_t* pSrc, uint8_t** ppBitStream, int32_t* pBitOffset,
                       const VLCEncodeSpec* pSpec, VLCEncodeTables* t) {
    if (!pSrc || !ppBitStream || !pBitOffset || !pSpec) return StatusNullPointer;
    if (*pBitOffset < 0 || *pBitOffset > 7) return StatusBadBitOffset;
    if (!FindVLCEncodeTables(pSpec, t)) return StatusTagMismatch;
    if (!*ppBitStream) return StatusNullPointer;
    return StatusOk;
}

// Checks shared by the counters, in order; fills the tables when all pass.
ZelStatus CheckCounter(const int16_t* pSrc, int32_t* pCount, const VLCEncodeSpec* pSpec,
                       VLCEncodeTables* t) {
    if (!pSrc || !pCount || !pSpec) return StatusNullPointer;
    if (!FindVLCEncodeTables(pSpec, t)) return StatusTagMismatch;
    return StatusOk;
}

template <typename Pairs>
ZelStatus CountChecked(const Pairs& pairs, const VLCEncodeTables& t, const int16_t* pSrc,
                       int32_t srcLen, int32_t* pCount) {
    uint64_t bits;
    const ZelStatus st = CountPairs(pairs, t, pSrc, PairCount(srcLen), &bits);
    if (st != StatusOk) return st;
    return StoreBitCount(bits, pCount);
}

}  // namespace

ZelStatus zelsVLCEncodeEscBlock_AAC_16s1u(const int16_t* pSrc, int32_t srcLen,
                                          uint8_t** ppBitStream, int32_t* pBitOffset,
                                          const VLCEncodeSpec* pSpec) {
    VLCEncodeTables t;
    const ZelStatus st = CheckEncoder(pSrc, ppBitStream, pBitOffset, pSpec, &t);
    if (st != StatusOk) return st;
    return EncodePairs(AacPairs{}, t, pSrc, srcLen, ppBitStream, pBitOffset);
}

ZelStatus zelsVLCEncodeEscBlock_MP3_16s1u(const int16_t* pSrc, int32_t srcLen, int32_t linbits,
                                          uint8_t** ppBitStream, int32_t* pBitOffset,
                                          const VLCEncodeSpec* pSpec) {
    VLCEncodeTables t;
    const ZelStatus st = CheckEncoder(pSrc, ppBitStream, pBitOffset, pSpec, &t);
    if (st != StatusOk) return st;
    if (BadLinbits(linbits)) return StatusBadArgument;
    return EncodePairs(Mp3Pairs{linbits}, t, pSrc, srcLen, ppBitStream, pBitOffset);
}

ZelStatus zelsVLCCountEscBits_AAC_16s32s(const int16_t* pSrc, int32_t srcLen, int32_t* pCount,
                                         const VLCEncodeSpec* pSpec) {
    VLCEncodeTables t;
    const ZelStatus st = CheckCounter(pSrc, pCount, pSpec, &t);
    if (st != StatusOk) return st;
    return CountChecked(AacPairs{}, t, pSrc, srcLen, pCount);
}

ZelStatus zelsVLCCountEscBits_MP3_16s32s(const int16_t* pSrc, int32_t srcLen, int32_t linbits,
                                         int32_t* pCount, const VLCEncodeSpec* pSpec) {
    VLCEncodeTables t;
    const ZelStatus st = CheckCounter(pSrc, pCount, pSpec, &t);
    if (st != StatusOk) return st;
    if (BadLinbits(linbits)) return StatusBadArgument;
    return CountChecked(Mp3Pairs{linbits}, t, pSrc, srcLen, pCount);
}

}  // namespace zel
