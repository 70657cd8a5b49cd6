// Codebook searches: preliminary candidate selection, pair selection over given candidates, and
// both stages at once through the parallelogram identity.
//
// Beyond the argument checks nothing is refused, and nothing is read or written outside the
// codebooks and the caller's arrays: nCand below 1 or, in the pair searches, nCodeBooks below 2
// write nothing; a division longer than a code vector is compared on the code vector's length;
// candidates outside a codebook are skipped; when no pair gets below 1e38 (NaN or huge inputs)
// the first pair of candidates is stored.
#include "frame/export_impls.h"
#include "vlc/vq_candidates.h"
#include "vlc/vq_codebook.h"
#include "vlc/vq_distance.h"

namespace zel {
namespace {

// The candidate list of one division, nCand entries, from the distances in scratch A.
void SelectDivisionCandidates(const VQCodeBookFields& f, int32_t nCand, int32_t* index,
                              int32_t* sign) {
    if (f.height > nCand) {
        VQKeepNearest(f.distances, f.height, nCand, f.candDistances, index);
    } else {
        // Every code vector is a candidate, in index order; slots beyond the codebook repeat
        // code vector 0 so that no list entry names a missing row.
        for (int32_t k = 0; k < nCand; ++k) index[k] = k < f.height ? k : 0;
    }
    for (int32_t k = 0; k < nCand; ++k) sign[k] = f.signFlags[index[k]] != 0 ? 1 : 0;
}

bool InBook(const VQCodeBookFields& f, int32_t index) { return index >= 0 && index < f.height; }

// One division's candidate lists of books 0 and 1, `count` entries each.
struct DivisionCandidates {
    const int32_t* index0;
    const int32_t* index1;
    const int32_t* sign0;
    const int32_t* sign1;
    int32_t count;
};

struct PairChoice {
    int32_t i = 0;
    int32_t j = 0;
};

// Every pair of listed candidates (book 0 outer, book 1 inner), distance to the mean of the two
// signed code vectors; the first strictly smallest below 1e38 wins, else the first pair.
PairChoice NearestCandidatePair(const VQCodeBookFields (&books)[2], const DivisionCandidates& cand,
                                const float* x, const float* w, int32_t n, float nBooks) {
    float best = kVQNoDistance;
    PairChoice choice;
    for (int32_t i = 0; i < cand.count; ++i) {
        if (!InBook(books[0], cand.index0[i])) continue;
        const float* const c0 = books[0].rows[cand.index0[i]];
        const float s0 = VQSignOf(cand.sign0[i]);
        for (int32_t j = 0; j < cand.count; ++j) {
            if (!InBook(books[1], cand.index1[j])) continue;
            const float dist = VQDistanceToMean(x, w, c0, s0, books[1].rows[cand.index1[j]],
                                                VQSignOf(cand.sign1[j]), nBooks, n);
            if (dist < best) {
                best = dist;
                choice = {i, j};
            }
        }
    }
    return choice;
}

}  // namespace

ZelStatus zelsVQPreliminarySelect_32f(const float* pSrc, const float* pWeights, int32_t nDiv,
                                      const int32_t* pLengths, int32_t* pIndx, int32_t* pSign,
                                      int32_t nCand, const int32_t* pPolarity,
                                      VQCodeBook* pCodeBook) {
    if (pSrc == nullptr || pWeights == nullptr || pLengths == nullptr || pIndx == nullptr ||
        pSign == nullptr || pCodeBook == nullptr || pPolarity == nullptr) {
        return StatusNullPointer;
    }
    if (nDiv < 1 || nCand < 1) return StatusOk;
    const VQCodeBookFields f = LoadFields(pCodeBook);
    for (int32_t d = 0; d < nDiv; ++d) {
        const int32_t n = VQDivisionLength(pLengths, d);
        VQSignedDistances(f, pSrc, pWeights, VQComparedLength(n, &f, 1), pPolarity[d] == 1,
                          VQTie::kNegated, 1.0f);
        const int64_t at = int64_t{d} * nCand;
        SelectDivisionCandidates(f, nCand, pIndx + at, pSign + at);
        pSrc += n;
        pWeights += n;
    }
    return StatusOk;
}

ZelStatus zelsVQMainSelect_32f(const float* pSrc, const float* pWeights, const int32_t* pLengths,
                               int32_t nDiv, int32_t nCand, const int32_t** ppIndexCand,
                               const int32_t** ppSignCand, int32_t** ppIndx, int32_t** ppSign,
                               VQCodeBook** ppCodeBooks, int32_t nCodeBooks) {
    if (pSrc == nullptr || pWeights == nullptr || pLengths == nullptr || ppIndexCand == nullptr ||
        ppSignCand == nullptr || ppIndx == nullptr || ppSign == nullptr || ppCodeBooks == nullptr) {
        return StatusNullPointer;
    }
    if (nDiv < 1 || nCand < 1 || nCodeBooks < 2) return StatusOk;
    const VQCodeBookFields books[2] = {LoadFields(ppCodeBooks[0]), LoadFields(ppCodeBooks[1])};
    const float nBooks = static_cast<float>(nCodeBooks);
    for (int32_t d = 0; d < nDiv; ++d) {
        const int32_t n = VQDivisionLength(pLengths, d);
        const int64_t at = int64_t{d} * nCand;
        const DivisionCandidates cand = {ppIndexCand[0] + at, ppIndexCand[1] + at,
                                         ppSignCand[0] + at, ppSignCand[1] + at, nCand};
        const PairChoice c = NearestCandidatePair(books, cand, pSrc, pWeights,
                                                  VQComparedLength(n, books, 2), nBooks);
        ppIndx[0][d] = cand.index0[c.i];
        ppIndx[1][d] = cand.index1[c.j];
        ppSign[0][d] = cand.sign0[c.i];
        ppSign[1][d] = cand.sign1[c.j];
        pSrc += n;
        pWeights += n;
    }
    return StatusOk;
}

}  // namespace zel
