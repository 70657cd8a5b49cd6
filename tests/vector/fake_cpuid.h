// A processor-identification source with chosen leaf-0 and leaf-2 answers, for the cache-size
// detection and the large-block paths of the memory kernels.
#ifndef ZELAC_TESTS_VECTOR_FAKE_CPUID_H
#define ZELAC_TESTS_VECTOR_FAKE_CPUID_H

#include <cstring>

#include "vector/cache_size.h"

namespace zeltest {

// Leaf-0 registers naming a vendor (12 characters: EBX, EDX, ECX).
inline zel::CpuidRegs VendorLeaf0(const char* vendor) {
    zel::CpuidRegs r{0x16, 0, 0, 0};
    std::memcpy(&r.ebx, vendor, 4);
    std::memcpy(&r.edx, vendor + 4, 4);
    std::memcpy(&r.ecx, vendor + 8, 4);
    return r;
}

struct FakeCpu {
    zel::CpuidRegs leaf0{};
    zel::CpuidRegs leaf2{};
    int leaf0Queries = 0;
    int leaf2Queries = 0;
};

inline FakeCpu& ActiveFakeCpu() {
    static FakeCpu cpu;
    return cpu;
}

inline zel::CpuidRegs FakeCpuid(uint32_t leaf) {
    FakeCpu& cpu = ActiveFakeCpu();
    if (leaf == 0) return ++cpu.leaf0Queries, cpu.leaf0;
    if (leaf == 2) return ++cpu.leaf2Queries, cpu.leaf2;
    return zel::CpuidRegs{};
}

// Installs the answers for FakeCpuid and clears the query counters.
inline void SetFakeCpu(const zel::CpuidRegs& leaf0, const zel::CpuidRegs& leaf2) {
    ActiveFakeCpu() = FakeCpu{leaf0, leaf2, 0, 0};
}

}  // namespace zeltest

#endif  // ZELAC_TESTS_VECTOR_FAKE_CPUID_H
