/*
 * Measures a division against the code vectors of a book, leaving results in that book's own
 * scratch arrays, and reduces such a distance array to a short sorted list. The distances must be
 * computed before the selection reads them, and because the next division overwrites the scratch,
 * two searches cannot share one codebook at the same time.
 */
#include "vlc/vq_candidates.h"

#include <algorithm>
#include <cstring>

#include "vlc/vq_distance.h"

namespace zel {

void VQSignedDistances(const VQCodeBookFields& book, const float* x, const float* w, int32_t n,
                       bool polarity, VQTie tie, float scale) {
    for (int32_t j = 0; j < book.height; ++j) {
        const float* const c = book.rows[j];
        const float minus = scale * VQDistanceMinus(c, x, w, n);
        bool negated = false;
        float dist = minus;
        if (polarity) {
            const float plus = scale * VQDistancePlus(c, x, w, n);
            // The forms differ only on ties and NaN: with both distances 2, !(2 < 2) takes the
            // negation while 2 > 2 keeps x as it is.
            negated = tie == VQTie::kNegated ? !(minus < plus) : minus > plus;
            if (negated) dist = plus;
        }
        book.distances[j] = dist;
        book.signFlags[j] = negated ? 1 : 0;
    }
}

namespace {

// First position p in [0, last] with list[p] >= value; list[last] > value holds.
int32_t FirstNotBelow(const float* list, int32_t last, float value) {
    int32_t lo = 0;
    int32_t hi = last;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (list[mid] < value) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

}  // namespace

int32_t VQKeepNearest(const float* dist, int32_t count, int32_t keep, float* listDist,
                      int32_t* listIndex) {
    std::fill(listDist, listDist + keep, kVQNoDistance);
    std::fill(listIndex, listIndex + keep, 0);
    // Until the list is full, this slot holds the sentinel, which gives the bisection its upper
    // bound.
    int32_t last = 0;
    int32_t entered = 0;
    for (int32_t j = 0; j < count; ++j) {
        const float value = dist[j];
        if (!(listDist[last] > value)) continue;
        const int32_t p = FirstNotBelow(listDist, last, value);
        last = std::min(last + 1, keep - 1);
        // With keep 3, list {1, 4, 9} and value 3, p is 1 and one entry moves: 4 overwrites 9,
        // giving {1, 3, 4}.
        const size_t moved = static_cast<size_t>(last - p);
        std::memmove(listDist + p + 1, listDist + p, moved * sizeof(float));
        std::memmove(listIndex + p + 1, listIndex + p, moved * sizeof(int32_t));
        listDist[p] = value;
        listIndex[p] = j;
        entered = std::min(entered + 1, keep);
    }
    return entered;
}

int32_t VQComparedLength(int32_t n, const VQCodeBookFields* books, int32_t count) {
    for (int32_t b = 0; b < count; ++b) n = std::min(n, books[b].length);
    return n;
}

}  // namespace zel
