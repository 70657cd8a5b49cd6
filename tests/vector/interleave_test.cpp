#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/common/variant.h"
#include "tests/vector/pcm_test_support.h"
#include "zelac.h"

namespace {

using zeltest::Get;

// Calls the export for the element type: interleave gathers channel arrays into the buffer,
// deinterleave splits the buffer into channel arrays.
ZelStatus Interleave(const int16_t** src, int32_t n, int32_t len, int16_t* dst) {
    return zelsInterleave_16s(src, n, len, dst);
}
ZelStatus Interleave(const float** src, int32_t n, int32_t len, float* dst) {
    return zelsInterleave_32f(src, n, len, dst);
}
ZelStatus Deinterleave(const int16_t* src, int32_t n, int32_t len, int16_t** dst) {
    return zelsDeinterleave_16s(src, n, len, dst);
}
ZelStatus Deinterleave(const float* src, int32_t n, int32_t len, float** dst) {
    return zelsDeinterleave_32f(src, n, len, dst);
}

// Samples as bit patterns: floats include NaNs of any payload and sign, signalling NaNs, -0.0,
// subnormals and infinities; 16-bit samples include both limits.
template <typename T>
T RandomElement(std::mt19937& rng);
template <>
int16_t RandomElement<int16_t>(std::mt19937& rng) {
    const uint32_t r = rng();
    if (r % 8 == 0) return r % 16 == 0 ? int16_t(-32768) : int16_t(32767);
    return int16_t(r >> 16);
}
template <>
float RandomElement<float>(std::mt19937& rng) {
    static const uint32_t kSpecial[] = {0x7FC00000u, 0xFFC00000u, 0x7F800001u, 0xFFBFFFFFu,
                                        0x7FA5A5A5u, 0x80000000u, 0x00000001u, 0x807FFFFFu,
                                        0x7F800000u, 0xFF800000u};
    const uint32_t r = rng();
    if (r % 4 == 0) return zeltest::FloatBits(kSpecial[rng() % 10]);
    return zeltest::FloatBits(rng());
}

template <typename T>
bool SameBits(T a, T b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Where the data go: every pointer 16-byte aligned (channels alternately 16 and 32 bytes past a
// 64-byte boundary), or the buffer, one channel or everything moved off the boundary.
enum class Placement { Aligned, BufferOff, LastChannelOff, AllOff };

struct Offsets {
    size_t buffer;
    std::vector<size_t> channels;
};

Offsets PlacementOffsets(Placement p, int32_t nChannels, size_t elementSize) {
    Offsets o{0, {}};
    for (int32_t c = 0; c < nChannels; ++c) o.channels.push_back(16 * size_t(1 + c % 2));
    if (p == Placement::BufferOff) o.buffer = elementSize;
    if (p == Placement::LastChannelOff) o.channels.back() += 2 * elementSize;
    if (p == Placement::AllOff) {
        o.buffer = 1;
        for (int32_t c = 0; c < nChannels; ++c) o.channels[size_t(c)] = size_t(c * 7 % 16) | 1;
    }
    return o;
}

// Channel arrays in one arena, each in its own 64-byte aligned slot plus its offset.
template <typename T>
struct ChannelArrays {
    ChannelArrays(int32_t nChannels, int32_t len, const std::vector<size_t>& offsets)
        : slot((sizeof(T) * size_t(len) + 64 + 63) / 64 * 64), arena(slot * size_t(nChannels)) {
        for (int32_t c = 0; c < nChannels; ++c) {
            pointers.push_back(arena.At<T>(slot * size_t(c) + offsets[size_t(c)]));
        }
    }
    // No byte outside the len elements of each channel has changed.
    bool UntouchedOutsideChannels(int32_t len) const {
        std::vector<std::pair<const void*, const void*>> ranges;
        for (T* p : pointers) ranges.push_back({p, p + len});
        return arena.UntouchedOutside(ranges);
    }
    size_t slot;
    zeltest::ByteArena arena;
    std::vector<T*> pointers;
};

template <typename T>
void CheckInterleave(int32_t nChannels, int32_t len, Placement placement, uint32_t seed) {
    const Offsets o = PlacementOffsets(placement, nChannels, sizeof(T));
    ChannelArrays<T> src(nChannels, len, o.channels);
    std::mt19937 rng(seed);
    for (T* p : src.pointers) {
        for (int32_t i = 0; i < len; ++i) zeltest::Put(p, size_t(i), RandomElement<T>(rng));
    }
    const size_t total = size_t(nChannels) * size_t(len);
    zeltest::ByteArena dstArena(sizeof(T) * total + 16);
    T* dst = dstArena.At<T>(o.buffer);
    std::vector<const T*> srcPointers(src.pointers.begin(), src.pointers.end());
    const ZelStatus status = Interleave(srcPointers.data(), nChannels, len, dst);
    EXPECT_EQ(status, placement == Placement::Aligned ? StatusOk : StatusMisalignedData);
    EXPECT_TRUE(dstArena.UntouchedOutside(dst, dst + total));
    for (int32_t i = 0; i < len; ++i) {
        for (int32_t c = 0; c < nChannels; ++c) {
            ASSERT_TRUE(SameBits(Get(dst, size_t(i) * size_t(nChannels) + size_t(c)),
                                 Get(src.pointers[size_t(c)], size_t(i))))
                << "frame " << i << " channel " << c;
        }
    }
}

template <typename T>
void CheckDeinterleave(int32_t nChannels, int32_t len, Placement placement, uint32_t seed) {
    const Offsets o = PlacementOffsets(placement, nChannels, sizeof(T));
    const size_t total = size_t(nChannels) * size_t(len);
    zeltest::ByteArena srcArena(sizeof(T) * total + 16);
    T* src = srcArena.At<T>(o.buffer);
    std::mt19937 rng(seed);
    for (size_t k = 0; k < total; ++k) zeltest::Put(src, k, RandomElement<T>(rng));
    ChannelArrays<T> dst(nChannels, len, o.channels);
    const ZelStatus status = Deinterleave(src, nChannels, len, dst.pointers.data());
    EXPECT_EQ(status, placement == Placement::Aligned ? StatusOk : StatusMisalignedData);
    EXPECT_TRUE(dst.UntouchedOutsideChannels(len));
    for (int32_t c = 0; c < nChannels; ++c) {
        const T* row = dst.pointers[size_t(c)];
        for (int32_t i = 0; i < len; ++i) {
            ASSERT_TRUE(
                SameBits(Get(row, size_t(i)), Get(src, size_t(i) * size_t(nChannels) + size_t(c))))
                << "frame " << i << " channel " << c;
        }
    }
}

class InterleaveVariants : public testing::TestWithParam<uint32_t> {
protected:
    zeltest::VariantScope variant_{GetParam()};
};

// Every path (stereo kernels, the many-channel float kernel with its groups, pair and single
// channel, its plain loop from 240 channels, the loops of the operations) against the copy rule,
// with lengths around every block size, each placement, both element types, both directions.
TEST_P(InterleaveVariants, EveryPathCopiesBitsExactly) {
    const int32_t lens[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33};
    uint32_t seed = 1;
    for (int32_t nChannels : {1, 2, 3, 4, 5, 6, 7, 239, 240, 241, 300}) {
        for (int32_t len : lens) {
            for (Placement p : {Placement::Aligned, Placement::BufferOff, Placement::LastChannelOff,
                                Placement::AllOff}) {
                SCOPED_TRACE(testing::Message()
                             << nChannels << " channels, len " << len << ", placement " << int(p));
                CheckInterleave<int16_t>(nChannels, len, p, ++seed);
                CheckInterleave<float>(nChannels, len, p, ++seed);
                CheckDeinterleave<int16_t>(nChannels, len, p, ++seed);
                CheckDeinterleave<float>(nChannels, len, p, ++seed);
                if (HasFatalFailure()) return;
            }
        }
    }
}

// The checks in order (null pointers, channel count, length, channel pointers from 0 up) for all
// four operations; a failed call writes nothing.
TEST_P(InterleaveVariants, ArgumentChecksInOrderWriteNothing) {
    struct Case {
        bool nullBuffer, nullArray;
        int32_t nChannels, len, nullChannel;
        ZelStatus expected;
    };
    const Case cases[] = {
        {false, true, 0, 5, -1, StatusNullPointer},
        {true, false, 2, 5, -1, StatusNullPointer},
        {true, true, 0, 0, -1, StatusNullPointer},
        {false, false, 0, 0, -1, StatusBadChannelCount},
        {false, false, -3, 4, -1, StatusBadChannelCount},
        {false, false, 3, 0, 1, StatusBadSize},
        {false, false, 3, -1, -1, StatusBadSize},
        {false, false, 4, 5, 3, StatusNullPointer},
        {false, false, 1, 5, 0, StatusNullPointer},
        {false, false, 2, 5, 1, StatusNullPointer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "channels " << c.nChannels << " len " << c.len);
        // Channels 2 bytes off their boundary, so a null one comes after misaligned ones.
        const std::vector<size_t> offsets(4, 2);
        ChannelArrays<int16_t> ch16(4, 8, offsets);
        ChannelArrays<float> ch32(4, 8, offsets);
        zeltest::ByteArena buffer(4 * 32);
        std::vector<int16_t*> p16 = ch16.pointers;
        std::vector<float*> p32 = ch32.pointers;
        if (c.nullChannel >= 0) {
            p16[size_t(c.nullChannel)] = nullptr;
            p32[size_t(c.nullChannel)] = nullptr;
        }
        std::vector<const int16_t*> cp16(p16.begin(), p16.end());
        std::vector<const float*> cp32(p32.begin(), p32.end());
        int16_t* b16 = c.nullBuffer ? nullptr : buffer.At<int16_t>(0);
        float* b32 = c.nullBuffer ? nullptr : buffer.At<float>(0);
        EXPECT_EQ(Interleave(c.nullArray ? nullptr : cp16.data(), c.nChannels, c.len, b16),
                  c.expected);
        EXPECT_EQ(Interleave(c.nullArray ? nullptr : cp32.data(), c.nChannels, c.len, b32),
                  c.expected);
        EXPECT_EQ(Deinterleave(b16, c.nChannels, c.len, c.nullArray ? nullptr : p16.data()),
                  c.expected);
        EXPECT_EQ(Deinterleave(b32, c.nChannels, c.len, c.nullArray ? nullptr : p32.data()),
                  c.expected);
        EXPECT_TRUE(buffer.UntouchedOutside(nullptr, nullptr));
        EXPECT_TRUE(ch16.UntouchedOutsideChannels(0));
        EXPECT_TRUE(ch32.UntouchedOutsideChannels(0));
    }
}

// Only data pointers count for the warning: a pointer array off a 16-byte boundary does not.
TEST_P(InterleaveVariants, PointerArrayAlignmentDoesNotMatter) {
    ChannelArrays<float> channels(3, 8, {0, 0, 0});
    zeltest::ByteArena buffer(4 * 24);
    zeltest::ByteArena arrays(64);
    float** table = arrays.At<float*>(8);  // 8 bytes past a 64-byte boundary
    const float** constTable = arrays.At<const float*>(8);
    for (size_t c = 0; c < 3; ++c) table[c] = channels.pointers[c];
    EXPECT_EQ(zelsInterleave_32f(constTable, 3, 8, buffer.At<float>(0)), StatusOk);
    EXPECT_EQ(zelsDeinterleave_32f(buffer.At<float>(0), 3, 8, table), StatusOk);
}

INSTANTIATE_TEST_SUITE_P(Variants, InterleaveVariants,
                         ZELTEST_VARIANTS_OF("zelsInterleave_16s", "zelsInterleave_32f",
                                             "zelsDeinterleave_16s", "zelsDeinterleave_32f"));

}  // namespace
