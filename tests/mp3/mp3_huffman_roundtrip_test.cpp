// Huffman encoding and decoding of constructed granules: random spectra for every table and region
// layout, the edge cases of the budget and the count1 region, the caller's band and partition
// tables, argument checks in order and corrupt data at a guard page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "mp3/huffman_encode.h"
#include "mp3/huffman_tables.h"
#include "mp3/sfb_tables.h"
#include "tests/common/guarded_buffer.h"
#include "tests/common/test_bit_writer.h"
#include "zelac.h"

namespace {

using zel::HuffmanDirectory_MP3;
using zeltest::BitAt;

// Zeroes the whole header first, so fields a test doesn't mention hold a known value. The defaults
// select MPEG-1 with sampling index 0; layer 1 is the value the codec accepts, while layer 3 is
// one of the refused headers in the decoder's argument test.
FrameHeader_MP3 Header(int id = 1, int sf = 0) {
    FrameHeader_MP3 h{};
    h.ID = id;
    h.layer = 1;
    h.sampling_frequency = sf;
    return h;
}

// Takes one draw for the sign even when m is 0, where both signs give 0. The magnitude is cast
// before it is negated, so the minus works on a signed value.
int32_t Signed(std::mt19937& rng, uint32_t m) { return rng() & 1 ? -static_cast<int32_t>(m) : static_cast<int32_t>(m); }

// A random value of big-value table t: often its largest magnitude, always within range.
int32_t RandomValue(std::mt19937& rng, int t) {
    const auto& e = HuffmanDirectory_MP3[t];
    // Tables without code words can carry only zeros, and this return takes no draw from rng.
    if (e.codes == nullptr) return 0;
    const uint32_t max = zel::MaxMagnitude_MP3(e);
    const uint32_t r = rng() % 8;
    // One draw in eight gives the maximum, one gives 0 and one gives 15, the value from which
    // tables with linbits use escape bits. When the table's maximum is below 15, r == 2 falls
    // through to the uniform choice over 0..max, as do the remaining draws.
    const uint32_t m = r == 0 ? max : r == 1 ? 0 : r == 2 && max >= 15 ? 15 : rng() % (max + 1);
    return Signed(rng, m);
}

struct Granule {
    GranuleSideInfo_MP3 g{};
    std::vector<int32_t> ix = std::vector<int32_t>(576, 0);
    int32_t count1Len = 0;
};

// Region ends as the encoder lays them out (built-in MPEG-1 tables).
void RegionEnds(const Granule& q, int sf, int32_t end[3]) {
    // big_values counts pairs, so the big-value area ends at twice that number.
    const int32_t b = 2 * q.g.big_values;
    // Rows 3 to 5 of the long-band table belong to MPEG-1, one for each sampling index.
    const int16_t* L = zel::SfbTableLong_MP3[3 + sf];
    // No region may reach past the big-value area. With big_values 10, a switched granule's region
    // 0 ends at 20, not 36, and the later regions are empty.
    const auto cap = [b](int32_t v) { return v > b ? b : v; };
    if (q.g.window_switching_flag) {
        end[0] = cap(36), end[1] = b, end[2] = b;
    } else {
        end[0] = cap(L[q.g.region0_count + 1]);
        // Both counts are stored less one, hence the + 2. A row has 23 entries, so the two counts
        // may add up to at most 20, which reaches the last entry, L[22].
        end[1] = std::max(end[0], cap(L[q.g.region0_count + q.g.region1_count + 2]));
        end[2] = b;
    }
}

// Builds a granule the encoder accepts. The layout fields are drawn first, because the region ends
// computed from them decide which table bounds each line. A forcedTable of 0 or more applies to
// all three regions; -1 leaves each region its own random table.
Granule RandomGranule(std::mt19937& rng, int sf, int forcedTable = -1) {
    Granule q;
    GranuleSideInfo_MP3& g = q.g;
    g.big_values = static_cast<int32_t>(rng() % 289);
    // With a forced table the big-value area spans 400 to 576 lines, so that table codes a large
    // part of the granule. Without one, big_values may be anything from 0 to 288.
    if (forcedTable >= 0) g.big_values = 200 + static_cast<int32_t>(rng() % 89);
    g.window_switching_flag = rng() % 3 == 0;
    if (g.window_switching_flag) {
        // A switched granule needs a block type from 1 to 3; the codec refuses type 0 together
        // with the flag.
        g.block_type = 1 + static_cast<int32_t>(rng() % 3);
        g.mixed_block_flag = static_cast<int32_t>(rng() & 1);
        g.region0_count = 7, g.region1_count = 13;
    } else {
        g.region0_count = static_cast<int32_t>(rng() % 16);
        // Keeps the sum of the counts at 20 or less. For region0_count 15 the modulus is min(8, 6)
        // = 6, so region1_count is at most 5 and the band index at most 22.
        g.region1_count = static_cast<int32_t>(rng() % std::min<uint32_t>(8, 21 - g.region0_count));
    }
    for (int32_t& t : g.table_select) t = forcedTable >= 0 ? forcedTable : static_cast<int32_t>(rng() % 32);
    g.count1table_select = static_cast<int32_t>(rng() & 1);
    int32_t end[3];
    // Must follow the choice of big_values, the switching flag and the region counts, since the
    // ends are derived from them.
    RegionEnds(q, sf, end);
    int32_t start = 0;
    for (int r = 0; r < 3; ++r) {
        for (int32_t i = start; i < end[r]; ++i) q.ix[i] = RandomValue(rng, g.table_select[r]);
        start = std::max(start, end[r]);
    }
    const int32_t b = 2 * g.big_values;
    // Picks a whole number of quadruples that fits above the big values. With b = 570 there is
    // room for one, so the length is 0 or 4; with b = 576 the modulus is 1 and the length is 0.
    q.count1Len = static_cast<int32_t>(rng() % ((576 - b) / 4 + 1)) * 4;
    // Count1 lines can hold only -1, 0 and 1; about a third are nonzero. Lines after the region
    // keep the zeros they were created with.
    for (int32_t i = b; i < b + q.count1Len; ++i) q.ix[i] = rng() % 3 == 0 ? Signed(rng, 1) : 0;
    return q;
}

// The values a decoder gives back: zeros in regions of tables 0, 4 and 14.
std::vector<int32_t> Expected(const Granule& q, int sf) {
    std::vector<int32_t> v = q.ix;
    int32_t end[3];
    RegionEnds(q, sf, end);
    int32_t start = 0;
    for (int r = 0; r < 3; ++r) {
        // A null code list marks a table that stores nothing for its lines. The encoder accepts
        // whatever values stand there, so they can't come back and the expectation must be zero.
        if (HuffmanDirectory_MP3[q.g.table_select[r]].codes == nullptr)
            for (int32_t i = start; i < end[r]; ++i) v[i] = 0;
        start = std::max(start, end[r]);
    }
    return v;
}

// Computes the exact Huffman length independently of the encoder call, by adding the cost of each
// region under its own table and then the count1 region. RoundTrip uses it as the smallest budget
// that must succeed.
int64_t CountBits(const Granule& q, int sf) {
    int32_t end[3];
    RegionEnds(q, sf, end);
    int64_t bits = 0;
    int32_t start = 0;
    for (int r = 0; r < 3; ++r) {
        // Skips empty regions, so a table number that codes no line is not looked up.
        if (end[r] > start) bits += zel::CountBigValuesMP3(q.ix.data() + start, end[r] - start, q.g.table_select[r]);
        start = std::max(start, end[r]);
    }
    return bits + zel::CountCount1MP3(q.ix.data() + 2 * q.g.big_values, q.count1Len, q.g.count1table_select);
}

// Everything a decoding call hands back, gathered so that callers can compare status, lines, bound
// and cursor after the guarded buffer is gone.
struct Decoded {
    ZelStatus status;
    std::vector<int32_t> is;
    int32_t bound;
    int64_t cursor;  // bits from the first byte
};

// Decodes hufSize bits at `lead` from a copy of `bytes` that ends at the documented read bound
// (6 bytes past the byte holding the last budget bit) against an unreadable page. Values not
// written stay 0x7777.
Decoded DecodeAtReadBound(const std::vector<uint8_t>& bytes, int32_t lead, const GranuleSideInfo_MP3& g,
                          const FrameHeader_MP3& h, int32_t hufSize) {
    // Index of the byte with the last budget bit, plus one to make it a size, plus the 6 bytes of
    // read-ahead. For lead 3 and hufSize 14 the last bit is 16, in byte 2, so the copy has 9
    // bytes.
    const size_t n = static_cast<size_t>((lead + int64_t{hufSize} - 1) / 8 + 7);
    // An EXPECT, because the ASSERT macros return without a value and can't be used in a function
    // that returns Decoded. The caller must still supply at least n bytes, as the next statement
    // copies that many.
    EXPECT_LE(n, bytes.size());
    zeltest::GuardedBuffer buf(std::vector<uint8_t>(bytes.begin(), bytes.begin() + n), zeltest::GuardedBuffer::kEndAtGuard);
    // The fill value and the bound of -1 act as markers: whatever the decoder leaves alone can be
    // told from what it wrote, including zeros.
    Decoded d{StatusOk, std::vector<int32_t>(576, 0x7777), -1, 0};
    uint8_t* p = buf.data();
    int32_t off = lead;
    d.status = zelsHuffmanDecode_MP3_1u32s(&p, &off, d.is.data(), &d.bound, &g, &h, hufSize);
    // Folds the byte pointer and bit offset into one bit position, counted from the start of the
    // buffer and so including lead.
    d.cursor = (p - buf.data()) * 8 + off;
    return d;
}

// Encodes at `lead` with `stuffing` extra bits, checks the cursor and the ones, decodes back
// (also with the buffer ending at the read bound).
void RoundTrip(Granule q, int sf, int lead, int stuffing) {
    const FrameHeader_MP3 h = Header(1, sf);
    const int64_t bits = CountBits(q, sf);
    ASSERT_GE(bits, 0);
    const int32_t hufSize = static_cast<int32_t>(bits + stuffing);
    // The decoder refuses a budget larger than part2_3_length, so the field is set to the exact
    // size. q is passed by value, so the caller's granule keeps its own length.
    q.g.part2_3_length = hufSize;
    // The nonzero fill makes a stray write visible in the byte after the coded data.
    std::vector<uint8_t> buf(2400, 0xA5);
    // Makes the first byte look partly written: the top lead bits stay and the rest are zero. For
    // lead 3 the mask is 0xE0, which turns 0xA5 into 0xA0.
    buf[0] &= static_cast<uint8_t>(0xFF00u >> lead);
    uint8_t* w = buf.data();
    int32_t off = lead;
    // A budget one bit short of the need must be refused with the cursor unmoved. The guard is
    // there because with no bits to code the budget would be -1, a different case. The working
    // cursor w is kept out of this attempt.
    if (bits > 0) {
        uint8_t* w2 = w;
        int32_t off2 = off;
        ASSERT_EQ(zelsHuffmanEncode_MP3_32s1u(q.ix.data(), &w2, &off2, &h, &q.g, q.count1Len, hufSize - stuffing - 1),
                  StatusBadArgument);
        ASSERT_EQ(w2, w);
    }
    ASSERT_EQ(zelsHuffmanEncode_MP3_32s1u(q.ix.data(), &w, &off, &h, &q.g, q.count1Len, hufSize), StatusOk);
    const int64_t end = lead + int64_t{hufSize};
    // The cursor must stand after the whole budget, stuffing included, not after the last code
    // word.
    ASSERT_EQ((w - buf.data()) * 8 + off, end);
    for (int64_t i = lead + bits; i < end; ++i) ASSERT_EQ(BitAt(buf.data(), i), 1) << "stuffing bit " << i;
    if (end % 8 != 0) {
        // With end % 8 == 5 the mask is 0x07, the three bits not yet written.
        ASSERT_EQ(buf[end / 8] & (0xFF >> (end % 8)), 0);  // the rest of the last byte is cleared
    }
    // Rounding up gives the first byte the encoder had no reason to touch: index 2 for end 16,
    // index 3 for end 17.
    EXPECT_EQ(buf[(end + 7) / 8], 0xA5);

    // Starting from a value no line is expected to hold by default shows that the decoder fills
    // all 576 lines, including the zeros above the coded part.
    std::vector<int32_t> is(576, 0x7777);
    int32_t bound = -1;
    uint8_t* p = buf.data();
    int32_t roff = lead;
    ASSERT_EQ(zelsHuffmanDecode_MP3_1u32s(&p, &roff, is.data(), &bound, &q.g, &h, hufSize), StatusOk);
    ASSERT_EQ((p - buf.data()) * 8 + roff, end);
    const std::vector<int32_t> expect = Expected(q, sf);
    ASSERT_EQ(is, expect);
    int32_t last = 576;
    while (last > 0 && expect[last - 1] == 0) --last;
    // The bound is one past the last nonzero line, not the end of the coded regions, so trailing
    // coded zeros don't count.
    EXPECT_EQ(bound, last);
    // The read bound is measured from the byte with the last budget bit, which a zero budget
    // doesn't have.
    if (hufSize > 0) {
        const Decoded d = DecodeAtReadBound(buf, lead, q.g, h, hufSize);
        ASSERT_EQ(d.status, StatusOk);
        ASSERT_EQ(d.is, expect);
        EXPECT_EQ(d.bound, last);
        EXPECT_EQ(d.cursor, end);
    }
}

// Uses a fixed seed, so a failure repeats. The six trials per table visit each sampling index
// twice, start at bit offsets 0 to 5 and add 0 to 15 stuffing bits in steps of 3. Tables without
// code words are included and must round-trip as zeros.
TEST(Mp3Huffman, EveryTableRoundTripsItsLargestValues) {
    std::mt19937 rng(29);
    for (int t = 0; t < 32; ++t) {
        for (int trial = 0; trial < 6; ++trial) {
            SCOPED_TRACE(testing::Message() << "table " << t << " trial " << trial);
            RoundTrip(RandomGranule(rng, trial % 3, t), trial % 3, trial % 8, trial * 3);
        }
    }
}

// Leaves table, region layout, offset and stuffing to chance, which also mixes different tables
// inside one granule.
TEST(Mp3Huffman, RandomLayoutsRoundTrip) {
    std::mt19937 rng(2929);
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        const int sf = static_cast<int>(rng() % 3);
        RoundTrip(RandomGranule(rng, sf), sf, static_cast<int>(rng() % 8), static_cast<int>(rng() % 40));
        // A failed ASSERT inside RoundTrip returns only from that function, so the loop has to
        // look for it and stop at the first broken trial.
        if (HasFatalFailure()) return;
    }
}

TEST(Mp3Huffman, RegionAndBudgetEdges) {
    std::mt19937 rng(4);
    // No count1 region when big_values is 288.
    Granule full = RandomGranule(rng, 0, 24);
    // The granule was drawn with fewer pairs at most sizes, so after widening the area to all 576
    // lines each line gets a fresh table 24 value, and the count1 length must drop to 0 to keep
    // the layout legal.
    full.g.big_values = 288;
    for (int32_t i = 0; i < 576; ++i) full.ix[i] = RandomValue(rng, 24);
    full.count1Len = 0;
    RoundTrip(full, 0, 3, 17);
    // Count1 quadruples up to the last line.
    Granule quads;
    quads.g.count1table_select = 1;
    quads.count1Len = 576;
    for (int32_t& v : quads.ix) v = Signed(rng, rng() & 1);
    RoundTrip(quads, 1, 0, 5);
    // The last nonzero value at 417 gives the bound 418; nothing nonzero gives 0.
    Granule q417 = RandomGranule(rng, 2, 13);
    q417.g.big_values = 209;
    std::fill(q417.ix.begin() + 400, q417.ix.end(), 0);
    q417.ix[417] = -3;
    // Two all-zero quadruples follow the last nonzero value. They cost bits but must not raise the
    // bound above 418.
    q417.count1Len = 8;
    RoundTrip(q417, 2, 6, 0);
    Granule zero;
    // Fifty pairs of zeros still cost code words, so this decodes a nonempty budget whose bound is
    // nevertheless 0.
    zero.g.big_values = 50;
    zero.g.table_select[0] = zero.g.table_select[1] = zero.g.table_select[2] = 5;
    RoundTrip(zero, 0, 1, 9);
}

TEST(Mp3Huffman, ZeroBudgetAndTheDiscardedQuadruple) {
    const FrameHeader_MP3 h = Header();
    GranuleSideInfo_MP3 g{};
    // The side information announces 100 pairs and 50 bits, yet the call passes a budget of 0. The
    // budget wins: the call succeeds, consumes nothing and overwrites all 576 lines with zeros.
    g.big_values = 100;
    g.table_select[0] = g.table_select[1] = g.table_select[2] = 15;
    g.part2_3_length = 50;
    std::vector<uint8_t> bytes(64, 0x5C);
    std::vector<int32_t> is(576, 9);
    int32_t bound = -1, off = 5;
    uint8_t* p = bytes.data();
    ASSERT_EQ(zelsHuffmanDecode_MP3_1u32s(&p, &off, is.data(), &bound, &g, &h, 0), StatusOk);
    EXPECT_EQ(p, bytes.data());
    EXPECT_EQ(off, 5);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(is, std::vector<int32_t>(576, 0));

    // Count1 table A: three quadruples; a budget one bit short drops the third.
    Granule q;
    q.g.count1table_select = 0;
    q.count1Len = 12;
    const int32_t vals[12] = {1, 0, -1, 1, 0, 0, 0, 1, -1, 1, 1, -1};
    std::copy(vals, vals + 12, q.ix.begin());
    const int64_t bits = CountBits(q, 0);
    std::vector<uint8_t> buf(16, 0);
    uint8_t* w = buf.data();
    int32_t woff = 0;
    ASSERT_EQ(zelsHuffmanEncode_MP3_32s1u(q.ix.data(), &w, &woff, &h, &q.g, 12, static_cast<int32_t>(bits)), StatusOk);
    // Takes away the last bit of the third quadruple. The side information must shrink with the
    // budget so that the two stay consistent.
    q.g.part2_3_length = static_cast<int32_t>(bits - 1);
    p = buf.data();
    off = 0;
    ASSERT_EQ(zelsHuffmanDecode_MP3_1u32s(&p, &off, is.data(), &bound, &q.g, &h, q.g.part2_3_length), StatusOk);
    // The cursor ends at the budget, not after the quadruple that ran over it. Pairs behave
    // differently: there the cursor stays after the overrunning pair.
    EXPECT_EQ((p - buf.data()) * 8 + off, bits - 1);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(is[i], vals[i]) << i;
    for (int i = 8; i < 576; ++i) EXPECT_EQ(is[i], 0) << i;
    EXPECT_EQ(bound, 8);
}

// Every pair of every table (with random signs and escape bits) at every budget near the end of
// its bits, read at the read bound: a budget that ends inside pair p gives StatusBadData with
// pairs 0..p written, the rest untouched, and the cursor right after pair p. Covers the decoder's
// look-ups (whole pairs, codes needing escape or sign bits past the first level, longer codes)
// and both the unchecked runs and the checked pairs near the budget's end.
TEST(Mp3Huffman, TruncatedBudgetsStopAfterTheOverrunningPair) {
    std::mt19937 rng(31);
    const FrameHeader_MP3 h = Header(1, 0);
    for (int t = 1; t < 32; ++t) {
        const auto& e = HuffmanDirectory_MP3[t];
        // Tables without code words have no pair that could be cut short.
        if (e.codes == nullptr) continue;
        SCOPED_TRACE(testing::Message() << "table " << t);
        GranuleSideInfo_MP3 g{};
        g.big_values = 288;
        // The three regions share one table, so the counts don't affect the coded bits, but the
        // decoder still has to cross two region ends.
        g.region0_count = 7, g.region1_count = 7;
        g.table_select[0] = g.table_select[1] = g.table_select[2] = t;
        std::vector<int32_t> ix(576);
        std::vector<int64_t> pairEnd(288);  // bits up to the end of each pair
        const uint32_t pairsInTable = e.xlen * e.xlen;
        int64_t bits = 0;
        for (int32_t p = 0; p < 288; ++p) {
            // Adding zero or one full cycle leaves k equal to p modulo pairsInTable, so the pairs
            // come up in order and repeat. A 16 by 16 table shows its 256 pairs in the first 256
            // positions and the first 32 again after that.
            const uint32_t k = (static_cast<uint32_t>(p) + rng() % 2 * pairsInTable) % pairsInTable;
            uint32_t x = k / e.xlen, y = k % e.xlen;
            // In a table with linbits, 15 is the escape value, and the extra amount goes into the
            // escape bits. Adding 0 to linmax - 1 keeps the value within the table's range.
            if (e.linbits > 0 && x == 15) x += rng() % e.linmax;
            if (e.linbits > 0 && y == 15) y += rng() % e.linmax;
            ix[2 * p] = Signed(rng, x);
            ix[2 * p + 1] = Signed(rng, y);
            bits += zel::CountBigValuesMP3(&ix[2 * p], 2, t);
            // A running total, so pairEnd rises strictly and can be searched by budget below.
            pairEnd[p] = bits;
        }
        const int32_t lead = t % 8;
        // The spare 32 bytes cover the read-ahead that DecodeAtReadBound copies after the last
        // budget byte.
        std::vector<uint8_t> buf(bits / 8 + 32, 0);
        uint8_t* w = buf.data();
        int32_t off = lead;
        g.part2_3_length = static_cast<int32_t>(bits);
        ASSERT_EQ(zelsHuffmanEncode_MP3_32s1u(ix.data(), &w, &off, &h, &g, 0, g.part2_3_length), StatusOk);
        // Steps of 1 to 29 bits sample the long stretch, then the last 100 bits are tried one by
        // one. No step can jump over the end, so the full budget is also tested.
        for (int64_t budget = 1; budget <= bits; budget += budget < bits - 100 ? 1 + rng() % 29 : 1) {
            SCOPED_TRACE(testing::Message() << "budget " << budget << " of " << bits);
            GranuleSideInfo_MP3 gb = g;
            gb.part2_3_length = static_cast<int32_t>(budget);
            const Decoded d = DecodeAtReadBound(buf, lead, gb, h, static_cast<int32_t>(budget));
            // Finds the first pair that ends after the budget, which is also the number of pairs
            // that fit. With ends 3, 8, 12 and budget 8 it gives 2: pairs 0 and 1 fit exactly and
            // pair 2 overruns.
            const int32_t p = static_cast<int32_t>(
                std::upper_bound(pairEnd.begin(), pairEnd.end(), budget) - pairEnd.begin());
            // Only the full budget lets all 288 pairs fit, so this is the one successful case for
            // each table.
            if (p == 288) {
                ASSERT_EQ(d.status, StatusOk);
                ASSERT_EQ(d.is, ix);
                ASSERT_EQ(d.cursor, lead + budget);
                continue;
            }
            ASSERT_EQ(d.status, StatusBadData);
            // The overrunning pair is decoded whole before the error is reported, so the cursor
            // lies past the budget.
            ASSERT_EQ(d.cursor, lead + pairEnd[p]);
            // Lines up to and including pair p are written, 2 * p + 2 in all. The marker in the
            // later lines shows that the decoder doesn't clear the rest on failure.
            for (int32_t i = 0; i < 576; ++i) ASSERT_EQ(d.is[i], i < 2 * p + 2 ? ix[i] : 0x7777) << i;
            // On bad data the bound is not stored, so a caller can't rely on it.
            ASSERT_EQ(d.bound, -1);
        }
    }
}

// Count1 quadruples of both tables at every budget, read at the read bound: the quadruples that
// fit are kept, one that overruns is dropped, the rest are 0 and the cursor is at the budget.
// Dense quadruples and sparse ones (long runs of the quadruple 0, up to line 575).
TEST(Mp3Huffman, Count1BudgetsKeepTheQuadruplesThatFit) {
    std::mt19937 rng(41);
    const FrameHeader_MP3 h = Header(1, 1);
    for (int tableB = 0; tableB < 2; ++tableB) {
        for (int32_t lead = 0; lead < 8; lead += 3) {
            // Offsets 0 and 6 use sparse data and offset 3 dense data, for both tables.
            const bool sparse = lead != 3;
            SCOPED_TRACE(testing::Message() << "table " << (tableB ? "B" : "A") << " lead " << lead
                                            << (sparse ? " sparse" : " dense"));
            GranuleSideInfo_MP3 g{};
            g.big_values = 6;  // 12 lines of table 1 (region 0 ends at line 4)
            g.table_select[0] = g.table_select[1] = g.table_select[2] = 1;
            g.count1table_select = tableB;
            std::vector<int32_t> ix(576);
            for (int32_t i = 0; i < 12; ++i) ix[i] = Signed(rng, rng() & 1);
            // All three regions use table 1, so one count over the 12 lines equals the sum over
            // the regions.
            const int64_t bigBits = zel::CountBigValuesMP3(ix.data(), 12, 1);
            std::vector<int64_t> quadEnd;
            int64_t bits = bigBits;
            for (int32_t pos = 12; pos < 576; pos += 4) {
                const bool zero = sparse && (pos < 60 || pos > 500 || rng() % 8 != 0);
                for (int32_t i = 0; i < 4; ++i) ix[pos + i] = !zero && rng() % 3 == 0 ? Signed(rng, 1) : 0;
                bits += zel::CountCount1MP3(&ix[pos], 4, tableB);
                // Entry n is the bit position, without lead, where quadruple n ends; the total
                // already includes the big values.
                quadEnd.push_back(bits);
            }
            std::vector<uint8_t> buf(bits / 8 + 32, 0);
            uint8_t* w = buf.data();
            int32_t off = lead;
            g.part2_3_length = static_cast<int32_t>(bits);
            ASSERT_EQ(zelsHuffmanEncode_MP3_32s1u(ix.data(), &w, &off, &h, &g, 576 - 12, g.part2_3_length), StatusOk);
            // Starts where the big values end, so no pair is ever cut and the status stays OK;
            // only the count1 handling varies.
            for (int64_t budget = bigBits; budget <= bits; ++budget) {
                SCOPED_TRACE(budget);
                GranuleSideInfo_MP3 gb = g;
                gb.part2_3_length = static_cast<int32_t>(budget);
                const Decoded d = DecodeAtReadBound(buf, lead, gb, h, static_cast<int32_t>(budget));
                ASSERT_EQ(d.status, StatusOk);
                ASSERT_EQ(d.cursor, lead + budget);
                // Counts the quadruples that end at or before the budget. A budget equal to
                // bigBits keeps none, leaving the 12 big-value lines; one that reaches exactly the
                // end of the first quadruple keeps 16 lines.
                const int32_t kept = 12 + 4 * static_cast<int32_t>(
                    std::upper_bound(quadEnd.begin(), quadEnd.end(), budget) - quadEnd.begin());
                int32_t bound = 0;
                for (int32_t i = 0; i < 576; ++i) {
                    const int32_t want = i < kept ? ix[i] : 0;
                    ASSERT_EQ(d.is[i], want) << i;
                    // The lines are visited in ascending order, so the last nonzero one sets the
                    // bound.
                    if (want != 0) bound = i + 1;
                }
                ASSERT_EQ(d.bound, bound);
            }
        }
    }
}

// A caller's long table with odd region ends: a region's last pair takes the line after its end,
// and the next region starts after that pair.
TEST(Mp3Huffman, OddRegionEndsFromTheCallersTable) {
    std::mt19937 rng(53);
    int16_t longTable[6][23];
    // Copies the built-in table as a starting point, so only the two changed entries differ from
    // it. The local array must have the same 6 by 23 layout.
    std::memcpy(longTable, zel::SfbTableLong_MP3, sizeof longTable);
    longTable[3][1] = 35, longTable[3][2] = 61;  // MPEG-1 44.1 kHz: region ends 35 and 61
    GranuleSideInfo_MP3 g{};
    g.big_values = 40;
    // Counts of 0 mean one band each, so the region ends are entries 1 and 2 of the row, exactly
    // the two entries changed above.
    g.region0_count = 0, g.region1_count = 0;
    g.table_select[0] = 5, g.table_select[1] = 13, g.table_select[2] = 24;
    std::vector<int32_t> ix(576);
    for (int32_t i = 0; i < 80; ++i) ix[i] = RandomValue(rng, i < 36 ? 5 : i < 62 ? 13 : 24);
    std::vector<uint8_t> buf(400, 0);
    zel::BitWriterMP3 w(buf.data(), 3);
    // The bits are written region by region because the encoder call takes no band table and would
    // use the built-in ends. The lengths 36, 26 and 18 add up to the 80 big-value lines.
    int64_t bits = zel::EncodeBigValuesMP3(ix.data(), 36, w, 5);  // pairs at 0, 2, .., 34
    bits += zel::EncodeBigValuesMP3(ix.data() + 36, 26, w, 13);   // 36, .., 60
    bits += zel::EncodeBigValuesMP3(ix.data() + 62, 18, w, 24);   // 62, .., 78
    uint8_t* end;
    int32_t endOff;
    // Finishes the writer before the decoder reads the buffer. The returned position isn't needed,
    // since the decoder's cursor is checked against the counted bits.
    w.Finish(&end, &endOff);
    g.part2_3_length = static_cast<int32_t>(bits);
    const FrameHeader_MP3 h = Header(1, 0);
    std::vector<int32_t> is(576, 0x7777);
    int32_t bound = -1, off = 3;
    uint8_t* p = buf.data();
    ASSERT_EQ(zelsHuffmanDecodeSfb_MP3_1u32s(&p, &off, is.data(), &bound, &g, &h, g.part2_3_length, &longTable[0][0]),
              StatusOk);
    EXPECT_EQ(is, ix);
    EXPECT_EQ((p - buf.data()) * 8 + off, 3 + bits);
}

// The caller's tables with the partition rows (8, 0) and (6, 0) decode like the built-in form;
// other rows move region 0 of a mixed block by the window-band rule.
TEST(Mp3Huffman, CallerTablesAndMixedPartitions) {
    int16_t mbp[6][2] = {{6, 0}, {6, 0}, {6, 0}, {8, 0}, {8, 0}, {8, 0}};
    std::mt19937 rng(77);
    for (int trial = 0; trial < 300; ++trial) {
        const int id = static_cast<int>(rng() & 1), sf = static_cast<int>(rng() % 3);
        const FrameHeader_MP3 h = Header(id, sf);
        GranuleSideInfo_MP3 g{};
        g.big_values = static_cast<int32_t>(rng() % 289);
        g.window_switching_flag = static_cast<int32_t>(rng() & 1);
        // Keeps the flag and block type consistent, so trials aren't lost to a side-information
        // error.
        g.block_type = g.window_switching_flag ? 1 + static_cast<int32_t>(rng() % 3) : 0;
        g.mixed_block_flag = static_cast<int32_t>(rng() & 1);
        g.region0_count = static_cast<int32_t>(rng() % 12), g.region1_count = static_cast<int32_t>(rng() % 8);
        for (int32_t& t : g.table_select) t = static_cast<int32_t>(rng() % 32);
        // An upper limit for the random budget, which is at most 3999 bits. From offset 3 that
        // ends within byte 500, so the 600 random bytes also cover the read-ahead.
        g.part2_3_length = 4000;
        std::vector<uint8_t> bytes(600);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
        const int32_t hufSize = static_cast<int32_t>(rng() % 4000);
        // The outputs and bounds start out different, so a value that both forms failed to write
        // would show up as a mismatch after success.
        std::vector<int32_t> a(576, 1), b(576, 2);
        int32_t boundA = -1, boundB = -2, offA = 3, offB = 3;
        uint8_t *pa = bytes.data(), *pb = bytes.data();
        const ZelStatus sa = zelsHuffmanDecode_MP3_1u32s(&pa, &offA, a.data(), &boundA, &g, &h, hufSize);
        const ZelStatus sb = zelsHuffmanDecodeSfbMbp_MP3_1u32s(&pb, &offB, b.data(), &boundB, &g, &h, hufSize,
                                                               &zel::SfbTableLong_MP3[0][0],
                                                               &zel::SfbTableShort_MP3[0][0], &mbp[0][0]);
        ASSERT_EQ(sa, sb) << trial;
        ASSERT_EQ(pa, pb);
        ASSERT_EQ(offA, offB);
        // Status and cursor must agree in every case, but the lines are compared only on success:
        // after bad data the unwritten rest still holds the different fills.
        if (sa == StatusOk) {
            ASSERT_EQ(a, b);
            ASSERT_EQ(boundA, boundB);
        }
    }

    // Row (8, 2) at 44.1 kHz: region 0 = L[8] + two widths of short band 3 = 36 + 4 + 4 = 44,
    // which is where an unswitched granule with region0_count 8 ends region 0.
    Granule q = RandomGranule(rng, 0);
    q.g.window_switching_flag = 0, q.g.block_type = 0;
    q.g.big_values = 100;
    q.g.region0_count = 8, q.g.region1_count = 12;
    q.g.table_select[0] = 7, q.g.table_select[1] = 24, q.g.table_select[2] = 24;
    for (int32_t i = 0; i < 200; ++i) q.ix[i] = RandomValue(rng, i < 44 ? 7 : 24);
    q.count1Len = 0;
    const int32_t bits = static_cast<int32_t>(CountBits(q, 0));
    std::vector<uint8_t> buf(600, 0);
    uint8_t* w = buf.data();
    int32_t off = 0;
    const FrameHeader_MP3 h = Header(1, 0);
    ASSERT_EQ(zelsHuffmanEncode_MP3_32s1u(q.ix.data(), &w, &off, &h, &q.g, 0, bits), StatusOk);
    // The same bits are now described as a mixed block, so only the partition row can tell the
    // decoder that region 0 ends at 44.
    GranuleSideInfo_MP3 mixed = q.g;
    mixed.window_switching_flag = 1, mixed.block_type = 2, mixed.mixed_block_flag = 1;
    mixed.part2_3_length = bits;
    // Row 3 is the one for ID 1 and sampling index 0, matching the header h.
    mbp[3][0] = 8, mbp[3][1] = 2;
    std::vector<int32_t> is(576);
    int32_t bound;
    uint8_t* p = buf.data();
    off = 0;
    ASSERT_EQ(zelsHuffmanDecodeSfbMbp_MP3_1u32s(&p, &off, is.data(), &bound, &mixed, &h, bits,
                                                &zel::SfbTableLong_MP3[0][0], &zel::SfbTableShort_MP3[0][0],
                                                &mbp[0][0]),
              StatusOk);
    EXPECT_EQ((p - buf.data()) * 8 + off, bits);
    // Only the 200 coded lines are compared, because q.ix may still hold values above them from
    // the random granule that were never encoded.
    EXPECT_EQ(std::vector<int32_t>(is.begin(), is.begin() + 200), std::vector<int32_t>(q.ix.begin(), q.ix.begin() + 200));

    // Rows outside the tables are refused before anything is written.
    const int16_t bad[][2] = {{23, 0}, {-1, 0}, {8, -1}, {8, 40}, {22, 1}};
    // The rows cover an index past the 23-entry long row, a negative number in each column, a
    // second column far too large, and 22 with a further width on top of the row's last entry.
    for (const auto& row : bad) {
        SCOPED_TRACE(testing::Message() << row[0] << " " << row[1]);
        mbp[3][0] = row[0], mbp[3][1] = row[1];
        std::vector<int32_t> out(576, 5);
        int32_t bnd = -9;
        p = buf.data();
        off = 0;
        EXPECT_EQ(zelsHuffmanDecodeSfbMbp_MP3_1u32s(&p, &off, out.data(), &bnd, &mixed, &h, bits,
                                                    &zel::SfbTableLong_MP3[0][0],
                                                    &zel::SfbTableShort_MP3[0][0], &mbp[0][0]),
                  StatusBadArgument);
        EXPECT_EQ(p, buf.data());
        EXPECT_EQ(out, std::vector<int32_t>(576, 5));
        EXPECT_EQ(bnd, -9);
    }
}

// ---- argument checks ----

struct DecodeCase {
    const char* what;
    FrameHeader_MP3 h;
    GranuleSideInfo_MP3 g;
    int32_t offset, hufSize;
    // Two expected results, because the forms check in a different order: sfb holds for the
    // built-in form and the one with a long table, mbp for the form that also takes the partition
    // table.
    ZelStatus sfb, mbp;
};

// Starts from side information the codec accepts and lets edit spoil it, so each case names just
// the fields that matter. edit is a plain function pointer, so the lambdas passed in can't capture
// anything.
GranuleSideInfo_MP3 Side(void (*edit)(GranuleSideInfo_MP3&)) {
    GranuleSideInfo_MP3 g{};
    // The limit for the budget in the cases: 101 is refused and 10 is fine.
    g.part2_3_length = 100;
    g.big_values = 10;
    g.region0_count = 3, g.region1_count = 3;
    g.table_select[0] = g.table_select[1] = g.table_select[2] = 1;
    edit(g);
    return g;
}

TEST(Mp3Huffman, DecoderChecksInOrderWriteNothing) {
    const FrameHeader_MP3 ok = Header(), badId = Header(2), negId = Header(-1), badSf = Header(1, 3),
                          negSf = Header(0, -1);
    FrameHeader_MP3 badLayer = Header();
    badLayer.layer = 3;
    const auto plain = [](GranuleSideInfo_MP3&) {};
    // Several cases carry two errors at once, and the status shows which check comes first. With
    // big_values 289 and a bad ID, the first two forms report the side information and the
    // partition form reports the header. The zero-budget cases show that validation still takes
    // place when there is nothing to decode.
    const DecodeCase cases[] = {
        {"offset 8", badId, Side(plain), 8, 10, StatusBadArgument, StatusBadArgument},
        {"offset -1", ok, Side(plain), -1, 10, StatusBadArgument, StatusBadArgument},
        {"hufSize -1", ok, Side(plain), 0, -1, StatusBadArgument, StatusBadSideInfo},
        {"hufSize above part2_3_length", ok, Side(plain), 0, 101, StatusBadArgument, StatusBadSideInfo},
        {"big_values 289", badId, Side([](GranuleSideInfo_MP3& g) { g.big_values = 289; }), 0, 10,
         StatusBadSideInfo, StatusBadFrameHeader},
        {"big_values -1", ok, Side([](GranuleSideInfo_MP3& g) { g.big_values = -1; }), 0, 10,
         StatusBadSideInfo, StatusBadSideInfo},
        {"block_type -1", ok, Side([](GranuleSideInfo_MP3& g) { g.block_type = -1; }), 0, 10,
         StatusBadSideInfo, StatusBadSideInfo},
        {"window_switching_flag 2", ok, Side([](GranuleSideInfo_MP3& g) { g.window_switching_flag = 2; }), 0, 10,
         StatusBadSideInfo, StatusBadSideInfo},
        {"count1table_select -1", ok, Side([](GranuleSideInfo_MP3& g) { g.count1table_select = -1; }), 0, 10,
         StatusBadSideInfo, StatusBadSideInfo},
        {"ID 2", badId, Side(plain), 0, 10, StatusBadFrameHeader, StatusBadFrameHeader},
        {"ID -1", negId, Side(plain), 0, 10, StatusBadFrameHeader, StatusBadFrameHeader},
        {"layer", badLayer, Side(plain), 0, 10, StatusBadFrameHeader, StatusBadFrameHeader},
        {"sampling_frequency 3", badSf, Side(plain), 0, 10, StatusBadFrameHeader, StatusBadFrameHeader},
        {"sampling_frequency -1", negSf, Side(plain), 0, 10, StatusBadFrameHeader, StatusBadFrameHeader},
        {"switched block_type 0", badLayer, Side([](GranuleSideInfo_MP3& g) { g.window_switching_flag = 1; }), 0, 10,
         StatusBadFrameHeader, StatusBadSideInfo},
        {"switched block_type 0, zero budget", ok, Side([](GranuleSideInfo_MP3& g) { g.window_switching_flag = 1; }),
         0, 0, StatusBadSideInfo, StatusBadSideInfo},
        {"region0_count -1", ok, Side([](GranuleSideInfo_MP3& g) { g.region0_count = -1; }), 0, 0,
         StatusBadSideInfo, StatusBadSideInfo},
        {"region counts 21", ok, Side([](GranuleSideInfo_MP3& g) { g.region0_count = 15, g.region1_count = 6; }), 0,
         10, StatusBadSideInfo, StatusBadSideInfo},
        {"table_select 32, zero budget", ok, Side([](GranuleSideInfo_MP3& g) { g.table_select[2] = 32; }), 0, 0,
         StatusBadSideInfo, StatusBadSideInfo},
        {"switched, third table unused", ok, Side([](GranuleSideInfo_MP3& g) {
             // A switched granule has no region 2, so a negative table number there must be
             // accepted.
             g.window_switching_flag = 1, g.block_type = 2, g.table_select[2] = -5; }),
         0, 0, StatusOk, StatusOk},
    };
    int16_t mbp[6][2] = {{6, 0}, {6, 0}, {6, 0}, {8, 0}, {8, 0}, {8, 0}};
    const int16_t* L = &zel::SfbTableLong_MP3[0][0];
    const int16_t* S = &zel::SfbTableShort_MP3[0][0];
    std::vector<uint8_t> bytes(64, 0);
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (int form = 0; form < 3; ++form) {
            std::vector<int32_t> is(576, 5);
            int32_t bound = -9, off = c.offset;
            uint8_t* p = bytes.data();
            const ZelStatus s =
                form == 0   ? zelsHuffmanDecode_MP3_1u32s(&p, &off, is.data(), &bound, &c.g, &c.h, c.hufSize)
                : form == 1 ? zelsHuffmanDecodeSfb_MP3_1u32s(&p, &off, is.data(), &bound, &c.g, &c.h, c.hufSize, L)
                            : zelsHuffmanDecodeSfbMbp_MP3_1u32s(&p, &off, is.data(), &bound, &c.g, &c.h, c.hufSize,
                                                                L, S, &mbp[0][0]);
            EXPECT_EQ(s, form == 2 ? c.mbp : c.sfb) << "form " << form;
            // A refused call must leave the cursor, the bound and the output as they were, so the
            // caller can correct its arguments and try again.
            if (s != StatusOk) {
                EXPECT_EQ(p, bytes.data());
                EXPECT_EQ(off, c.offset);
                EXPECT_EQ(bound, -9);
                EXPECT_EQ(is[0], 5);
            }
        }
    }
    // Null pointers, the tables after the six and before the byte pointer.
    std::vector<int32_t> is(576);
    int32_t bound, off = 0;
    uint8_t* p = bytes.data();
    uint8_t* null = nullptr;
    const GranuleSideInfo_MP3 g = Side(plain);
    EXPECT_EQ(zelsHuffmanDecodeSfb_MP3_1u32s(&p, &off, is.data(), &bound, &g, &ok, 0, nullptr), StatusNullPointer);
    // Here the address of the pointer is valid, but the byte pointer stored in it is null, which
    // must also be reported.
    EXPECT_EQ(zelsHuffmanDecodeSfb_MP3_1u32s(&null, &off, is.data(), &bound, &g, &ok, 0, L), StatusNullPointer);
    EXPECT_EQ(zelsHuffmanDecode_MP3_1u32s(&p, &off, is.data(), &bound, &g, nullptr, 0), StatusNullPointer);
    EXPECT_EQ(zelsHuffmanDecode_MP3_1u32s(&p, &off, is.data(), nullptr, &g, &ok, 0), StatusNullPointer);
    EXPECT_EQ(zelsHuffmanDecode_MP3_1u32s(&p, nullptr, is.data(), &bound, &g, &ok, 0), StatusNullPointer);
    for (int k = 0; k < 3; ++k) {
        // Rebuilt on each turn, so exactly one of the three tables is null at a time.
        const int16_t* t[3] = {L, S, &mbp[0][0]};
        t[k] = nullptr;
        EXPECT_EQ(zelsHuffmanDecodeSfbMbp_MP3_1u32s(&p, &off, is.data(), &bound, &g, &ok, 0, t[0], t[1], t[2]),
                  StatusNullPointer);
    }
    EXPECT_EQ(zelsHuffmanDecodeSfbMbp_MP3_1u32s(&null, &off, is.data(), &bound, &g, &ok, 0, L, S, &mbp[0][0]),
              StatusNullPointer);
}

TEST(Mp3Huffman, EncoderChecksInOrderWriteNothing) {
    struct Case {
        const char* what;
        FrameHeader_MP3 h;
        GranuleSideInfo_MP3 g;
        // at and value plant a single number in an otherwise zero spectrum. Side gives 20
        // big-value lines, so at 1 or 3 tests a table's range, and at 24 or 25 lies in the count1
        // region.
        int32_t offset, count1Len, hufSize, at, value;
        ZelStatus status;
    };
    const auto plain = [](GranuleSideInfo_MP3&) {};
    const FrameHeader_MP3 ok = Header(), lsf = Header(0);
    // The cases with an lsf header and a second error fix the order: bit offset and
    // side-information fields are reported before the header, which is refused on its own because
    // the encoder takes only ID 1. A count1 length of 560 fails since 20 + 560 exceeds 576 lines,
    // and lengths that aren't multiples of 4 are refused too.
    const Case cases[] = {
        {"offset 8", lsf, Side(plain), 8, 0, 1000, 0, 0, StatusBadArgument},
        {"big_values 289", lsf, Side([](GranuleSideInfo_MP3& g) { g.big_values = 289; }), 0, 0, 1000, 0, 0,
         StatusBadSideInfo},
        {"region counts 21", ok, Side([](GranuleSideInfo_MP3& g) { g.region0_count = 20, g.region1_count = 1; }), 0, 0,
         1000, 0, 0, StatusBadSideInfo},
        {"region1_count -1", ok, Side([](GranuleSideInfo_MP3& g) { g.region1_count = -1; }), 0, 0, 1000, 0, 0,
         StatusBadSideInfo},
        {"count1table_select 2", lsf, Side([](GranuleSideInfo_MP3& g) { g.count1table_select = 2; }), 0, 0, 1000, 0, 0,
         StatusBadSideInfo},
        {"LSF", lsf, Side(plain), 0, 0, 1000, 0, 0, StatusBadFrameHeader},
        {"count1Len beyond the granule", ok, Side(plain), 0, 560, 1000, 0, 0, StatusBadSideInfo},
        {"count1Len -4", ok, Side(plain), 0, -4, 1000, 0, 0, StatusBadSideInfo},
        {"count1Len 3, a partial quadruple", ok, Side([](GranuleSideInfo_MP3& g) { g.big_values = 0; }), 0, 3, 100, 0,
         1, StatusBadSideInfo},
        {"count1Len 6", ok, Side(plain), 0, 6, 1000, 24, -1, StatusBadSideInfo},
        {"table_select 32", ok, Side([](GranuleSideInfo_MP3& g) { g.table_select[0] = 32; }), 0, 0, 1000, 0, 0,
         StatusBadSideInfo},
        {"table_select -1", ok, Side([](GranuleSideInfo_MP3& g) { g.table_select[1] = -1; }), 0, 0, 1000, 0, 0,
         StatusBadSideInfo},
        {"magnitude 2 in table 1", ok, Side(plain), 0, 0, 1000, 3, -2, StatusBadSideInfo},
        {"magnitude 16 in table 15", ok, Side([](GranuleSideInfo_MP3& g) { g.table_select[0] = 15; }), 0, 0, 1000, 1,
         16, StatusBadSideInfo},
        {"escape beyond linbits", ok, Side([](GranuleSideInfo_MP3& g) { g.table_select[0] = 16; }), 0, 0, 1000, 1, 17,
         StatusBadSideInfo},
        {"INT32_MIN", ok, Side([](GranuleSideInfo_MP3& g) { g.table_select[0] = 31; }), 0, 0, 1000, 1, INT32_MIN,
         StatusBadSideInfo},
        {"count1 magnitude 2", ok, Side(plain), 0, 8, 1000, 25, 2, StatusBadSideInfo},
        {"bits above hufSize", ok, Side(plain), 0, 0, 3, 0, 0, StatusBadArgument},
        {"empty region with a bad table", ok, Side([](GranuleSideInfo_MP3& g) {
             g.big_values = 2, g.table_select[1] = 99, g.table_select[2] = -3; }), 0, 0, 100, 0, 0, StatusOk},
        {"table 4 ignores its values", ok, Side([](GranuleSideInfo_MP3& g) { g.table_select[0] = 4; }), 0, 0, 1000, 2,
         9999, StatusOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int32_t> ix(576, 0);
        ix[c.at] = c.value;
        std::vector<uint8_t> buf(600, 0x3C);
        uint8_t* w = buf.data();
        int32_t off = c.offset;
        EXPECT_EQ(zelsHuffmanEncode_MP3_32s1u(ix.data(), &w, &off, &c.h, &c.g, c.count1Len, c.hufSize), c.status);
        // Even errors found in the values themselves, or a budget that is too small, must leave
        // the whole buffer and the cursor unchanged.
        if (c.status != StatusOk) {
            EXPECT_EQ(w, buf.data());
            EXPECT_EQ(off, c.offset);
            EXPECT_EQ(buf, std::vector<uint8_t>(600, 0x3C));
        }
    }
    std::vector<int32_t> ix(576, 0);
    uint8_t buf[8];
    uint8_t* w = buf;
    uint8_t* null = nullptr;
    int32_t off = 0;
    const GranuleSideInfo_MP3 g = Side(plain);
    EXPECT_EQ(zelsHuffmanEncode_MP3_32s1u(nullptr, &w, &off, &ok, &g, 0, 0), StatusNullPointer);
    EXPECT_EQ(zelsHuffmanEncode_MP3_32s1u(ix.data(), nullptr, &off, &ok, &g, 0, 0), StatusNullPointer);
    // The second null case for the output: the pointer to the cursor is valid but the cursor is
    // null.
    EXPECT_EQ(zelsHuffmanEncode_MP3_32s1u(ix.data(), &null, &off, &ok, &g, 0, 0), StatusNullPointer);
    EXPECT_EQ(zelsHuffmanEncode_MP3_32s1u(ix.data(), &w, nullptr, &ok, &g, 0, 0), StatusNullPointer);
    EXPECT_EQ(zelsHuffmanEncode_MP3_32s1u(ix.data(), &w, &off, nullptr, &g, 0, 0), StatusNullPointer);
    EXPECT_EQ(zelsHuffmanEncode_MP3_32s1u(ix.data(), &w, &off, &ok, nullptr, 0, 0), StatusNullPointer);
}

// A granule-channel that codes nothing (hufSize 0) writes no bit, so it stores no byte: its
// cursor may stand at bit 0 right past the caller's buffer, as after a main-data buffer sized to
// the bits of the granule-channels before it.
TEST(Mp3Huffman, ZeroBitsTouchNoByte) {
    const FrameHeader_MP3 h = Header();
    const std::vector<int32_t> ix(576, 0);
    GranuleSideInfo_MP3 empty{};
    GranuleSideInfo_MP3 table0{};  // big values coded with table 0 cost nothing
    table0.big_values = 20;
    table0.region0_count = 2, table0.region1_count = 1;
    for (const GranuleSideInfo_MP3& g : {empty, table0}) {
        SCOPED_TRACE(g.big_values);
        // An empty buffer placed against the guard makes data() the first unreadable address, so
        // even loading the current byte and storing it back unchanged would fault.
        zeltest::GuardedBuffer buf({}, zeltest::GuardedBuffer::kEndAtGuard);
        uint8_t* w = buf.data();
        int32_t off = 0;
        ASSERT_EQ(zelsHuffmanEncode_MP3_32s1u(ix.data(), &w, &off, &h, &g, 0, 0), StatusOk);
        EXPECT_EQ(w, buf.data());
        EXPECT_EQ(off, 0);
        // Within a byte: the byte keeps all its bits.
        zeltest::GuardedBuffer one({0xB6}, zeltest::GuardedBuffer::kEndAtGuard);
        // The cursor stands in the middle of a byte that already holds data on both sides of bit
        // 5; neither side may be cleared.
        w = one.data();
        off = 5;
        ASSERT_EQ(zelsHuffmanEncode_MP3_32s1u(ix.data(), &w, &off, &h, &g, 0, 0), StatusOk);
        EXPECT_EQ(w, one.data());
        EXPECT_EQ(off, 5);
        EXPECT_EQ(one.data()[0], 0xB6);
    }
}

// All-zero values, no regions, 13 bits of stuffing from offset 3: five bits complete the byte,
// then one 0xFF byte.
TEST(Mp3Huffman, StuffingCompletesTheByteThenWholeBytes) {
    GranuleSideInfo_MP3 g{};
    const FrameHeader_MP3 h = Header();
    std::vector<int32_t> ix(576, 0);
    uint8_t buf[3] = {0xA0, 0x12, 0x34};
    uint8_t* w = buf;
    int32_t off = 3;
    // There are no big values and no count1 lines, so the whole budget is stuffing: 3 + 13 = 16
    // bits ends exactly on a byte boundary.
    ASSERT_EQ(zelsHuffmanEncode_MP3_32s1u(ix.data(), &w, &off, &h, &g, 0, 13), StatusOk);
    // The three earlier bits 101 survive and the low five become ones: 0xA0 | 0x1F = 0xBF.
    EXPECT_EQ(buf[0], 0xBF);
    EXPECT_EQ(buf[1], 0xFF);
    EXPECT_EQ(buf[2], 0x34);
    EXPECT_EQ(w, buf + 2);
    // Reaching a byte boundary is expressed as the next byte with offset 0, not as the old byte
    // with offset 8.
    EXPECT_EQ(off, 0);
}

// Random side information and bits whose budget ends 6 bytes before an unreadable page: every
// call returns a status, and reads stay inside.
TEST(Mp3Huffman, CorruptDataStaysInsideThePadding) {
    std::mt19937 rng(666);
    int16_t mbp[6][2] = {{6, 0}, {6, 0}, {6, 0}, {8, 0}, {8, 0}, {8, 0}};
    int bad = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        const int32_t lead = static_cast<int32_t>(rng() % 8);
        const int32_t hufSize = static_cast<int32_t>(rng() % 3000);
        const int64_t lastBit = lead + int64_t{hufSize} - 1;
        // With a zero budget the byte under the cursor counts as the last one. For lead 5 and
        // hufSize 20 the last bit is 24, in byte 3, so the buffer is 3 + 1 + 6 = 10 bytes long.
        const size_t bytes = static_cast<size_t>((hufSize == 0 ? lead : lastBit) / 8 + 1 + 6);
        std::vector<uint8_t> data(bytes);
        for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
        zeltest::GuardedBuffer buf(data, zeltest::GuardedBuffer::kEndAtGuard);
        const FrameHeader_MP3 h = Header(static_cast<int>(rng() & 1), static_cast<int>(rng() % 3));
        GranuleSideInfo_MP3 g{};
        g.part2_3_length = hufSize;
        g.big_values = static_cast<int32_t>(rng() % 289);
        g.window_switching_flag = static_cast<int32_t>(rng() & 1);
        // Drawn independently of the switching flag, so some trials combine the flag with block
        // type 0. That is why StatusBadSideInfo is among the results accepted below.
        g.block_type = static_cast<int32_t>(rng() % 4);
        g.mixed_block_flag = static_cast<int32_t>(rng() & 1);
        // The sum is at most 19, so the region counts by themselves are never the reason for a
        // refusal.
        g.region0_count = static_cast<int32_t>(rng() % 16), g.region1_count = static_cast<int32_t>(rng() % 5);
        for (int32_t& t : g.table_select) t = static_cast<int32_t>(rng() % 32);
        g.count1table_select = static_cast<int32_t>(rng() & 1);
        std::vector<int32_t> is(576);
        int32_t bound, off = lead;
        uint8_t* p = buf.data();
        // Alternates between the built-in form and the one with the caller's tables, so both are
        // held to the same read bound.
        const ZelStatus s = trial % 2 ? zelsHuffmanDecode_MP3_1u32s(&p, &off, is.data(), &bound, &g, &h, hufSize)
                                      : zelsHuffmanDecodeSfbMbp_MP3_1u32s(&p, &off, is.data(), &bound, &g, &h, hufSize,
                                                                          &zel::SfbTableLong_MP3[0][0],
                                                                          &zel::SfbTableShort_MP3[0][0], &mbp[0][0]);
        ASSERT_TRUE(s == StatusOk || s == StatusBadData || s == StatusBadSideInfo) << s;
        const int64_t cursor = (p - buf.data()) * 8 + off;
        if (s == StatusOk) {
            EXPECT_EQ(cursor, lead + hufSize);
        } else if (s == StatusBadData) {
            ++bad;
            // Decoding stops after the one pair that overran, so the cursor is past the budget,
            // but by no more than the length of a single pair.
            EXPECT_GT(cursor, lead + hufSize);
            EXPECT_LE(cursor, lead + hufSize + 45);
        }
    }
    // Makes sure the random data reaches the overrun path often enough for the checks above to
    // mean something.
    EXPECT_GT(bad, 100);
}

}  // namespace
