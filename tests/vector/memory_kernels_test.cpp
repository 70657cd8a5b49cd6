/*
 * Checks the fill, copy and move kernels byte for byte against results built with plain loops or
 * the C library. Apart from the test on fenced pages, which compares just the copied range, a test
 * takes a snapshot of a guarded buffer, edits a copy of that image into the wanted result, runs
 * the kernel and compares the whole image, so a stray write outside the range fails too. Images
 * start at the front guard, hence the guard() term in their indices. Short sweeps cover offsets
 * and counts; the large-block tests feed chosen CPUID answers through the With variants and then
 * use the real processor.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "tests/vector/fake_cpuid.h"
#include "tests/vector/guard_bands.h"
#include "vector/memory_kernels.h"

namespace {

using zeltest::bands::FencedPages;
using zeltest::bands::GuardBandBuffer;

// A fill kernel under test and the byte it must leave at each offset of its range.
struct FillCase {
    const char* name;
    std::function<void(uint8_t* dst, int32_t n)> run;  // n counts bytes, or elements for Fill32
    // Turns the count given to run into bytes, so a count of 3 for Fill32 means 12 expected bytes.
    int elementBytes;
    // The argument is the offset from the first byte written, not from the start of the buffer, so
    // the pattern moves along with the destination.
    std::function<uint8_t(size_t i)> expected;
};

// Four different bytes, so a pattern that is rotated or byte-swapped cannot pass. In memory order
// they are 17, 5F, 3A, 8C.
const uint32_t kFill32Value = 0x8C3A5F17;

// The FillBytes values are wider than a byte on purpose: just the low eight bits may reach memory,
// so 0x1A5 must leave A5 and 0x1FF must leave FF.
std::vector<FillCase> FillCases() {
    return {
        {"ZeroBytes", [](uint8_t* d, int32_t n) { zel::ZeroBytes(d, n); }, 1, [](size_t) { return uint8_t(0); }},
        {"FillBytes", [](uint8_t* d, int32_t n) { zel::FillBytes(0x1A5, d, n); }, 1,
         [](size_t) { return uint8_t(0xA5); }},
        {"FillBytes 0x1FF", [](uint8_t* d, int32_t n) { zel::FillBytes(0x1FF, d, n); }, 1,
         [](size_t) { return uint8_t(0xFF); }},
        {"Fill32", [](uint8_t* d, int32_t n) { zel::Fill32(kFill32Value, d, n); }, 4,
         [](size_t i) { return uint8_t(kFill32Value >> (8 * (i % 4))); }},
    };
}

TEST(FillKernels, WriteExactlyTheirRangeAtEveryOffset) {
    // Sized for the widest case, Fill32 with 300 elements: offset 15 plus 1200 bytes ends at 1215,
    // inside the 1216 available.
    GuardBandBuffer buf(16 + 4 * 300);
    const std::vector<uint8_t> clean = buf.Snapshot();
    for (const FillCase& c : FillCases()) {
        for (int off = 0; off < 16; ++off) {
            for (int32_t n = 1; n <= 300; ++n) {
                std::vector<uint8_t> expected = clean;
                const size_t bytes = size_t(n) * size_t(c.elementBytes);
                for (size_t i = 0; i < bytes; ++i) expected[buf.guard() + size_t(off) + i] = c.expected(i);
                c.run(buf.data() + off, n);
                ASSERT_TRUE(buf.Equals(expected)) << c.name << " offset " << off << " count " << n;
                // Without this, bytes left by a longer or shifted earlier run could hide a missing
                // write, or be reported as a stray one.
                buf.Restore(clean);
            }
        }
    }
}

using CopyKernel = void* (*)(const void*, void*, int32_t);

struct CopyCase {
    const char* name;
    // Takes the source first and the destination second, the reverse of memcpy, so the arguments
    // look swapped next to the reference call in the tests.
    CopyKernel run;
};
const CopyCase kCopies[] = {{"CopyBytes", zel::CopyBytes}, {"CopyBytesAliasAware", zel::CopyBytesAliasAware}};

TEST(CopyKernels, MatchMemcpyForAllOffsetsAndCounts) {
    GuardBandBuffer src(16 + 300, 64, 7);
    GuardBandBuffer dst(16 + 300, 64, 8);
    const std::vector<uint8_t> srcImage = src.Snapshot(), clean = dst.Snapshot();
    for (const CopyCase& c : kCopies) {
        for (int so = 0; so < 16; ++so) {
            for (int dof = 0; dof < 16; ++dof) {
                // Starts at 0, where the expected image stays equal to the clean one and the
                // kernel must write nothing.
                for (int32_t n = 0; n <= 300; ++n) {
                    std::vector<uint8_t> expected = clean;
                    std::memcpy(&expected[dst.guard() + size_t(dof)], src.data() + so, size_t(n));
                    c.run(src.data() + so, dst.data() + dof, n);
                    ASSERT_TRUE(dst.Equals(expected)) << c.name << " src+" << so << " dst+" << dof << " n " << n;
                    dst.Restore(clean);
                }
            }
        }
        // One comparison after the whole sweep is enough, because the source is not restored in
        // between and a stray write would still be there.
        EXPECT_TRUE(src.Equals(srcImage)) << c.name << " wrote to its source";
    }
}

// Sources flush against an inaccessible page: a read before the first or past the last byte faults.
TEST(CopyKernels, ReadNothingOutsideTheSource) {
    FencedPages srcPages;
    GuardBandBuffer dst(16 + 300);
    zeltest::bands::FillRandom(srcPages.begin(), size_t(srcPages.end() - srcPages.begin()), 3);
    for (const CopyCase& c : kCopies) {
        for (int dof = 0; dof < 16; ++dof) {
            for (int32_t n = 0; n <= 300; ++n) {
                // Puts the last source byte directly before the fence. With n of 0 the pointer
                // equals end(), so even a single byte read there would fault.
                const uint8_t* tail = srcPages.end() - n;
                c.run(tail, dst.data() + dof, n);
                ASSERT_EQ(std::memcmp(dst.data() + dof, tail, size_t(n)), 0) << c.name;
                // The same count from the first byte of the pages, which catches a kernel that
                // rounds the source down to an aligned address and reads ahead of it.
                c.run(srcPages.begin(), dst.data() + dof, n);
                ASSERT_EQ(std::memcmp(dst.data() + dof, srcPages.begin(), size_t(n)), 0) << c.name;
            }
        }
    }
}

// Aligned buffers whose offsets within a 4 KiB page differ by d take both copy directions.
TEST(CopyKernels, AliasAwareGivesTheSameBytesInEitherDirection) {
    // Distances count modulo 4096, so negative entries wrap: -3936 is the same distance as 160,
    // and -4080 the same as 16.
    const int distances[] = {0, 16, 160, 176, -16, -3936, -3952, 4000, -4080};
    const int32_t counts[] = {64, 65, 127, 128, 200, 255, 1000, 4097, 20000};
    // The largest reach is 4096 + 4080 + 20000 = 28176 bytes, within the 32288 allocated.
    GuardBandBuffer src(3 * 4096 + 20000, 64, 11);
    GuardBandBuffer dst(3 * 4096 + 20000, 64, 12);
    const std::vector<uint8_t> clean = dst.Snapshot();
    for (int dist : distances) {
        // src offset - dst offset within the page equals dist.
        const size_t srcOff = dist >= 0 ? 4096 + size_t(dist) : 4096;
        // A negative distance moves the destination up instead of the source down, which keeps
        // both offsets at 4096 or more. For -16 the source is at 4096 and the destination at 4112.
        const size_t dstOff = dist >= 0 ? 4096 : 4096 + size_t(-dist);
        for (int32_t n : counts) {
            std::vector<uint8_t> expected = clean;
            std::memcpy(&expected[dst.guard() + dstOff], src.data() + srcOff, size_t(n));
            zel::CopyBytesAliasAware(src.data() + srcOff, dst.data() + dstOff, n);
            ASSERT_TRUE(dst.Equals(expected)) << "distance " << dist << " n " << n;
            dst.Restore(clean);
        }
    }
}

TEST(MoveBytes, OverlappingRangesReceiveTheOriginalSource) {
    // Leaves room for a shift of 80 either way: the lowest destination is offset 0, and the
    // highest end is 80 + 15 + 80 + 300 = 475 of 476 bytes.
    GuardBandBuffer buf(16 + 80 + 300 + 80);
    const std::vector<uint8_t> clean = buf.Snapshot();
    for (int base = 0; base < 16; ++base) {
        uint8_t* src = buf.data() + 80 + base;
        // Negative shifts move down and positive ones up. The ranges overlap when n exceeds the
        // size of the shift, are disjoint otherwise, and coincide at 0.
        for (int k = -80; k <= 80; ++k) {
            for (int32_t n = 0; n <= 300; ++n) {
                std::vector<uint8_t> expected = clean;
                const size_t s = buf.guard() + 80 + size_t(base);
                // Moves within the image itself, so the expected result also includes the source
                // bytes that the destination overwrites.
                std::memmove(&expected[s + size_t(k)], &expected[s], size_t(n));
                zel::MoveBytes(src, src + k, n);
                ASSERT_TRUE(buf.Equals(expected)) << "base " << base << " shift " << k << " n " << n;
                buf.Restore(clean);
            }
        }
    }
}

TEST(MoveBytes, MatchesMemmoveOnLongAlignedAndUnalignedRanges) {
    const int shifts[] = {-4096, -1000, -64, -33, -16, -1, 1, 16, 17, 64, 1000, 4096};
    GuardBandBuffer buf(3 * 4096 + 40000);
    const std::vector<uint8_t> clean = buf.Snapshot();
    for (int base : {0, 4, 7, 12}) {
        for (int k : shifts) {
            // Against a shift of 4096, 1000 bytes do not overlap, 4099 overlap by just 3, and
            // 35904 overlap almost entirely.
            for (int32_t n : {1000, 4099, 40000 - 4096}) {
                std::vector<uint8_t> expected = clean;
                const size_t s = buf.guard() + 4096 + size_t(base);
                std::memmove(&expected[s + size_t(k)], &expected[s], size_t(n));
                zel::MoveBytes(buf.data() + 4096 + base, buf.data() + 4096 + base + k, n);
                ASSERT_TRUE(buf.Equals(expected)) << "base " << base << " shift " << k << " n " << n;
                buf.Restore(clean);
            }
        }
    }
}

// Processors as the large-block paths may see them.
struct CpuCase {
    const char* what;
    // Register values that SetFakeCpu installs as the answers FakeCpuid gives.
    zel::CpuidRegs leaf0, leaf2;
};
// The first and last rows share their leaf 2 registers and differ in the maker alone, so detection
// has to look at both leaves to tell them apart.
const CpuCase kCpus[] = {
    {"512 KiB cache", zeltest::VendorLeaf0("GenuineIntel"), {0x00000001, 0, 0, 0x00000043}},
    {"24 MiB cache", zeltest::VendorLeaf0("GenuineIntel"), {0x00EC0001, 0, 0, 0}},
    {"no known descriptor", zeltest::VendorLeaf0("GenuineIntel"), {0x00000001, 0, 0, 0}},
    {"another maker", zeltest::VendorLeaf0("AuthenticAMD"), {0x00000001, 0, 0, 0x00000043}},
};

TEST(LargeBlocks, FillsGiveTheSameBytesWhateverTheDetection) {
    // Lies between the two cache sizes in kCpus, above 512 KiB (524288) and below 24 MiB, so the
    // result is checked on both sides of a size comparison.
    const int32_t nBytes = 600000 + 13;  // above the fill threshold and the 512 KiB cache
    const int32_t nWords = 300001;       // above the Fill32 threshold
    GuardBandBuffer buf(16 + 4 * size_t(nWords));
    const std::vector<uint8_t> clean = buf.Snapshot();
    for (const CpuCase& cpu : kCpus) {
        for (int off : {0, 1, 2, 3, 8}) {
            zeltest::SetFakeCpu(cpu.leaf0, cpu.leaf2);
            std::vector<uint8_t> expected = clean;
            std::memset(&expected[buf.guard() + size_t(off)], 0x5C, size_t(nBytes));
            zel::detail::FillBytesWith(0x5C, buf.data() + off, nBytes, zeltest::FakeCpuid);
            ASSERT_TRUE(buf.Equals(expected)) << "FillBytes, " << cpu.what << ", offset " << off;
            // Read before the next kernel runs, since ZeroBytesWith gets the same query function
            // and could change the count.
            EXPECT_EQ(zeltest::ActiveFakeCpu().leaf0Queries, 1) << "the large-block test was not reached";

            // Runs over the 0x5C bytes without a restore, so a byte that ZeroBytes skips still
            // shows as 0x5C.
            std::memset(&expected[buf.guard() + size_t(off)], 0, size_t(nBytes));
            zel::detail::ZeroBytesWith(buf.data() + off, nBytes, zeltest::FakeCpuid);
            ASSERT_TRUE(buf.Equals(expected)) << "ZeroBytes, " << cpu.what << ", offset " << off;
            buf.Restore(clean);

            // The buffer has just been restored, so the image must also start again from the clean
            // one.
            expected = clean;
            for (size_t i = 0; i < 4 * size_t(nWords); ++i) {
                expected[buf.guard() + size_t(off) + i] = uint8_t(kFill32Value >> (8 * (i % 4)));
            }
            zel::detail::Fill32With(kFill32Value, buf.data() + off, nWords, zeltest::FakeCpuid);
            ASSERT_TRUE(buf.Equals(expected)) << "Fill32, " << cpu.what << ", offset " << off;
            buf.Restore(clean);
        }
    }
}

TEST(LargeBlocks, CopiesGiveTheSameBytesWhateverTheDetection) {
    using CopyWith = void* (*)(const void*, void*, int32_t, zel::CpuidQuery);
    struct Kernel {
        const char* name;
        CopyWith run;
        int32_t n;  // above its large-block threshold and half the 512 KiB cache
    };
    const Kernel kernels[] = {
        {"CopyBytes", zel::detail::CopyBytesWith, 300000 + 11},
        {"CopyBytesAliasAware", zel::detail::CopyBytesAliasAwareWith, 4 * 262144 + 70000 + 13},
    };
    GuardBandBuffer src(16 + 4 * 262144 + 70016, 64, 21);
    GuardBandBuffer dst(16 + 4 * 262144 + 70016, 64, 22);
    const std::vector<uint8_t> clean = dst.Snapshot();
    for (const Kernel& k : kernels) {
        for (const CpuCase& cpu : kCpus) {
            // Offset pairs cover both sides aligned alike, the source shifted by a whole word or
            // by an odd count, the destination alone shifted, and both shifted by different
            // amounts.
            for (auto [so, dof] : {std::pair{0, 0}, {4, 0}, {7, 0}, {0, 5}, {12, 9}}) {
                zeltest::SetFakeCpu(cpu.leaf0, cpu.leaf2);
                std::vector<uint8_t> expected = clean;
                std::memcpy(&expected[dst.guard() + size_t(dof)], src.data() + so, size_t(k.n));
                k.run(src.data() + so, dst.data() + dof, k.n, zeltest::FakeCpuid);
                ASSERT_TRUE(dst.Equals(expected)) << k.name << ", " << cpu.what << ", src+" << so << " dst+" << dof;
                // Identical bytes alone would not show that detection took part; the single leaf 0
                // query does.
                EXPECT_EQ(zeltest::ActiveFakeCpu().leaf0Queries, 1) << "the large-block test was not reached";
                dst.Restore(clean);
            }
        }
    }
}

// The kernels as the library calls them, with this processor's own answers, on blocks larger
// than any cache the table lists.
TEST(LargeBlocks, KernelsOnThisProcessor) {
    // Just over 25 MiB, with 5 extra bytes so that the size is not a multiple of a word or a
    // block.
    const int32_t n = 25 * 1024 * 1024 + 5;
    GuardBandBuffer src(size_t(n) + 16, 64, 31);
    GuardBandBuffer dst(size_t(n) + 16, 64, 32);
    const std::vector<uint8_t> clean = dst.Snapshot();
    std::vector<uint8_t> expected = clean;
    std::memcpy(&expected[dst.guard() + 1], src.data() + 3, size_t(n));
    zel::CopyBytes(src.data() + 3, dst.data() + 1, n);
    EXPECT_TRUE(dst.Equals(expected)) << "CopyBytes";

    expected = clean;
    std::memcpy(&expected[dst.guard() + 2], src.data() + 1, size_t(n));
    // The first copy began at offset 1 and the next begins at 2, so without the restore the byte
    // at offset 1 would differ from the image.
    dst.Restore(clean);
    zel::CopyBytesAliasAware(src.data() + 1, dst.data() + 2, n);
    EXPECT_TRUE(dst.Equals(expected)) << "CopyBytesAliasAware";

    std::memset(&expected[dst.guard() + 2], 0, size_t(n));
    zel::ZeroBytes(dst.data() + 2, n);
    EXPECT_TRUE(dst.Equals(expected)) << "ZeroBytes";

    // Whole words cover 26214404 of the 26214405 bytes, so the last byte must keep the zero that
    // ZeroBytes left there.
    for (size_t i = 0; i < size_t(n / 4) * 4; ++i) expected[dst.guard() + 2 + i] = uint8_t(kFill32Value >> (8 * (i % 4)));
    zel::Fill32(kFill32Value, dst.data() + 2, n / 4);
    EXPECT_TRUE(dst.Equals(expected)) << "Fill32";
}

}  // namespace
