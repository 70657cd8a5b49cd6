// Candidate lists of the vector-quantiser searches: per-code-vector signed distances and the
// sorted list of the nearest code vectors.
#ifndef ZELAC_VLC_VQ_CANDIDATES_H
#define ZELAC_VLC_VQ_CANDIDATES_H

#include <cstdint>

#include "vlc/vq_codebook.h"

namespace zel {

// Which sign wins when the distances to the division and to its negation are equal.
enum class VQTie { kNegated, kAsIs };

// For every code vector j of the book: distances[j] = scale x its distance to the division x of n
// elements (or to -x, when polarity allows that and it is nearer), signFlags[j] = 1 when -x was
// taken, else 0. A NaN comparison keeps the sign that wins ties.
void VQSignedDistances(const VQCodeBookFields& book, const float* x, const float* w, int32_t n,
                       bool polarity, VQTie tie, float scale);

// The `keep` smallest of dist[0..count-1] (count > keep >= 1) in ascending order into listDist
// and listIndex. One pass, the list kept sorted by bisection and shift: a distance enters only
// when strictly below the list's last entry, goes before kept entries equal to it, and a NaN
// never enters. Positions no distance reaches keep the sentinel kVQNoDistance with index 0, so
// every index of the list is a valid code vector. Returns how many positions hold a distance
// that entered (keep, unless NaN, infinite or huge distances left the list short).
int32_t VQKeepNearest(const float* dist, int32_t count, int32_t keep, float* listDist,
                   int32_t* listIndex);

// The smaller of n and every given book's length: the elements a division is compared on.
int32_t VQComparedLength(int32_t n, const VQCodeBookFields* books, int32_t count);

// Division d's length as its pointers advance: negative lengths count as 0.
inline int32_t VQDivisionLength(const int32_t* pLengths, int32_t d) {
    return pLengths[d] > 0 ? pLengths[d] : 0;
}

// s = 1 - 2 x flag, in float so that no flag value overflows.
inline float VQSignOf(int32_t flag) { return 1.0f - 2.0f * static_cast<float>(flag); }

}  // namespace zel

#endif  // ZELAC_VLC_VQ_CANDIDATES_H
