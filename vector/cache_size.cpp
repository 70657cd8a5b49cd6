/*
 * Turns two processor identification answers into one cache size in bytes. The leaf-0 answer gates
 * the work by vendor; the leaf-2 registers are then unpacked into descriptor bytes and looked up
 * in a table ordered by size. The queries come in through a function pointer, so the decoding runs
 * equally on supplied register values.
 */
#include "vector/cache_size.h"

#include <cpuid.h>

#include <cstring>

namespace zel {

// Descriptor byte, size byte; grouped by size, largest first, so the first match is the largest.
const uint8_t CacheDescriptorTable[87] = {
    0xEC, 0xC3,                                                  // 24 MiB
    0xEB, 0x93,                                                  // 18 MiB
    0x4D, 0x16,                                                  // 16 MiB
    0xEA, 0x34, 0x4C, 0x34,                                      // 12 MiB
    0xE4, 0x15, 0xDE, 0x15, 0x4B, 0x15, 0x47, 0x15,              // 8 MiB
    0x4E, 0x33, 0x4A, 0x33,                                      // 6 MiB
    0xE3, 0x14, 0xDD, 0x14, 0xD8, 0x14, 0x49, 0x14, 0x29, 0x14,  // 4 MiB
    0x46, 0x14,                                                  //
    0x48, 0x32,                                                  // 3 MiB
    0xE2, 0x13, 0xDC, 0x13, 0xD7, 0x13, 0xD2, 0x13, 0x25, 0x13,  // 2 MiB
    0x7D, 0x13, 0x85, 0x13, 0x45, 0x13,                          //
    0xD6, 0x12, 0xD1, 0x12, 0x23, 0x12, 0x87, 0x12, 0x7C, 0x12,  // 1 MiB
    0x78, 0x12, 0x84, 0x12, 0x44, 0x12,                          //
    0xD0, 0x11, 0x22, 0x11, 0x7B, 0x11, 0x80, 0x11, 0x86, 0x11,  // 512 KiB
    0x3E, 0x11, 0x7F, 0x11, 0x83, 0x11, 0x43, 0x11,              //
    0x00,
};

namespace {

// The maker whose leaf-2 descriptor encoding the table follows.
constexpr char kDescriptorVendor[] = "GenuineIntel";

// The vendor text lies in ebx, edx, ecx, in that order, with no terminator, hence the fixed
// 12-byte compare.
bool VendorMatches(const CpuidRegs& leaf0) {
    char vendor[12];
    std::memcpy(vendor, &leaf0.ebx, 4);
    std::memcpy(vendor + 4, &leaf0.edx, 4);
    std::memcpy(vendor + 8, &leaf0.ecx, 4);
    return std::memcmp(vendor, kDescriptorVendor, 12) == 0;
}

int64_t DecodeSizeByte(uint8_t sizeByte) {
    // 0xC3 gives 12 << 21, which is 24 MiB. Widening first matters, since the shift can reach 33.
    return int64_t(sizeByte >> 4) << ((sizeByte & 0xF) + 18);
}

}  // namespace

CpuidRegs QueryCpuid(uint32_t leaf) {
    CpuidRegs r{};
    __cpuid_count(leaf, 0, r.eax, r.ebx, r.ecx, r.edx);
    return r;
}

int64_t CacheSizeFromCpuid(const CpuidRegs& leaf0, const CpuidRegs& leaf2) {
    if (!VendorMatches(leaf0) || (leaf2.eax & 0xFF) != 1) return 0;
    // Three bytes from eax, whose low byte is the query count, plus four from each other register.
    uint8_t descriptors[15];
    int count = 0;
    const uint32_t regs[4] = {leaf2.eax & 0xFFFFFF00u, leaf2.ebx, leaf2.ecx, leaf2.edx};
    for (int r = 0; r < 4; ++r) {
        if (regs[r] & 0x80000000u) continue;  // this register carries no descriptors
        for (int b = (r == 0 ? 1 : 0); b < 4; ++b) descriptors[count++] = uint8_t(regs[r] >> (8 * b));
    }
    // The table is the outer loop, so its order decides, not the register order. Zero descriptors
    // match nothing because the scan stops at the terminator.
    for (int i = 0; CacheDescriptorTable[i] != 0; i += 2) {
        for (int d = 0; d < count; ++d) {
            if (descriptors[d] == CacheDescriptorTable[i]) return DecodeSizeByte(CacheDescriptorTable[i + 1]);
        }
    }
    // The copy kernels stream only for a size above 0, so this selects their ordinary stores.
    return 0;
}

int64_t DetectCacheSize(CpuidQuery cpuid) {
    const CpuidRegs leaf0 = cpuid(0);
    if (!VendorMatches(leaf0)) return 0;
    return CacheSizeFromCpuid(leaf0, cpuid(2));
}

}  // namespace zel
