// Internal steps of the Layer III psychoacoustic model. Energies, thresholds and spreading
// results are uint64 arrays in the caller's work buffer, which is only 4-byte aligned: they are
// reached through U64Array. Channel blocks are L, R, then M, S in joint-stereo analysis.
#ifndef ZELAC_MP3_PSY_MODEL_H
#define ZELAC_MP3_PSY_MODEL_H

#include <cstdint>

#include "mp3/psy_params.h"
#include "vector/unaligned.h"
#include "zelac.h"

namespace zel {

// A uint64 array at any 4-byte-aligned (or unaligned) address.
class U64Array {
public:
    explicit U64Array(uint8_t* p) : p_(p) {}
    uint64_t operator[](int32_t i) const { return LoadAt<uint64_t>(p_ + 8 * int64_t{i}); }
    void Set(int32_t i, uint64_t v) const { StoreAt<uint64_t>(p_ + 8 * int64_t{i}, v); }
    U64Array operator+(int32_t slots) const { return U64Array(p_ + 8 * int64_t{slots}); }

private:
    uint8_t* p_;
};

// Slots per block: 63 long partitions; 3 windows of 42 short partitions.
constexpr int32_t kPsyLongBlock = kPsyLongSlots;
constexpr int32_t kPsyShortBlock = 3 * kPsyShortSlots;

// floor(e f / 2^shift) for f >= 0, exact over 96 bits and kept to 64.
inline uint64_t MulShiftU64(uint64_t e, uint64_t f, int shift) {
    return static_cast<uint64_t>((static_cast<unsigned __int128>(e) * f) >> shift);
}

// Long spectrum: 513 (re, im) pairs; short spectra: three windows of 129 pairs, in time order.
constexpr int32_t kPsyLongSpecWords = 2 * 513;
constexpr int32_t kPsyShortSpecWords = 2 * 129;

// Unpredictability of long lines 0..5 against the channel's history, which it advances.
void PsyUnpredLongMP3(const int32_t* spec, PsyChannelState_MP3* history, int32_t* cw);
// Unpredictability of short bins 2..51 (window 2 against 1 and 0) on lines 6..205; 0.4 above.
void PsyUnpredShortMP3(const int32_t* window2, const int32_t* window1, const int32_t* window0,
                       int32_t* cw);

// e and cb of each block, 63 slots apart. spec[ch], cw[ch] per channel.
void PsyLongEnergyMP3(const int32_t* const* spec, const int32_t* const* cw, U64Array e, U64Array cb,
                      int32_t nch, bool joint, const int16_t* bounds, int32_t n);
// Short energies of each block's three windows. spec[ch]: the channel's three windows.
void PsyShortEnergyMP3(const int32_t* const* spec, U64Array out, int32_t nch, bool joint,
                       const int16_t* bounds, int32_t n);

void PsyLongThresholdMP3(U64Array e, U64Array cb, U64Array ecb, U64Array ct, U64Array nb,
                         const PsyParamRow_MP3& row, PsyModelState_MP3* state,
                         const int32_t* pending, int32_t nBlocks);
void PsyStereoThresholdMP3(const U64Array* ecb, const U64Array* nb, const int32_t* mld, int32_t n);
void PsyShortThresholdMP3(U64Array eS, U64Array ecbS, U64Array thrS, const PsyParamRow_MP3& row,
                          PsyModelState_MP3* state, int32_t nBlocks);
void PsySfbRatioMP3(U64Array en, U64Array thm, int32_t* out, const int32_t* weights,
                    const uint8_t* sfbPart, int32_t count, int32_t stride);

// Perceptual entropy of one block: sum of width log10(max(1, e / (nb + 1))), truncated.
int32_t PsyPerceptualEntropyMP3(U64Array e, U64Array nb, const int16_t* bounds, int32_t n);

}  // namespace zel

#endif  // ZELAC_MP3_PSY_MODEL_H
