// The whole-array bit reversal of the large-order FFT. From order 17 the array is moved in
// M = N/1024 tiles: tile m holds the values a N/32 + 32 m + c (a, c = 0 to 31), 32 rows of 32
// consecutive values. A tile is gathered into the work buffer, put into 10-bit-reversed order by
// the swap table there, and scattered into tile m' = rev(m), at e[m] = 32 m' values: every value
// then lies at its o-bit-reversed index, since rev_o(a N/32 + 32 m + c) = rev_5(c) N/32 + 32 m'
// + rev_5(a). Order 16 uses the quarter-block permutation with its FftBitReversalTable.
#include "transform/fft_large_internal.h"
#include "transform/fft_permute.h"
#include "vector/memory_ops.h"

namespace zel {
namespace {

constexpr int64_t kTileRows = 32;
constexpr int32_t kTileValues = 1024;
constexpr int64_t kCopyPieceBytes = int64_t{8} << 19;  // 2^19 complex values

// Tiles of one kind of element: interleaved complex values (two floats) or floats of one array
// (moved as pairs of floats).
class Tiles {
public:
    Tiles(const FftSpecHeader* spec, int32_t order, int64_t floatsPerValue,
          void (*permute)(float*, int32_t, const int32_t*), uint8_t* work)
        : entries_(spec->bitReversalTable),
          swapTable_(spec->bitReversalTable + (int64_t{1} << (order - 10))),
          count_(int64_t{1} << (order - 10)),
          floatsPerValue_(floatsPerValue),
          stride_(static_cast<int32_t>((floatsPerValue << order) / 64)),
          pairsPerRow_(static_cast<int32_t>(16 * floatsPerValue)),
          permute_(permute),
          first_(reinterpret_cast<float*>(work)),
          second_(first_ + kTileValues * floatsPerValue) {}

    // Tile pairs exchanged at their smaller member; self-paired tiles permuted where they are.
    void InPlace(float* data) const {
        for (int64_t m = 0; m < count_; ++m) {
            const int64_t a = kTileRows * m;
            const int64_t e = entries_[m];
            if (a < e) {
                Load(data, a, first_);
                Load(data, e, second_);
                Store(data, e, first_);
                Store(data, a, second_);
            } else if (a == e) {
                Load(data, a, first_);
                Store(data, a, first_);
            }
        }
    }

    // Destination tile m from source tile m'.
    void Copy(const float* src, float* dst) const {
        for (int64_t m = 0; m < count_; ++m) {
            Load(src, entries_[m], first_);
            Store(dst, kTileRows * m, first_);
        }
    }

private:
    void Load(const float* data, int64_t tile, float* area) const {
        GatherComplexBlocks(data + floatsPerValue_ * tile, area, stride_, kTileRows, pairsPerRow_);
        permute_(area, kTileValues, swapTable_);
    }
    void Store(float* data, int64_t tile, const float* area) const {
        ScatterComplexBlocks(data + floatsPerValue_ * tile, area, stride_, kTileRows, pairsPerRow_, 0);
    }

    const int32_t* entries_;
    const int32_t* swapTable_;
    int64_t count_;
    int64_t floatsPerValue_;
    int32_t stride_;       // N/32 values, in pairs of floats
    int32_t pairsPerRow_;  // 32 values, in pairs of floats
    void (*permute_)(float*, int32_t, const int32_t*);
    float* first_;
    float* second_;
};

void CopyInPieces(const float* src, float* dst, int64_t bytes) {
    for (int64_t done = 0; done < bytes; done += kCopyPieceBytes) {
        const int64_t piece = bytes - done < kCopyPieceBytes ? bytes - done : kCopyPieceBytes;
        CopyVector8(reinterpret_cast<const uint8_t*>(src) + done, reinterpret_cast<uint8_t*>(dst) + done,
                    static_cast<int32_t>(piece));
    }
}

}  // namespace

// Out of place, orders 17 and 18 move the tiles straight from src; from order 19 a copy in
// 4 MiB pieces followed by the in-place pass writes the destination in order.
void LargeFftBitReverseComplex(const FftSpecHeader* spec, const float* src, float* dst,
                               int32_t order, uint8_t* work) {
    const int64_t n = int64_t{1} << order;
    if (order == kLargeFftMinOrder) {
        if (src != dst) CopyVector8(src, dst, static_cast<int32_t>(8 * n));
        BitReverseComplexInPlace(dst, static_cast<int32_t>(n), spec->bitReversalTable);
        return;
    }
    const Tiles tiles(spec, order, 2, SwapPermuteComplexBlock, work);
    if (src == dst) {
        tiles.InPlace(dst);
    } else if (order <= 18) {
        tiles.Copy(src, dst);
    } else {
        CopyInPieces(src, dst, 8 * n);
        tiles.InPlace(dst);
    }
}

// One float array: out of place, orders 17 to 21 move the tiles straight from src; from order
// 22 the array is copied in one piece (at most 2^30 bytes) and permuted in place.
void LargeFftBitReverseFloat(const FftSpecHeader* spec, const float* src, float* dst,
                             int32_t order, uint8_t* work) {
    const int64_t n = int64_t{1} << order;
    if (order == kLargeFftMinOrder) {
        if (src != dst) CopyVector8(src, dst, static_cast<int32_t>(4 * n));
        BitReverseFloatInPlace(dst, static_cast<int32_t>(n), spec->bitReversalTable);
        return;
    }
    const Tiles tiles(spec, order, 1, SwapPermuteFloat, work);
    if (src == dst) {
        tiles.InPlace(dst);
    } else if (order <= 21) {
        tiles.Copy(src, dst);
    } else {
        CopyVector8(src, dst, static_cast<int32_t>(4 * n));
        tiles.InPlace(dst);
    }
}

}  // namespace zel
