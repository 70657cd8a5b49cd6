// The work buffer of one transform call of the real FFT and the DCT: the caller's buffer moved to
// its first 64-byte boundary, or, given none, a block of exactly the record's work bytes
// allocated for the call and released when the object goes out of scope.
#ifndef ZELAC_TRANSFORM_REAL_FFT_WORK_BUFFER_H
#define ZELAC_TRANSFORM_REAL_FFT_WORK_BUFFER_H

#include <cstdint>

#include "frame/alloc.h"
#include "frame/record.h"

namespace zel {

class CallWorkBuffer {
public:
    // workBytes 0 or below: no buffer (bytes() is null and nothing is allocated).
    CallWorkBuffer(int32_t workBytes, uint8_t* callerBuffer) {
        if (workBytes <= 0) return;
        if (callerBuffer != nullptr) {
            work_ = AlignUp64(callerBuffer);
            return;
        }
        owned_ = static_cast<uint8_t*>(AllocBytes(workBytes));
        work_ = owned_;
        failed_ = owned_ == nullptr;
    }
    ~CallWorkBuffer() {
        if (owned_ != nullptr) FreeBlock(owned_);
    }
    CallWorkBuffer(const CallWorkBuffer&) = delete;
    CallWorkBuffer& operator=(const CallWorkBuffer&) = delete;

    // True when the call had to allocate and could not.
    bool failed() const { return failed_; }
    uint8_t* bytes() const { return work_; }
    float* floats() const { return reinterpret_cast<float*>(work_); }

private:
    uint8_t* work_ = nullptr;
    uint8_t* owned_ = nullptr;
    bool failed_ = false;
};

}  // namespace zel

#endif  // ZELAC_TRANSFORM_REAL_FFT_WORK_BUFFER_H
