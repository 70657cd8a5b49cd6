// Escape-form pair decoding: AAC (magnitude 16 followed by an escape sequence) and Layer III
// (magnitude 15 extended by linbits bits), each with signed pair tables (value x * 256 + y + 128,
// sign bits inside the codes) and unsigned pair tables (sign bits after the code).
//
// Reads: maxLen bits at the start of each code, 9 bits at the start of each AAC escape, and the
// exact bits of sign bits, escape words and linbits; never a byte before the byte pointer. On
// StatusVLCError the pairs finished before (and x of a pair whose y failed) are stored and the
// cursor is left where it was at entry.
#include "frame/export_impls.h"
#include "vlc/bit_reader.h"
#include "vlc/vlc_decode.h"
#include "vlc/vlc_decode_spec.h"
#include "vlc/vlc_table_walk.h"

namespace zel {
namespace {

constexpr int32_t kAacEscapeFlag = 16;
constexpr int32_t kMp3EscapeFlag = 15;

ZelStatus CheckEscapeArgs(uint8_t* const* ppBitStream, const int32_t* pBitOffset,
                          const void* pDst, const void* pSpec) {
    return CheckVLCDecodeArgs(ppBitStream, pBitOffset, pDst, pSpec, StatusBadBitOffset,
                              StatusTagMismatch);
}

// Decodes dstLen & ~1 values, one pair(table, reader, out) call per pair.
template <typename Pair>
ZelStatus DecodePairs(uint8_t** ppBitStream, int32_t* pBitOffset, int16_t* pDst, int32_t dstLen,
                      const void* pSpec, Pair&& pair) {
    const int32_t pairs = dstLen < 2 ? 0 : dstLen / 2;
    if (pairs == 0) return StatusOk;
    return WithVLCTable(VLCRecordAt(pSpec), [&](auto table) -> ZelStatus {
        BitReader br(*ppBitStream, *pBitOffset);
        for (int32_t i = 0; i < pairs; ++i) {
            const ZelStatus s = pair(table, br, pDst + 2 * i);
            if (s != StatusOk) return s;
        }
        br.Store(ppBitStream, pBitOffset);
        return StatusOk;
    });
}

// Looks up the code at the cursor without consuming it.
template <typename Table>
bool PeekCode(const Table& table, BitReader& br, int32_t maxLen, uint32_t* pLeaf, int32_t* pUsed) {
    return table.Lookup(br.Peek(maxLen), maxLen, pLeaf, pUsed);
}

int32_t Signed(uint32_t magnitude, bool negative) {
    return static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
}

// The fields (x, y) of an unsigned pair leaf: the two leading fields of the record's tuple
// width, x the upper one (a field below the width, in a one-element tuple, reads as 0).
struct UPair {
    uint32_t x, y;
};
struct UPairShape {
    int32_t elementBits;
    int32_t tupleBits;
};
template <typename Table>
UPair PairFields(const Table& table, uint32_t leaf, UPairShape shape) {
    const uint32_t f = table.Fields(leaf);
    const int32_t xAt = shape.tupleBits - shape.elementBits;
    const int32_t yAt = xAt - shape.elementBits;
    const uint32_t mask = LowMask(shape.elementBits);
    return {(f >> xAt) & mask, yAt >= 0 ? (f >> yAt) & mask : 0u};
}

// A sign bit after a nonzero magnitude (1 = negative); zero takes no bit.
int32_t ReadSigned(BitReader& br, uint32_t magnitude) {
    if (magnitude == 0) return 0;
    return Signed(magnitude, br.Read(1) != 0);
}

// ---- AAC ----

// An escape sequence: n ones (n <= 8), a zero, an (n + 4)-bit word w: 2^(n+4) + w.
bool ReadAacEscape(BitReader& br, uint32_t* pMagnitude) {
    const int32_t n = __builtin_clz(~(br.Peek(9) << 23));  // leading ones of the 9 bits
    if (n > 8) return false;
    const uint32_t w = br.Read(2 * n + 5) & LowMask(n + 4);
    *pMagnitude = (1u << (n + 4)) + w;
    return true;
}

// Stores x, then y, each replaced by its escape value when its magnitude is 16.
ZelStatus FinishAacPair(BitReader& br, int32_t x, int32_t y, int16_t* out) {
    uint32_t m;
    if (x == kAacEscapeFlag || x == -kAacEscapeFlag) {
        if (!ReadAacEscape(br, &m)) return StatusVLCError;
        x = Signed(m, x < 0);
    }
    out[0] = LowHalf(static_cast<uint32_t>(x));
    if (y == kAacEscapeFlag || y == -kAacEscapeFlag) {
        if (!ReadAacEscape(br, &m)) return StatusVLCError;
        y = Signed(m, y < 0);
    }
    out[1] = LowHalf(static_cast<uint32_t>(y));
    return StatusOk;
}

// ---- Layer III ----

// An escaped magnitude: linbits bits added to 15, then its sign bit.
int32_t ReadLinbits(BitReader& br, int32_t linbits) {
    const uint32_t v = br.Read(linbits + 1);
    return Signed(kMp3EscapeFlag + (v >> 1), (v & 1u) != 0);
}

// An element of an unsigned pair: escaped, signed or zero.
int32_t ReadMp3Element(BitReader& br, uint32_t magnitude, int32_t linbits) {
    if (magnitude == kMp3EscapeFlag) return ReadLinbits(br, linbits);
    return ReadSigned(br, magnitude);
}

// A signed pair whose code carries both sign bits; an escaped element gives them back, because
// its linbits come before its sign in the stream.
template <typename Table>
ZelStatus DecodeMp3SignedPair(const Table& table, BitReader& br, int32_t maxLen, int32_t linbits,
                              int16_t* out) {
    uint32_t leaf;
    int32_t used;
    if (!PeekCode(table, br, maxLen, &leaf, &used)) return StatusVLCError;
    const int32_t v = table.Value(leaf);
    int32_t x = v >> 8;
    int32_t y = (v & 255) - 128;
    const bool xEsc = x == kMp3EscapeFlag || x == -kMp3EscapeFlag;
    const bool yEsc = y == kMp3EscapeFlag || y == -kMp3EscapeFlag;
    int32_t giveBack = xEsc ? 1 + (y != 0) : yEsc ? 1 : 0;
    if (giveBack > used) giveBack = used;  // only a malformed table has shorter codes
    br.Skip(static_cast<uint32_t>(used - giveBack));
    if (xEsc) {
        x = ReadLinbits(br, linbits);
        y = yEsc ? ReadLinbits(br, linbits) : ReadSigned(br, static_cast<uint32_t>(y < 0 ? -y : y));
    } else if (yEsc) {
        y = ReadLinbits(br, linbits);
    }
    out[0] = LowHalf(static_cast<uint32_t>(x));
    out[1] = LowHalf(static_cast<uint32_t>(y));
    return StatusOk;
}

UPairShape PairShapeOf(const VLCDecodeUTupleSpec* pSpec) {
    const auto* r = reinterpret_cast<const VLCDecodeTupleRecord*>(VLCRecordAt(pSpec));
    return {r->elementBits, r->tupleBits};
}

// The unsigned forms' last check: a plain specification (tuple fields 0) has no pair fields.
ZelStatus CheckTupleKind(const VLCDecodeUTupleSpec* pSpec) {
    const auto* r = reinterpret_cast<const VLCDecodeTupleRecord*>(VLCRecordAt(pSpec));
    return r->tupleSize < 1 ? StatusVLCError : StatusOk;
}

}  // namespace

ZelStatus zelsVLCDecodeEscBlock_AAC_1u16s(uint8_t** ppBitStream, int32_t* pBitOffset,
                                          int16_t* pDst, int32_t dstLen,
                                          const VLCDecodeSpec* pSpec) {
    const ZelStatus s = CheckEscapeArgs(ppBitStream, pBitOffset, pDst, pSpec);
    if (s != StatusOk) return s;
    const int32_t maxLen = VLCRecordAt(pSpec)->maxLen;
    return DecodePairs(ppBitStream, pBitOffset, pDst, dstLen, pSpec,
                       [maxLen](const auto& table, BitReader& br, int16_t* out) -> ZelStatus {
                           uint32_t leaf;
                           int32_t used;
                           if (!PeekCode(table, br, maxLen, &leaf, &used)) return StatusVLCError;
                           br.Skip(static_cast<uint32_t>(used));
                           const int32_t v = table.Value(leaf);
                           return FinishAacPair(br, v >> 8, (v & 255) - 128, out);
                       });
}

ZelStatus zelsVLCDecodeUTupleEscBlock_AAC_1u16s(uint8_t** ppBitStream, int32_t* pBitOffset,
                                                int16_t* pDst, int32_t dstLen,
                                                const VLCDecodeUTupleSpec* pSpec) {
    ZelStatus s = CheckEscapeArgs(ppBitStream, pBitOffset, pDst, pSpec);
    if (s == StatusOk) s = CheckTupleKind(pSpec);
    if (s != StatusOk) return s;
    const int32_t maxLen = VLCRecordAt(pSpec)->maxLen;
    const UPairShape shape = PairShapeOf(pSpec);
    return DecodePairs(ppBitStream, pBitOffset, pDst, dstLen, pSpec,
                       [=](const auto& table, BitReader& br, int16_t* out) -> ZelStatus {
                           uint32_t leaf;
                           int32_t used;
                           if (!PeekCode(table, br, maxLen, &leaf, &used)) return StatusVLCError;
                           br.Skip(static_cast<uint32_t>(used));
                           const UPair p = PairFields(table, leaf, shape);
                           const int32_t x = ReadSigned(br, p.x);
                           const int32_t y = ReadSigned(br, p.y);
                           return FinishAacPair(br, x, y, out);
                       });
}

ZelStatus zelsVLCDecodeEscBlock_MP3_1u16s(uint8_t** ppBitStream, int32_t* pBitOffset,
                                          int32_t linbits, int16_t* pDst, int32_t dstLen,
                                          const VLCDecodeSpec* pSpec) {
    const ZelStatus s = CheckEscapeArgs(ppBitStream, pBitOffset, pDst, pSpec);
    if (s != StatusOk) return s;
    if (linbits < 0 || linbits > 31) return StatusBadArgument;
    const int32_t maxLen = VLCRecordAt(pSpec)->maxLen;
    return DecodePairs(ppBitStream, pBitOffset, pDst, dstLen, pSpec,
                       [=](const auto& table, BitReader& br, int16_t* out) -> ZelStatus {
                           return DecodeMp3SignedPair(table, br, maxLen, linbits, out);
                       });
}

ZelStatus zelsVLCDecodeUTupleEscBlock_MP3_1u16s(uint8_t** ppBitStream, int32_t* pBitOffset,
                                                int32_t linbits, int16_t* pDst, int32_t dstLen,
                                                const VLCDecodeUTupleSpec* pSpec) {
    ZelStatus s = CheckEscapeArgs(ppBitStream, pBitOffset, pDst, pSpec);
    if (s != StatusOk) return s;
    if (linbits < 0 || linbits > 31) return StatusBadArgument;
    s = CheckTupleKind(pSpec);
    if (s != StatusOk) return s;
    const int32_t maxLen = VLCRecordAt(pSpec)->maxLen;
    const UPairShape shape = PairShapeOf(pSpec);
    return DecodePairs(ppBitStream, pBitOffset, pDst, dstLen, pSpec,
                       [=](const auto& table, BitReader& br, int16_t* out) -> ZelStatus {
                           uint32_t leaf;
                           int32_t used;
                           if (!PeekCode(table, br, maxLen, &leaf, &used)) return StatusVLCError;
                           br.Skip(static_cast<uint32_t>(used));
                           const UPair p = PairFields(table, leaf, shape);
                           const int32_t x = ReadMp3Element(br, p.x, linbits);
                           const int32_t y = ReadMp3Element(br, p.y, linbits);
                           out[0] = LowHalf(static_cast<uint32_t>(x));
                           out[1] = LowHalf(static_cast<uint32_t>(y));
                           return StatusOk;
                       });
}

}  // namespace zel
