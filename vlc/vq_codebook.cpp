// Codebook size, construction into caller or library memory, and release.
#include "vlc/vq_codebook.h"

#include <cstring>

#include "frame/alloc.h"
#include "frame/export_impls.h"
#include "vector/memory_ops.h"

namespace zel {

int64_t VQCodeBookBytes(int32_t length, int32_t height) {
    if (length < 1 || height < 1) return -1;
    // Each factor is bounded before the product, which then stays far inside int64.
    constexpr int64_t kLimit = INT32_MAX - 1744;
    // Length 1 and height 1 give 352 bytes per row and 2096 in total.
    const int64_t perRow = 16 * int64_t{length} + 336;
    // Dividing the limit tests the product without forming it. Since 1744 was taken off the limit
    // beforehand, the final sum still fits an int32, which the callers' narrowing casts rely on.
    if (perRow > kLimit || height > kLimit / perRow) return -1;
    return perRow * height + 1744;
}

// The copy's pointers still lead into the block, so writes through them reach the codebook, while
// a changed field is lost unless StoreFields puts it back.
VQCodeBookFields LoadFields(const VQCodeBook* book) {
    VQCodeBookFields f;
    std::memcpy(&f, book, sizeof f);
    return f;
}

void StoreFields(VQCodeBook* book, const VQCodeBookFields& fields) {
    std::memcpy(book, &fields, sizeof fields);
}

namespace {

// Lays out the arrays behind the fields at mem and copies the rows in; returns the status of the
// last row copy.
ZelStatus BuildCodeBook(const float* pSrc, int32_t length, int32_t height, VQCodeBook* mem) {
    uint8_t* const base = reinterpret_cast<uint8_t*>(mem);
    // A height of 20 needs 80 bytes, rounded up to 128 so that the array after it starts aligned
    // too.
    const int64_t scratchBytes = RoundUp(int64_t{4} * height, 64);
    const int64_t rowBytes = RoundUp(int64_t{4} * length, 64);

    VQCodeBookFields f{};
    f.height = height;
    f.length = length;
    f.valid = 1;
    f.allocated = 0;
    // For a block at address 0x1010 the fields end at 0x1050 and the row pointers start at 0x1080.
    uint8_t* p = AlignUp64(base + sizeof(VQCodeBookFields));
    f.rows = reinterpret_cast<float**>(p);
    p += RoundUp(int64_t{8} * height, 64);
    ZelStatus status = StatusOk;
    for (int32_t i = 0; i < height; ++i) {
        f.rows[i] = reinterpret_cast<float*>(p);
        // Source rows are packed `length` floats apart, but destination rows advance by the padded
        // rowBytes; the tail padding is not written here.
        status = CopyVector32(pSrc + int64_t{i} * length, p, length);
        p += rowBytes;
    }
    f.distances = reinterpret_cast<float*>(p);
    p += scratchBytes;
    f.signFlags = reinterpret_cast<int32_t*>(p);
    // Room for two flag arrays, matching the offset CandSignFlags computes: at height 20 the
    // candidate flags begin 32 elements in.
    p += 2 * scratchBytes;
    f.candDistances = reinterpret_cast<float*>(p);
    p += scratchBytes;
    f.candIndices = reinterpret_cast<int32_t*>(p);
    // The stored pointers are absolute, so a block copied byte for byte to another address would
    // still refer to the old one.
    StoreFields(mem, f);
    return status;
}

}  // namespace

ZelStatus zelsVQCodeBookGetSize_32f(int32_t length, int32_t height, int32_t* pSize) {
    if (pSize == nullptr) return StatusNullPointer;
    const int64_t bytes = VQCodeBookBytes(length, height);
    if (bytes < 0) return StatusBadSize;
    *pSize = static_cast<int32_t>(bytes);
    return StatusOk;
}

ZelStatus zelsVQCodeBookInit_32f(const float* pSrc, VQCodeBook** ppCodeBook, int32_t length,
                                 int32_t height, VQCodeBook* pMem) {
    if (pSrc == nullptr || ppCodeBook == nullptr || pMem == nullptr) return StatusNullPointer;
    if (VQCodeBookBytes(length, height) < 0) return StatusBadSize;
    const ZelStatus status = BuildCodeBook(pSrc, length, height, pMem);
    *ppCodeBook = pMem;
    return status;
}

ZelStatus zelsVQCodeBookInitAlloc_32f(const float* pSrc, VQCodeBook** ppCodeBook, int32_t length,
                                      int32_t height) {
    // The size is checked before anything is allocated; null arguments are left to the Init call,
    // so a bad size is reported ahead of a null pointer.
    const int64_t bytes = VQCodeBookBytes(length, height);
    if (bytes < 0) return StatusBadSize;
    VQCodeBook* const mem = static_cast<VQCodeBook*>(AllocBytes(static_cast<int32_t>(bytes)));
    if (mem == nullptr) return StatusNoMemory;
    const ZelStatus status = zel::zelsVQCodeBookInit_32f(pSrc, ppCodeBook, length, height, mem);
    if (status != StatusOk) {
        FreeBlock(mem);
        return status;
    }
    VQCodeBookFields f = LoadFields(mem);
    // Init always stores 0 here, so ownership can be recorded only after it has succeeded. Without
    // this mark, Free would leave the block allocated.
    f.allocated = 1;
    StoreFields(mem, f);
    return StatusOk;
}

ZelStatus zelsVQCodeBookFree_32f(VQCodeBook* pCodeBook) {
    if (pCodeBook == nullptr) return StatusNullPointer;
    VQCodeBookFields f = LoadFields(pCodeBook);
    f.valid = 0;
    StoreFields(pCodeBook, f);
    // The flag comes from the local copy, and the store above has to come first because the block
    // may be gone afterwards. Memory supplied to Init stays with its owner.
    if (f.allocated != 0) FreeBlock(pCodeBook);
    return StatusOk;
}

}  // namespace zel
