// Identity tags of the library's records, record placement and tag checks.
#ifndef ZELAC_FRAME_RECORD_H
#define ZELAC_FRAME_RECORD_H

#include <cstdint>
#include <cstring>

namespace zel {

// Tag values, compared as whole 32-bit numbers. A tag lies in the record's first 32-bit field
// unless the record's own code says otherwise (VLCEncodeSpec, FIRBlockState_32f, FDPState_32f).
constexpr uint32_t kTagComplexFft16Spec = 1;
constexpr uint32_t kTagComplexFftSpec = 4;
constexpr uint32_t kTagSplitComplexFftSpec = 5;
constexpr uint32_t kTagRealFftSpec = 6;
constexpr uint32_t kTagDctForwardSpec = 21;
constexpr uint32_t kTagDctInverseSpec = 22;
constexpr uint32_t kTagMdctForwardSpec32f = 55;
constexpr uint32_t kTagMdctInverseSpec32f = 56;
constexpr uint32_t kTagMdctForwardSpec16s = 57;
constexpr uint32_t kTagFIRBlockState_32f = 58;
constexpr uint32_t kTagFDPState_32f = 59;
constexpr uint32_t kTagSbrAnalysisSpecRToC32fc = 0x434D4156;
constexpr uint32_t kTagSbrAnalysisSpecRToC32f = 0x434D4157;
constexpr uint32_t kTagSbrAnalysisSpecRToR32f = 0x434D4158;
constexpr uint32_t kTagSbrSynthesisSpecCToR32fc = 0x434D4159;
constexpr uint32_t kTagSbrSynthesisSpecCToR32f = 0x434D415A;
constexpr uint32_t kTagSbrSynthesisSpecRToR32f = 0x434D415B;
constexpr uint32_t kTagSbrDownSynthesisSpecCToR32fc = 0x434D415C;
constexpr uint32_t kTagSbrDownSynthesisSpecCToR32f = 0x434D415D;
constexpr uint32_t kTagSbrDownSynthesisSpecRToR32f = 0x434D415E;
constexpr uint32_t kTagVLCEncodeSpec = 0x434D415F;
constexpr uint32_t kTagVLCDecodeSpec = 0x434D4160;
constexpr uint32_t kTagVLCDecodeUTupleSpec = 0x434D4160;
constexpr uint32_t kTagSbrAnalysisStateHq32s = 0x434D4161;
constexpr uint32_t kTagSbrAnalysisStateLp32s = 0x434D4162;
constexpr uint32_t kTagSbrSynthesisStateHq32s = 0x434D4163;
constexpr uint32_t kTagSbrSynthesisStateLp32s = 0x434D4164;
constexpr uint32_t kTagSbrDownSynthesisStateHq32s = 0x434D4165;
constexpr uint32_t kTagSbrDownSynthesisStateLp32s = 0x434D4166;
constexpr uint32_t kTagSynthesisFilterState_PQMF_MP3_32f = 0x434D4167;
constexpr uint32_t kTagAnalysisFilterState_PQMF_MP3_32f = 0x434D4168;
constexpr uint32_t kTagSbrEncAnalysisState = 0x434D416A;
constexpr uint32_t kTagDtsSynthesisState = 0x434D416B;

// First 16- or 64-byte boundary at or after p (an aligned pointer stays where it is).
template <typename T>
inline T* AlignUp(T* p, uintptr_t boundary) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    return reinterpret_cast<T*>((a + boundary - 1) & ~(boundary - 1));
}
template <typename T>
inline T* AlignUp16(T* p) { return AlignUp(p, 16); }
template <typename T>
inline T* AlignUp64(T* p) { return AlignUp(p, 64); }

// Byte count v rounded up to a multiple of the power of two m.
constexpr int64_t RoundUp(int64_t v, int64_t m) { return (v + m - 1) & ~(m - 1); }

inline bool IsAligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15u) == 0; }

// The 32-bit field at byte offset `offset` of a record, read without alignment assumptions.
inline uint32_t TagAt(const void* record, size_t offset = 0) {
    uint32_t v;
    std::memcpy(&v, static_cast<const unsigned char*>(record) + offset, sizeof v);
    return v;
}
inline void SetTagAt(void* record, uint32_t tag, size_t offset = 0) {
    std::memcpy(static_cast<unsigned char*>(record) + offset, &tag, sizeof tag);
}
inline bool TagIs(const void* record, uint32_t tag, size_t offset = 0) {
    return TagAt(record, offset) == tag;
}

}  // namespace zel

#endif  // ZELAC_FRAME_RECORD_H
