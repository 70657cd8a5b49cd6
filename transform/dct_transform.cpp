// DCT transforms: checks, fixed kernels, work buffer and path dispatch.
#include "frame/record.h"
#include "transform/dct.h"
#include "transform/dct_kernels.h"
#include "transform/dct_paths.h"
#include "transform/dct_record.h"
#include "transform/work_buffer.h"

namespace zel {
namespace {

// Runs a DCT in either direction through one shared routine. Each direction is a constant set of
// its record tag, fixed kernels and three path functions; DctForward and DctInverse pass theirs to
// Transform, which checks the arguments, takes the fixed kernel or obtains a work buffer, and
// dispatches on the flags the build stored.
struct DctDirection {
    uint32_t tag;
    const InterleavedFftKernel* kernels;
    void (*direct)(const DctSpec*, const float*, float*, float*);
    ZelStatus (*pow2)(const DctSpec*, const float*, float*, float*);
    ZelStatus (*bluestein)(const DctSpec*, const float*, float*, float*);
};

constexpr DctDirection kForward = {kTagDctForwardSpec, DctForwardKernelTable, DctForwardDirect,
                                   DctForwardPow2, DctForwardBluestein};
constexpr DctDirection kInverse = {kTagDctInverseSpec, DctInverseKernelTable, DctInverseDirect,
                                   DctInversePow2, DctInverseBluestein};

ZelStatus Transform(const DctDirection& dir, const float* src, float* dst, const DctSpec* spec,
                    uint8_t* buffer) {
    if (spec == nullptr || src == nullptr || dst == nullptr) return StatusNullPointer;
    // Must come before any other field is read: a record of the other direction holds different
    // tables, and an unfinished build has no tag.
    if (!TagIs(spec, dir.tag)) return StatusTagMismatch;
    // Fixed kernels are indexed by the length itself and need no work buffer, so they return
    // before one is set up.
    if (spec->fixedKernel == 1) {
        dir.kernels[spec->length](src, dst);
        return StatusOk;
    }
    // Stays in scope until the chosen path returns, because the path works in its memory.
    const CallWorkBuffer work(spec->workBytes, buffer, WorkBufferRule::kWhenSized);
    if (work.failed()) return StatusNoMemory;
    if (spec->powerOfTwo == 1) return dir.pow2(spec, src, dst, work.floats());
    if (spec->bluestein == 1) return dir.bluestein(spec, src, dst, work.floats());
    // Neither flag set means the direct path, which returns no status and so cannot report a
    // failure.
    dir.direct(spec, src, dst, work.floats());
    return StatusOk;
}

}  // namespace

ZelStatus DctForward(const float* pSrc, float* pDst, const DctForwardSpec* pSpec,
                     uint8_t* pBuffer) {
    return Transform(kForward, pSrc, pDst, pSpec, pBuffer);
}

ZelStatus DctInverse(const float* pSrc, float* pDst, const DctInverseSpec* pSpec,
                     uint8_t* pBuffer) {
    return Transform(kInverse, pSrc, pDst, pSpec, pBuffer);
}

}  // namespace zel
