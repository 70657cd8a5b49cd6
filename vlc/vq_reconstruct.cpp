// Reconstruction: the mean of the chosen signed code vectors of every book, division by division.
//
// Sign arrays hold multipliers, applied as floats. An index outside its codebook contributes
// zeros, and elements of a division beyond a code vector's length are zero; nCodeBooks below 1
// writes nothing.
#include <algorithm>

#include "frame/export_impls.h"
#include "vector/float_vector.h"
#include "vlc/vq_candidates.h"
#include "vlc/vq_codebook.h"

namespace zel {
namespace {

// The first `count` elements of the chosen code vector, or none when the index is outside.
const float* ChosenRow(const VQCodeBookFields& f, int32_t index, int32_t n, int32_t* count) {
    if (index < 0 || index >= f.height) {
        *count = 0;
        return nullptr;
    }
    *count = std::min(n, f.length);
    return f.rows[index];
}

void SumDivision(const int32_t** ppIndx, const int32_t** ppSign, VQCodeBook** ppCodeBooks,
                 int32_t nCodeBooks, int32_t d, int32_t n, float* out) {
    for (int32_t b = 0; b < nCodeBooks; ++b) {
        int32_t count = 0;
        const float* const row = ChosenRow(LoadFields(ppCodeBooks[b]), ppIndx[b][d], n, &count);
        const float sign = static_cast<float>(ppSign[b][d]);
        if (b == 0) {
            for (int32_t k = 0; k < count; ++k) out[k] = sign * row[k];
            std::fill(out + count, out + n, 0.0f);
        } else {
            for (int32_t k = 0; k < count; ++k) out[k] += sign * row[k];
        }
    }
}

}  // namespace

ZelStatus zelsVQReconstruction_32f(const int32_t** ppIndx, const int32_t** ppSign,
                                   const int32_t* pLengths, int32_t nDiv, int32_t nCodeBooks,
                                   float* pDst, VQCodeBook** ppCodeBooks) {
    if (ppIndx == nullptr || ppSign == nullptr || pLengths == nullptr || pDst == nullptr ||
        ppCodeBooks == nullptr) {
        return StatusNullPointer;
    }
    if (nCodeBooks < 1) return StatusOk;
    const float scale = 1.0f / static_cast<float>(nCodeBooks);
    float* out = pDst;
    for (int32_t d = 0; d < nDiv; ++d) {
        const int32_t n = VQDivisionLength(pLengths, d);
        SumDivision(ppIndx, ppSign, ppCodeBooks, nCodeBooks, d, n, out);
        // Scaled per division rather than once over the whole vector: the same products, and no
        // total length that could outgrow an int32. Its status is not passed on.
        if (n > 0) ScaleFloatVector(scale, out, n);
        out += n;
    }
    return StatusOk;
}

}  // namespace zel
