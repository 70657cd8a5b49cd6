// The vector FixedComplexFft against the scalar reference, bit for bit: every order, data within
// the headroom and far beyond it (wrapping), tables rounded, truncated or of any values, at every
// int32 alignment and against unreadable pages around the data and the tables.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "tests/common/guarded_buffer.h"
#include "tests/common/fixed_fft_reference.h"
#include "transform/fixed_fft.h"
#include "transform/fixed_fft_tables.h"

namespace {

// Runs the vector transform and the scalar reference on the same generated data and tables and
// requires equal integers, with no tolerance. MakeTables and MakeData share one seeded generator
// passed by reference, so the order of the calls decides the data and must stay fixed for a run to
// repeat. The first test varies order, table kind, data kind and alignment, and the second repeats
// the comparison in guarded memory.
enum class TableKind { Rounded, Truncated, AnyValues };
enum class DataKind { Headroom, FullRange, Extremes };

struct Tables {
    std::vector<int32_t> twiddles;
    std::vector<uint8_t> bitRev;
};

Tables MakeTables(int32_t order, TableKind kind, std::mt19937& rng) {
    Tables t;
    t.twiddles.resize(zel::FixedFftTwiddleCount(order));
    if (kind == TableKind::AnyValues) {
        for (int32_t& v : t.twiddles) v = static_cast<int32_t>(rng());
        // The lowest int32 has no positive counterpart, so it is planted in each non-empty table
        // instead of being left to chance.
        if (!t.twiddles.empty()) t.twiddles[0] = INT32_MIN;
    } else if (order >= 4) {
        // Below order 4 the builder isn't called, and whatever entries the table has stay zero.
        zel::BuildFixedFftTwiddleTable(order,
                                       kind == TableKind::Rounded ? zel::FixedTwiddleRounding::AddHalfTruncate
                                                                  : zel::FixedTwiddleRounding::TruncateTowardZero,
                                       t.twiddles.data());
    }
    t.bitRev.resize(zel::kFixedFftBitReversalMaxBytes);
    // The builder fills the oversized table and returns the bytes it used. Trimming to that count
    // matters to the guarded test, where spare bytes would hide a read past the end.
    t.bitRev.resize(zel::BuildFixedFftBitReversalTable(order, t.bitRev.data()));
    return t;
}

std::vector<int32_t> MakeData(int32_t order, DataKind kind, std::mt19937& rng) {
    const int32_t n = 1 << order;
    static const int32_t kExtremes[] = {INT32_MIN, INT32_MAX, INT32_MIN + 1, -1, 0, 1,
                                        1 << 30,   -(1 << 30), 1 << 29,      0x5A82799A};
    std::vector<int32_t> x(2 * n);
    // The limit keeps the sum of all |re| + |im| below 2^29. At order 9 it is 2^28 / 512 - 1 =
    // 524287, and 1024 such values add up to 536869888, under 536870912.
    const int32_t limit = (1 << 28) / n - 1;
    for (int32_t& v : x) {
        switch (kind) {
            // The remainder lies in 0 .. 2 * limit, so the subtraction gives -limit .. limit.
            case DataKind::Headroom: v = int32_t(rng() % uint32_t(2 * limit + 1)) - limit; break;
            case DataKind::FullRange: v = static_cast<int32_t>(rng()); break;
            // The 10 must equal the number of entries in kExtremes.
            case DataKind::Extremes: v = kExtremes[rng() % 10]; break;
        }
    }
    return x;
}

// x is taken by value because the reference works in place, and the caller still needs the input
// for the vector run.
std::vector<int32_t> Reference(std::vector<int32_t> x, int32_t order, const Tables& t) {
    zeltest::ReferenceFixedComplexFft(x.data(), order, t.twiddles.data(), t.bitRev.data());
    return x;
}

TEST(FixedComplexFftVector, MatchesTheScalarFormBitForBitAtEveryAlignment) {
    std::mt19937 rng(2026);
    for (int32_t order = 0; order <= 9; ++order) {
        for (TableKind tk : {TableKind::Rounded, TableKind::Truncated, TableKind::AnyValues}) {
            const Tables t = MakeTables(order, tk, rng);
            for (DataKind dk : {DataKind::Headroom, DataKind::FullRange, DataKind::Extremes}) {
                for (int trial = 0; trial < 3; ++trial) {
                    // Each trial draws new data, and the reference is computed once for the four
                    // alignments.
                    const std::vector<int32_t> x = MakeData(order, dk, rng);
                    const std::vector<int32_t> want = Reference(x, order, t);
                    // offset 0 is 16-byte aligned (the vector's storage comes from operator new)
                    std::vector<int32_t> store(x.size() + 4);
                    // Offsets of 0 to 3 elements are 0, 4, 8 and 12 bytes. The 4 spare elements in
                    // store make room for them.
                    for (int offset = 0; offset < 4; ++offset) {
                        int32_t* p = store.data() + offset;
                        std::memcpy(p, x.data(), x.size() * sizeof(int32_t));
                        zel::FixedComplexFft(p, order, t.twiddles.data(), t.bitRev.data());
                        ASSERT_EQ(std::vector<int32_t>(p, p + x.size()), want)
                            << "order " << order << ", tables " << int(tk) << ", data " << int(dk) << ", offset "
                            << offset;
                    }
                }
            }
        }
    }
}

template <typename T>
std::vector<uint8_t> Bytes(const std::vector<T>& v) {
    std::vector<uint8_t> b(v.size() * sizeof(T));
    // An empty vector may return a null pointer from data(), which memcpy doesn't accept even for
    // zero bytes.
    if (!b.empty()) std::memcpy(b.data(), v.data(), b.size());
    return b;
}

// Data and tables exactly sized between unreadable pages: any access outside them faults.
TEST(FixedComplexFftVector, TouchesNothingOutsideTheDataAndTables) {
    std::mt19937 rng(7);
    using zeltest::GuardedBuffer;
    for (int32_t order = 0; order <= 9; ++order) {
        const Tables t = MakeTables(order, TableKind::Rounded, rng);
        const std::vector<int32_t> x = MakeData(order, DataKind::FullRange, rng);
        const std::vector<int32_t> want = Reference(x, order, t);
        // One run places the buffers against the guard at their start and the other at their end,
        // so that an access on either side is caught.
        for (GuardedBuffer::Edge edge : {GuardedBuffer::kStartAtGuard, GuardedBuffer::kEndAtGuard}) {
            GuardedBuffer data(Bytes(x), edge), twiddles(Bytes(t.twiddles), edge), bitRev(t.bitRev, edge);
            int32_t* p = reinterpret_cast<int32_t*>(data.data());
            zel::FixedComplexFft(p, order, reinterpret_cast<const int32_t*>(twiddles.data()), bitRev.data());
            EXPECT_EQ(std::vector<int32_t>(p, p + x.size()), want) << "order " << order << ", edge " << edge;
        }
    }
}

}  // namespace
