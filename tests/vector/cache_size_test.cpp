/*
 * Tests how a cache size is worked out from CPUID register values, using made-up registers instead
 * of the real processor. One list of descriptor bytes and sizes drives two tests: a comparison
 * with the library's own table, and a run of each byte through each register position.
 * Hand-written register sets then cover combinations and refusals, and a fake CPUID that counts
 * its queries checks the detection call itself.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tests/vector/fake_cpuid.h"
#include "vector/cache_size.h"

namespace {

using zel::CacheSizeFromCpuid;
using zel::CpuidRegs;
using zeltest::VendorLeaf0;

constexpr int64_t KiB = 1024;
constexpr int64_t MiB = 1024 * KiB;

const CpuidRegs kIntel = VendorLeaf0("GenuineIntel");
const CpuidRegs kAmd = VendorLeaf0("AuthenticAMD");

// The cache sizes and descriptor bytes the detection must know, largest size first.
struct SizeGroup {
    int64_t bytes;
    std::vector<uint8_t> descriptors;
};
// The order inside a group matters as much as the order of the groups, because the table test
// walks both with one running index.
const std::vector<SizeGroup> kKnownDescriptors = {
    {24 * MiB, {0xEC}},
    {18 * MiB, {0xEB}},
    {16 * MiB, {0x4D}},
    {12 * MiB, {0xEA, 0x4C}},
    {8 * MiB, {0xE4, 0xDE, 0x4B, 0x47}},
    {6 * MiB, {0x4E, 0x4A}},
    {4 * MiB, {0xE3, 0xDD, 0xD8, 0x49, 0x29, 0x46}},
    {3 * MiB, {0x48}},
    {2 * MiB, {0xE2, 0xDC, 0xD7, 0xD2, 0x25, 0x7D, 0x85, 0x45}},
    {1 * MiB, {0xD6, 0xD1, 0x23, 0x87, 0x7C, 0x78, 0x84, 0x44}},
    {512 * KiB, {0xD0, 0x22, 0x7B, 0x80, 0x86, 0x3E, 0x7F, 0x83, 0x43}},
};

// Leaf-2 answer with one descriptor byte at position pos (0..14: EAX bytes 1-3, then EBX, ECX,
// EDX bytes 0-3) and one query needed.
CpuidRegs Leaf2With(uint8_t descriptor, int pos) {
    // The low byte of EAX holds the query count, here 1, which leaves EAX three descriptor
    // positions. Position 9 gives register 1 + 6 / 4 = 2, which is ECX, and byte 6 % 4 = 2.
    uint32_t regs[4] = {1, 0, 0, 0};
    const int reg = pos < 3 ? 0 : 1 + (pos - 3) / 4;
    const int byte = pos < 3 ? pos + 1 : (pos - 3) % 4;
    regs[reg] |= uint32_t(descriptor) << (8 * byte);
    return {regs[0], regs[1], regs[2], regs[3]};
}

TEST(CacheSize, TableHoldsTheKnownDescriptorsLargestFirst) {
    const uint8_t* t = zel::CacheDescriptorTable;
    // The table is 43 pairs of descriptor and size byte, 86 bytes in all, followed by a zero.
    EXPECT_EQ(t[86], 0);
    size_t entry = 0;
    for (const SizeGroup& g : kKnownDescriptors) {
        for (uint8_t d : g.descriptors) {
            ASSERT_LT(entry, 43u);
            EXPECT_EQ(t[2 * entry], d) << "entry " << entry;
            const uint8_t sizeByte = t[2 * entry + 1];
            // The high four bits of the size byte are a multiplier and the low four a shift, less
            // 18. A byte of 0x62 would mean 6 << 20, or 6 MiB.
            EXPECT_EQ(int64_t(sizeByte >> 4) << ((sizeByte & 15) + 18), g.bytes) << "entry " << entry;
            ++entry;
        }
    }
    EXPECT_EQ(entry, 43u);
}

TEST(CacheSize, EveryKnownDescriptorAtEveryPositionGivesItsSize) {
    for (const SizeGroup& g : kKnownDescriptors) {
        for (uint8_t d : g.descriptors) {
            for (int pos = 0; pos < 15; ++pos) {
                // In a register's top byte, a descriptor of 0x80 or more sets bit 31, which marks
                // the register as carrying no descriptors.
                const bool topByte = pos == 2 || (pos >= 3 && (pos - 3) % 4 == 3);
                // At position 2, for example, 0xEC gives 0 while 0x4D still gives 16 MiB.
                const int64_t expected = topByte && d >= 0x80 ? 0 : g.bytes;
                EXPECT_EQ(CacheSizeFromCpuid(kIntel, Leaf2With(d, pos)), expected)
                    << std::hex << "descriptor 0x" << int(d) << " at byte " << std::dec << pos;
            }
        }
    }
}

TEST(CacheSize, InjectedRegisterCases) {
    struct Case {
        const char* what;
        CpuidRegs leaf0, leaf2;
        int64_t expected;
    };
    // Bit 31 of EAX discards its descriptors but not its query count, so the 0x43 in EDX is still
    // found. A count other than 1 gives 0 even when a known descriptor is present.
    const Case cases[] = {
        {"older two-core part: 0x4E among unknown bytes", kIntel,
         {0x05B0B101, 0x005657F0, 0x00000000, 0x2CB4304E}, 6 * MiB},
        {"largest listed size wins whatever the order", kIntel, {0x00430001, 0, 0, 0x00EC0049}, 24 * MiB},
        {"largest wins, reversed", kIntel, {0x00EC0001, 0, 0, 0x00000043}, 24 * MiB},
        {"EAX with bit 31 set is disregarded", kIntel, {0x80EC0001, 0, 0, 0x00000043}, 512 * KiB},
        {"EBX with bit 31 set is disregarded", kIntel, {0x00000001, 0x804D0000, 0x00000049, 0}, 4 * MiB},
        {"all registers disregarded", kIntel, {0x80EC0001, 0x80EC0000, 0x80EC0000, 0x80EC0000}, 0},
        {"EDX byte 3 counts when bit 31 is clear", kIntel, {0x00000001, 0, 0, 0x4D000000}, 16 * MiB},
        {"only unknown descriptors", kIntel, {0x2C0B0101, 0xF0B5FF00, 0x76036300, 0x0000007A}, 0},
        {"nothing reported", kIntel, {0x00000001, 0, 0, 0}, 0},
        {"two leaf-2 queries needed", kIntel, {0x00EC0002, 0, 0, 0}, 0},
        {"leaf-2 query count 0", kIntel, {0x00EC0000, 0, 0, 0}, 0},
        {"another maker", kAmd, {0x00EC0001, 0, 0, 0x4D}, 0},
        {"vendor string off by one letter", VendorLeaf0("GenuineIntek"), {0x00EC0001, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CacheSizeFromCpuid(c.leaf0, c.leaf2), c.expected) << c.what;
}

TEST(CacheSize, DetectionQueriesLeafTwoOnlyForTheDescriptorVendor) {
    // Leaf 2 offers a descriptor worth 24 MiB, so the result 0 comes from the vendor and not from
    // a lack of data.
    zeltest::SetFakeCpu(kAmd, {0x00EC0001, 0, 0, 0});
    EXPECT_EQ(zel::DetectCacheSize(zeltest::FakeCpuid), 0);
    EXPECT_EQ(zeltest::ActiveFakeCpu().leaf0Queries, 1);
    EXPECT_EQ(zeltest::ActiveFakeCpu().leaf2Queries, 0);

    zeltest::SetFakeCpu(kIntel, {0x00EC0001, 0, 0, 0});
    EXPECT_EQ(zel::DetectCacheSize(zeltest::FakeCpuid), 24 * MiB);
    EXPECT_EQ(zeltest::ActiveFakeCpu().leaf2Queries, 1);
}

}  // namespace
