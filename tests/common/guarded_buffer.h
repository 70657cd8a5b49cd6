// Byte buffers with an unreadable page on each side, to catch reads outside a caller's data.
#ifndef ZELAC_TESTS_COMMON_GUARDED_BUFFER_H
#define ZELAC_TESTS_COMMON_GUARDED_BUFFER_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zeltest {

class GuardedBuffer {
public:
    enum Edge { kStartAtGuard, kEndAtGuard };

    // Holds a copy of `bytes`: its first byte right after the leading unreadable page
    // (kStartAtGuard) or its last byte right before the trailing one (kEndAtGuard).
    GuardedBuffer(const std::vector<uint8_t>& bytes, Edge edge) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t body = (bytes.size() + page - 1) / page * page + page;
        total_ = body + 2 * page;
        void* m = mmap(nullptr, total_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) std::abort();
        map_ = static_cast<uint8_t*>(m);
        mprotect(map_, page, PROT_NONE);
        mprotect(map_ + page + body, page, PROT_NONE);
        data_ = edge == kStartAtGuard ? map_ + page : map_ + page + body - bytes.size();
        if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
    }
    ~GuardedBuffer() { munmap(map_, total_); }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    uint8_t* data() const { return data_; }

private:
    uint8_t* map_ = nullptr;
    uint8_t* data_ = nullptr;
    size_t total_ = 0;
};

}  // namespace zeltest

#endif  // ZELAC_TESTS_COMMON_GUARDED_BUFFER_H
