// Shared pieces of the fuzz targets: checks that abort with a message, caller buffers with exact
// bounds, and a plain bit reader and writer that serve as independent references.
#ifndef ZELAC_TESTS_FUZZ_FUZZ_SUPPORT_H
#define ZELAC_TESTS_FUZZ_FUZZ_SUPPORT_H

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "tests/common/variant.h"
#include "tests/fuzz/known_findings.h"

// A failed check is a finding: libFuzzer saves the input that caused the abort.
#define FUZZ_CHECK(cond)                                                                        \
    do {                                                                                        \
        if (!(cond)) {                                                                          \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                                       \
        }                                                                                       \
    } while (0)

namespace zelfuzz {

using zeltest::VariantScope;

// The code variant an input runs its exports under (0 = SSSE3, 1 = SSSE3 + MOVBE), and whether
// the other variant, 1 - variant, is different code worth comparing against.
struct VariantPick {
    uint32_t variant;
    bool otherDiffers;
    // The variant of a second run that compares something else too: the other one where it is
    // different code, else the same.
    uint32_t OtherOrSame() const { return otherDiffers ? 1 - variant : variant; }
};

// One byte of each input asks for variant 0 or 1, so both are fuzzed whatever the machine. Where
// none of the fuzzed exports has two implementations (each dispatch row holds one address), both
// variants are the same code: the input runs variant 0 and has no other variant to compare. The
// byte is read either way, so the corpora keep their meaning.
//   `const VariantScope variant(PickVariant(in, {"zelsFoo", "zelsBar"}).variant);`
inline VariantPick PickVariant(FuzzedDataProvider& in, std::initializer_list<const char*> fuzzedExports) {
    const bool second = in.ConsumeBool();
    if (zeltest::DistinctVariants(fuzzedExports).size() < 2) return {0, false};
    return {second ? 1u : 0u, true};
}

constexpr uint8_t kCanary = 0xA5;

// Caller memory of exactly `size` bytes whose first byte lies `offset` bytes (0..63) after a
// 64-byte boundary. The heap block ends at the last byte, so the sanitizer reports any access
// past it; the bytes before the first one hold a canary that Untouched() checks, so a write
// before the caller's pointer is a finding too.
class ExactBuffer {
public:
    ExactBuffer(size_t size, size_t offset = 0)
        : size_(size), offset_(offset), lead_(offset + size == 0 ? 64 : offset) {
        // AddressSanitizer gives a zero-byte block one usable byte, so an empty buffer at offset 0
        // is instead the end of a 64-byte block: an access at its pointer is past the block.
        void* p = nullptr;
        if (posix_memalign(&p, 64, lead_ + size) != 0 || p == nullptr) std::abort();
        block_ = static_cast<uint8_t*>(p);
        std::memset(block_, kCanary, lead_ + size);
    }
    ~ExactBuffer() { std::free(block_); }
    ExactBuffer(const ExactBuffer&) = delete;
    ExactBuffer& operator=(const ExactBuffer&) = delete;

    uint8_t* data() const { return block_ + lead_; }
    uint8_t* head() const { return data() - offset_; }  // the `offset` bytes before data()
    size_t offset() const { return offset_; }
    size_t size() const { return size_; }
    template <typename T>
    T* as() const {
        return reinterpret_cast<T*>(data());
    }

    // The bytes before data() still hold the canary.
    bool HeadUntouched() const {
        for (size_t i = 0; i < lead_; ++i)
            if (block_[i] != kCanary) return false;
        return true;
    }
    // Every byte, those before data() included, still holds the canary.
    bool Untouched() const {
        for (size_t i = 0; i < lead_ + size_; ++i)
            if (block_[i] != kCanary) return false;
        return true;
    }

private:
    uint8_t* block_ = nullptr;
    size_t size_;
    size_t offset_;
    size_t lead_;  // bytes of the block before data(): `offset`, or 64 for an empty buffer at 0
};

// Reference stream reading, one bit at a time, most significant bit of each byte first. Bits past
// the data read as zero; Look() records the furthest bit a decoder may look at.
class RefBits {
public:
    explicit RefBits(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    uint32_t Bit(int64_t pos) const {
        const size_t byte = static_cast<size_t>(pos >> 3);
        if (byte >= bytes_.size()) return 0;
        return (bytes_[byte] >> (7 - (pos & 7))) & 1u;
    }
    // n bits (0..32) from pos as an unsigned number.
    uint32_t Get(int64_t pos, int n) const {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 1) | Bit(pos + i);
        return v;
    }
    // Notes that the bits pos .. pos + n - 1 are looked at.
    void Look(int64_t pos, int64_t n) {
        if (pos + n > far_) far_ = pos + n;
    }
    int64_t Far() const { return far_; }
    // The bytes holding every bit looked at, zero-padded: the exact stream a decoder may read.
    std::vector<uint8_t> Window() const {
        std::vector<uint8_t> w(static_cast<size_t>((far_ + 7) / 8), 0);
        for (size_t i = 0; i < w.size() && i < bytes_.size(); ++i) w[i] = bytes_[i];
        return w;
    }

private:
    const std::vector<uint8_t>& bytes_;
    int64_t far_ = 0;
};

// Reference bit writer over a byte image: sets bit pos to b.
inline void PutRefBit(std::vector<uint8_t>& bytes, int64_t pos, uint32_t b) {
    uint8_t& byte = bytes[static_cast<size_t>(pos >> 3)];
    const uint8_t mask = static_cast<uint8_t>(0x80u >> (pos & 7));
    byte = static_cast<uint8_t>(b ? (byte | mask) : (byte & ~mask));
}
// Writes the low n bits (0..32) of v at pos, most significant first; gives the new position.
inline int64_t PutRefBits(std::vector<uint8_t>& bytes, int64_t pos, uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) PutRefBit(bytes, pos++, (v >> i) & 1u);
    return pos;
}

// Mostly small values with an occasional extreme one, so that both ordinary work and the
// argument checks are reached.
inline int32_t SmallOrWild(FuzzedDataProvider& in, int32_t lo, int32_t hi) {
    if (in.ConsumeIntegralInRange<int>(0, 15) == 0) return in.ConsumeIntegral<int32_t>();
    return in.ConsumeIntegralInRange<int32_t>(lo, hi);
}

}  // namespace zelfuzz

#endif  // ZELAC_TESTS_FUZZ_FUZZ_SUPPORT_H
