// Both search stages in one call: per book the nearest candidates into the codebook's scratch
// arrays, then the pair of book 0 and book 1 candidates nearest to the division, its distance
// taken from the candidates' own distances by the parallelogram identity
//   2|a - x|^2 + 2|b - x|^2 - |a - b|^2 = 4 |x - (a + b) / 2|^2,
// so the pair loop reads only the two code vectors and the weights.
//
// The candidates stay in scratch C (distances), D (indices) and, in candidate order, the second
// half of scratch B (sign flags). nCand below 1 or nCodeBooks below 2 write nothing.
#include <algorithm>

#include "frame/export_impls.h"
#include "vlc/vq_candidates.h"
#include "vlc/vq_codebook.h"
#include "vlc/vq_distance.h"

namespace zel {
namespace {

// Scratch C, D and the candidate sign flags of one book for the current division; returns the
// number of candidates the pair search tries. The padding of a short list is not among them:
// its sentinel distance is not the code vector's, and the identity would turn it into a
// distance the pair never had.
int32_t PrepareCandidates(const VQCodeBookFields& f, int32_t nCand) {
    int32_t tried = f.height;
    if (f.height > nCand) {
        tried = VQKeepNearest(f.distances, f.height, nCand, f.candDistances, f.candIndices);
    } else {
        for (int32_t k = 0; k < f.height; ++k) {
            f.candDistances[k] = f.distances[k];
            f.candIndices[k] = k;
        }
    }
    const int32_t listed = std::min(nCand, f.height);
    int32_t* const candSigns = CandSignFlags(f);
    for (int32_t k = 0; k < listed; ++k) candSigns[k] = f.signFlags[f.candIndices[k]];
    return tried;
}

struct PairChoice {
    int32_t i = 0;
    int32_t j = 0;
};

PairChoice NearestPair(const VQCodeBookFields& b0, int32_t count0, const VQCodeBookFields& b1,
                       int32_t count1, const float* w, int32_t n) {
    const int32_t* const signs0 = CandSignFlags(b0);
    const int32_t* const signs1 = CandSignFlags(b1);
    float best = kVQNoDistance;
    PairChoice choice;
    for (int32_t i = 0; i < count0; ++i) {
        const float* const c0 = b0.rows[b0.candIndices[i]];
        const float s0 = VQSignOf(signs0[i]);
        for (int32_t j = 0; j < count1; ++j) {
            const float pair = VQPairDifference(w, c0, s0, b1.rows[b1.candIndices[j]],
                                                VQSignOf(signs1[j]), n);
            const float dist = 0.25f * ((b0.candDistances[i] + b1.candDistances[j]) - pair);
            if (dist < best) {
                best = dist;
                choice = {i, j};
            }
        }
    }
    return choice;
}

}  // namespace

ZelStatus zelsVQIndexSelect_32f(const float* pSrc, const float* pWeights, int32_t nDiv,
                                const int32_t* pLengths, int32_t nCand, const int32_t** ppPolarity,
                                int32_t** ppIndx, int32_t** ppSign, VQCodeBook** ppCodeBooks,
                                int32_t nCodeBooks) {
    if (pSrc == nullptr || pWeights == nullptr || pLengths == nullptr || ppIndx == nullptr ||
        ppSign == nullptr || ppCodeBooks == nullptr || ppPolarity == nullptr) {
        return StatusNullPointer;
    }
    if (nDiv < 1 || nCand < 1 || nCodeBooks < 2) return StatusOk;
    const VQCodeBookFields b0 = LoadFields(ppCodeBooks[0]);
    const VQCodeBookFields b1 = LoadFields(ppCodeBooks[1]);
    const VQCodeBookFields pair[2] = {b0, b1};
    for (int32_t d = 0; d < nDiv; ++d) {
        const int32_t n = VQDivisionLength(pLengths, d);
        const int32_t compared = VQComparedLength(n, pair, 2);
        int32_t counts[2] = {0, 0};
        for (int32_t b = 0; b < nCodeBooks; ++b) {
            const VQCodeBookFields f = b < 2 ? pair[b] : LoadFields(ppCodeBooks[b]);
            VQSignedDistances(f, pSrc, pWeights, VQComparedLength(compared, &f, 1),
                              ppPolarity[b][d] == 1, VQTie::kAsIs, 2.0f);
            const int32_t count = PrepareCandidates(f, nCand);
            if (b < 2) counts[b] = count;
        }
        const PairChoice c = NearestPair(b0, counts[0], b1, counts[1], pWeights, compared);
        ppIndx[0][d] = b0.candIndices[c.i];
        ppIndx[1][d] = b1.candIndices[c.j];
        ppSign[0][d] = CandSignFlags(b0)[c.i];
        ppSign[1][d] = CandSignFlags(b1)[c.j];
        pSrc += n;
        pWeights += n;
    }
    return StatusOk;
}

}  // namespace zel
