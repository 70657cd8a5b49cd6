// The work buffer of one transform call: the caller's buffer moved up to its first 64-byte
// boundary, or, given none, a block of exactly the record's work bytes allocated for the call
// with AllocBytes and released with FreeBlock when the object goes out of scope (on every path).
#ifndef ZELAC_TRANSFORM_WORK_BUFFER_H
#define ZELAC_TRANSFORM_WORK_BUFFER_H

#include <cstdint>

#include "frame/alloc.h"
#include "frame/record.h"

namespace zel {

// Whether a call takes a buffer when the record's work bytes are 0 or below.
enum class WorkBufferRule {
    kWhenSized,  // no: bytes() is null and nothing is allocated
    kAlways,     // yes: the caller's, or an allocation (which fails below 1 byte)
};

class CallWorkBuffer {
public:
    CallWorkBuffer(int32_t workBytes, uint8_t* callerBuffer, WorkBufferRule rule) {
        if (rule == WorkBufferRule::kWhenSized && workBytes <= 0) return;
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

#endif  // ZELAC_TRANSFORM_WORK_BUFFER_H
