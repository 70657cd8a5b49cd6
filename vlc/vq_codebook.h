// Vector-quantiser codebooks: the record layout shared by the searches and the reconstruction.
//
// A codebook lives in one block, starting at the caller's pointer itself (no re-alignment):
//   the fields (VQCodeBookFields), then at the next 64-byte boundary
//   the row-pointer array      RoundUp(8 * height, 64) bytes
//   the code vectors           height rows of RoundUp(4 * length, 64) bytes, each 64-byte aligned
//   scratch A (distances)      R bytes, R = RoundUp(4 * height, 64)
//   scratch B (sign flags)     2R bytes: one flag per code vector, then at R one per candidate
//   scratch C (cand. distances) R bytes
//   scratch D (cand. indices)   R bytes
// The size VQCodeBookBytes reports covers this at any start address. The block may start on any
// byte, so the fields are read and written through memcpy only (LoadFields/StoreFields); every
// array behind them is 64-byte aligned.
#ifndef ZELAC_VLC_VQ_CODEBOOK_H
#define ZELAC_VLC_VQ_CODEBOOK_H

#include <cstdint>

#include "frame/record.h"
#include "zelac.h"

namespace zel {

struct VQCodeBookFields {
    int32_t height;             // number of code vectors
    int32_t length;             // elements per code vector
    int32_t valid;              // 1 after Init, 0 after Free; nothing tests it
    float** rows;               // height pointers to the 64-byte-aligned code vectors
    float* distances;           // scratch A: one distance per code vector
    float* candDistances;       // scratch C: the kept candidates' distances, ascending
    int32_t* candIndices;       // scratch D: the kept candidates' code-vector indices
    int32_t* signFlags;         // scratch B: per code vector, then per candidate at candSignFlags
    int32_t allocated;          // 1 when InitAlloc made the block
};
static_assert(sizeof(VQCodeBookFields) == 64, "codebook fields occupy one 64-byte line");

// Distance that no candidate reaches: 1e38 as a float (0x7E967699).
constexpr float kVQNoDistance = 1e38f;

// The byte count of a codebook block, or -1 when length or height is below 1 or the count does
// not fit an int32.
int64_t VQCodeBookBytes(int32_t length, int32_t height);

VQCodeBookFields LoadFields(const VQCodeBook* book);
void StoreFields(VQCodeBook* book, const VQCodeBookFields& fields);

// Scratch B's second half: one sign flag per kept candidate, in candidate order. A separate array
// so that rewriting the flags in candidate order never overwrites a flag still to be read.
inline int32_t* CandSignFlags(const VQCodeBookFields& f) {
    return f.signFlags + RoundUp(int64_t{4} * f.height, 64) / 4;
}

}  // namespace zel

#endif  // ZELAC_VLC_VQ_CODEBOOK_H
