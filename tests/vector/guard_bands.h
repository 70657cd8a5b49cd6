// Test fixtures for kernels that must touch exactly their range: byte arenas with guard bands
// filled with a known pattern, and pages fenced by inaccessible pages to catch stray reads.
#ifndef ZELAC_TESTS_VECTOR_GUARD_BANDS_H
#define ZELAC_TESTS_VECTOR_GUARD_BANDS_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace zeltest {
namespace bands {

inline void FillRandom(uint8_t* p, size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    for (size_t i = 0; i < n; ++i) p[i] = uint8_t(rng() >> 24);
}

// A 64-byte aligned region of `size` bytes with `guard` bytes of random filler on each side.
// Compare() checks the whole arena, guards included, against an expected image.
class GuardBandBuffer {
public:
    explicit GuardBandBuffer(size_t size, size_t guard = 64, uint32_t seed = 1)
        : storage_(size + 2 * guard + 64), guard_(guard), size_(size) {
        const uintptr_t raw = reinterpret_cast<uintptr_t>(storage_.data());
        begin_ = storage_.data() + ((64 - raw % 64) % 64);
        FillRandom(begin_, size_ + 2 * guard_, seed);
    }
    // First byte of the usable region (64-byte aligned).
    uint8_t* data() { return begin_ + guard_; }
    size_t size() const { return size_; }
    // The arena, guards included.
    std::vector<uint8_t> Snapshot() const { return {begin_, begin_ + size_ + 2 * guard_}; }
    // Index of data()[0] within a snapshot.
    size_t guard() const { return guard_; }
    bool Equals(const std::vector<uint8_t>& image) const {
        return image.size() == size_ + 2 * guard_ && std::memcmp(image.data(), begin_, image.size()) == 0;
    }
    void Restore(const std::vector<uint8_t>& image) { std::memcpy(begin_, image.data(), image.size()); }

private:
    std::vector<uint8_t> storage_;
    uint8_t* begin_;
    size_t guard_;
    size_t size_;
};

// Readable and writable pages with an inaccessible page right before and right after: any access
// beyond either end faults.
class FencedPages {
public:
    explicit FencedPages(size_t pages = 1) : page_(size_t(sysconf(_SC_PAGESIZE))), bytes_(pages * page_) {
        void* p = mmap(nullptr, bytes_ + 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) std::abort();
        base_ = static_cast<uint8_t*>(p);
        mprotect(base_, page_, PROT_NONE);
        mprotect(base_ + page_ + bytes_, page_, PROT_NONE);
    }
    ~FencedPages() { munmap(base_, bytes_ + 2 * page_); }
    FencedPages(const FencedPages&) = delete;
    FencedPages& operator=(const FencedPages&) = delete;
    uint8_t* begin() { return base_ + page_; }
    uint8_t* end() { return base_ + page_ + bytes_; }

private:
    size_t page_;
    size_t bytes_;
    uint8_t* base_;
};

}  // namespace bands
}  // namespace zeltest

#endif  // ZELAC_TESTS_VECTOR_GUARD_BANDS_H
