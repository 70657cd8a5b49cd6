// The lookup-table walk shared by every VLC decoder: one code at the front of a bit window.
#ifndef ZELAC_VLC_VLC_TABLE_WALK_H
#define ZELAC_VLC_VLC_TABLE_WALK_H

#include <cstdint>
#include <type_traits>

#include "vlc/vlc_decode_spec.h"

namespace zel {

// All ones in the low n bits, n in 0..32.
constexpr uint32_t LowMask(int32_t n) { return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u; }

// Two's-complement narrowing to the 16-bit outputs: the low 16 bits of v.
inline int16_t LowHalf(uint32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// A lookup table of entry type E (uint8_t, uint16_t or uint32_t).
template <typename E>
struct VLCTable {
    const E* t;
    int32_t lenBits;
    int32_t rootBits;  // t[0], kept here: stores to the 16-bit outputs could alias the table

    // Finds the code at the front of the window x, whose width is `window` bits (at least maxLen,
    // at most 32). Gives the leaf and the code length, or false for bits that begin no code.
    bool Lookup(uint32_t x, int32_t window, uint32_t* pLeaf, int32_t* pUsed) const {
        int32_t b = rootBits;
        int32_t c = b;
        int32_t passed = 0;
        uint32_t e = t[1 + (x >> (window - c))];
        while ((e & 1u) == 0) {
            if (e == VLCEmptySlot(8 * sizeof(E))) return false;
            const uint32_t h = e >> 1;
            passed += b;
            b = t[h];
            c += b;
            e = t[h + 1 + ((x >> (window - c)) & LowMask(b))];
        }
        *pLeaf = e;
        *pUsed = passed + static_cast<int32_t>((e >> 1) & LowMask(lenBits));
        return true;
    }

    // A plain leaf's value: sign-extended from the entry width, then the used field dropped.
    int32_t Value(uint32_t leaf) const {
        using S = std::make_signed_t<E>;
        return static_cast<int32_t>(static_cast<S>(static_cast<E>(leaf))) >> (lenBits + 1);
    }

    // A tuple leaf's packed fields, unsigned.
    uint32_t Fields(uint32_t leaf) const { return leaf >> (lenBits + 1); }
};

// Calls f(VLCTable<E>) for the record's entry width and returns its status.
template <typename F>
ZelStatus WithVLCTable(const VLCDecodeRecord* r, F&& f) {
    const uint8_t* t = VLCTableOf(r);
    switch (r->entryBits) {
        case 8:
            return f(VLCTable<uint8_t>{t, r->lenBits, t[0]});
        case 16: {
            const auto* t16 = reinterpret_cast<const uint16_t*>(t);
            return f(VLCTable<uint16_t>{t16, r->lenBits, t16[0]});
        }
        default: {
            const auto* t32 = reinterpret_cast<const uint32_t*>(t);
            return f(VLCTable<uint32_t>{t32, r->lenBits, static_cast<int32_t>(t32[0])});
        }
    }
}

}  // namespace zel

#endif  // ZELAC_VLC_VLC_TABLE_WALK_H
