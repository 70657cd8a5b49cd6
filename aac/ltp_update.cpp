// zelsLtpUpdate_AAC_32s: moves the prediction history on by one frame and folds the frame's
// windowed inverse transform into it; AacLtpInvFilterbank, the transform it uses.
#include "aac/filterbank_checks.h"
#include "aac/filterbank_core.h"
#include "aac/filterbank_tables.h"
#include "aac/filterbank_window.h"
#include "aac/ltp_filterbank.h"
#include "frame/export_impls.h"
#include "vector/int_vector.h"
#include "vector/memory_ops.h"

namespace zel {

void AacLtpInvFilterbank(const int32_t* x, int32_t* out, int32_t windowSequence, int32_t windowShape,
                         int32_t prevWindowShape, int32_t* scratch) {
    const bool isShort = windowSequence == kAacEightShort;
    const int32_t lines = isShort ? kAacShortHalf : kAacLongHalf;
    for (int32_t i = 0; i < lines; ++i) scratch[i] = x[i];
    AacImdctFixed(scratch, isShort ? AacDctIvShort() : AacDctIvLong());
    const AacWindowShape window = isShort ? AacShortBlockWindow(windowShape, prevWindowShape)
                                          : AacLongFrameWindow(windowSequence, windowShape, prevWindowShape);
    AacApplyWindow(scratch, out, window, AacWindowRule::ForwardPlain);
}

namespace {

// Work area: the lines being transformed, a cleared stretch, the windowed block, the scratch.
constexpr int32_t kWorkLines = 0;
constexpr int32_t kWorkCleared = 1024;
constexpr int32_t kWorkWindowed = 2048;
constexpr int32_t kWorkScratch = 4096;

// The frame that starts at history index 1024; its short blocks at frame offsets 448 + 128 w.
constexpr int32_t kFrameStart = kAacLongHalf;
constexpr int32_t kProvisionalStart = 2 * kAacLongHalf;
constexpr int32_t kFirstShortBlock = kFrameStart + 448;

void UpdateLong(const int32_t* pSpec, int32_t* pBuffer, int32_t sequence, int32_t shape, int32_t prevShape,
                int32_t* pWork) {
    ZeroVector32(pWork + kWorkCleared, kAacLongHalf);
    CopyVector32(pSpec, pWork + kWorkLines, kAacLongHalf);
    int32_t* windowed = pWork + kWorkWindowed;
    AacLtpInvFilterbank(pWork + kWorkLines, windowed, sequence, shape, prevShape, pWork + kWorkScratch);
    // The completed half saturates; the provisional half keeps the windowed values as they are.
    AddVector32Sfs(windowed, pBuffer + kFrameStart, kAacLongHalf, 0);
    CopyVector32(windowed + kAacLongHalf, pBuffer + kProvisionalStart, kAacLongHalf);
}

void UpdateShort(const int32_t* pSpec, int32_t* pBuffer, int32_t shape, int32_t prevShape, int32_t* pWork) {
    // After the move the provisional part holds a stale copy of the preceding overlap.
    ZeroVector32(pBuffer + kProvisionalStart, kAacLongHalf);
    ZeroVector32(pWork + kWorkCleared, kAacLongHalf);
    int32_t* windowed = pWork + kWorkWindowed;
    for (int32_t w = 0; w < 8; ++w) {
        CopyVector32(pSpec + kAacShortHalf * w, pWork + kWorkLines, kAacShortHalf);
        AacLtpInvFilterbank(pWork + kWorkLines, windowed, kAacEightShort, shape, w == 0 ? prevShape : shape,
                            pWork + kWorkScratch);
        AddVector32Sfs(windowed, pBuffer + kFirstShortBlock + kAacShortHalf * w, 2 * kAacShortHalf, 0);
    }
}

}  // namespace

ZelStatus zelsLtpUpdate_AAC_32s(const int32_t* pSpec, int32_t* pBuffer, int32_t windowSequence, int32_t windowShape,
                                int32_t prevWindowShape, int32_t* pWork) {
    if (pSpec == nullptr || pBuffer == nullptr || pWork == nullptr) return StatusNullPointer;
    const ZelStatus status = CheckAacWindow(windowSequence, windowShape, prevWindowShape);
    if (status != StatusOk) return status;
    MoveVector8(pBuffer + kAacLongHalf, pBuffer, 2 * kAacLongHalf * static_cast<int32_t>(sizeof(int32_t)));
    if (windowSequence == kAacEightShort) {
        UpdateShort(pSpec, pBuffer, windowShape, prevWindowShape, pWork);
    } else {
        UpdateLong(pSpec, pBuffer, windowSequence, windowShape, prevWindowShape, pWork);
    }
    return StatusOk;
}

}  // namespace zel
