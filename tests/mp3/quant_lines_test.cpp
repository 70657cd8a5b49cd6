// The quantiser's line kernels: the power-law quantiser against the closed formula, the table
// choice against the Huffman encoder export, the dequantiser and noise measure against double
// arithmetic, and the rule tables against MPFR.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "mp3/huffman_tables.h"
#include "mp3/quantize.h"
#include "mp3/requant_tables.h"
#include "mp3/sfb_tables.h"
#include "tests/vector/mpfr_reference.h"
#include "zelac.h"

namespace {

using zeltest::Big;

int32_t Quantize1(int32_t x, int32_t A) {
    int32_t v = -1;
    zel::QuantizeRunMP3(&x, &v, 1, A);
    return v;
}

double Formula34(double n) { return std::floor(std::pow(n, 0.75) + 0.4054); }

// ---- Tables ----

TEST(QuantTables, RuleTablesMatchMpfr) {
    for (int n = 0; n < 256; ++n) {
        Big p, c;
        Big::Power(p, n, 3, 4);
        mpfr_set_str(c.get(), "0.4054", 10, MPFR_RNDN);
        mpfr_add(p.get(), p.get(), c.get(), MPFR_RNDN);
        EXPECT_EQ(zel::QuantSmallTable_MP3[n], p.Floor()) << n;
    }
    for (int k = 0; k < 4; ++k) {
        for (int n = 1; n < 16; ++n) {
            Big p, f;
            Big::Power(p, n, 4, 3, n < 4 ? 28 : 25);
            Big::Power(f, 2, -k, 4);
            mpfr_mul(p.get(), p.get(), f.get(), MPFR_RNDN);
            EXPECT_EQ(zel::DequantSmallTable_MP3[k][n], p.Round()) << k << " " << n;
        }
    }
    for (int n = 16; n <= 128; ++n) {
        EXPECT_EQ(zel::DequantMidTable_MP3[n], zeltest::RoundPower(n, 4, 3, n < 64 ? 23 : 21)) << n;
    }
    for (int n = 129; n <= 8206; ++n) {
        ASSERT_EQ(zel::DequantHighTable_MP3[n], zeltest::RoundPower(n, 4, 3, 13)) << n;
    }
    // Spot values of the rule.
    EXPECT_EQ(zel::QuantSmallTable_MP3[255], 64);
    const int32_t first[14] = {0, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 6, 7};
    for (int n = 0; n < 14; ++n) EXPECT_EQ(zel::QuantSmallTable_MP3[n], first[n]);
}

TEST(QuantTables, TypedFractionsAreQ31PowersOfTwo) {
    for (int k = 1; k < 4; ++k)
        EXPECT_NEAR(zel::QuantFracTable_MP3[k], std::exp2(k / 4.0) / 4 * 2147483648.0, 1.0) << k;
    EXPECT_EQ(zel::kQuarterStepDownQ31_MP3[0], 2147483647);
    for (int k = 1; k < 4; ++k)
        EXPECT_NEAR(zel::kQuarterStepDownQ31_MP3[k], std::exp2(-k / 4.0) * 2147483648.0, 1.0) << k;
    // Thresholds fall; the step offsets rise.
    for (int i = 1; i < 19; ++i) EXPECT_LT(zel::RatioThresholdTable_MP3[i], zel::RatioThresholdTable_MP3[i - 1]);
    for (int i = 1; i < 20; ++i) EXPECT_GT(zel::StepOffsetTable_MP3[i], zel::StepOffsetTable_MP3[i - 1]);
    // Region splits never name more than the 20 regions the side information can hold.
    for (const auto& r : zel::RegionSplitTable_MP3) EXPECT_LE(r[0] + r[1], 20);
}

// ---- QuantizeRunMP3 ----

// At A = -104 (e = 26, k = 0) the index n is the magnitude itself, so every n can be reached.
TEST(QuantizeRun, EveryIndexAgainstTheFormula) {
    std::vector<int32_t> n(165110), v(165110);
    for (int32_t i = 0; i < 165110; ++i) n[i] = i;
    ASSERT_EQ(zel::QuantizeRunMP3(n.data(), v.data(), 165110, -104), StatusOk);
    int32_t largest = 0;
    for (int32_t i = 0; i <= 165108; ++i) {
        const double err = std::fabs(v[i] - Formula34(i));
        const double allowed = i <= 1024 ? 0 : i < 16384 ? 1 : i < 32768 ? 2 : i < 65536 ? 3 : 10;
        ASSERT_LE(err, allowed) << "n = " << i << " value " << v[i];
        if (i > 0) {
            ASSERT_GE(v[i], v[i - 1]) << "falls at n = " << i;
        }
        largest = std::max(largest, v[i]);
    }
    EXPECT_EQ(largest, 8183);
    EXPECT_EQ(v[165109], 8192);
    const struct {
        int32_t n, value;
    } spots[] = {{255, 64}, {256, 64}, {738, 141}, {1000, 178}, {165108, 8183}, {165109, 8192}};
    for (const auto& s : spots) EXPECT_EQ(v[s.n], s.value) << s.n;
}

TEST(QuantizeRun, SpotValuesAndRunEdges) {
    const struct {
        int32_t x, A, value;
    } cases[] = {
        {1 << 26, 0, 1},             // 1.0
        {(1 << 25) - 1, 0, 0},       // just below one half
        {3 << 25, 0, 2},             // 1.5 rounds to n = 2
        {1 << 26, -4, 2},            // A = -4 doubles the magnitude
        {1 << 28, 4, 2},             // a positive step halves it: quantised, not refused
        {1 << 30, -1, 9},            // 8x beyond 32 bits: n = 19
        {1 << 26, -200, 8192},       // n = 2^50 saturates instead of wrapping
        {0x7FFFFFFF, -120, 8192},    // the largest magnitude, e above 26
        {0x7FFFFFFF, 300, 0},        // a very coarse step
        {0, -400, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Quantize1(c.x, c.A), c.value) << c.x << " at " << c.A;
    int32_t guard = 77;
    EXPECT_EQ(zel::QuantizeRunMP3(nullptr, &guard, 0, 0), StatusOk);
    EXPECT_EQ(guard, 77);
}

// n = round(x 2^(-A/4) / 2^26) against long double for magnitudes and steps of every size; the
// fixed-point index may differ by the rounding of x 2^(k/4) to an integer (half a unit of t,
// 2^(e - 27) units of n).
TEST(QuantizeRun, RandomMagnitudesAndStepsAgainstDouble) {
    std::mt19937 rng(34);
    for (int trial = 0; trial < 200000; ++trial) {
        const int32_t x = static_cast<int32_t>(rng() >> (rng() % 32 + 1));
        const int32_t A = static_cast<int32_t>(rng() % 361) - 300;  // -300 .. 60
        const long double nd = std::ldexp(static_cast<long double>(x), -26) * std::exp2l(-A / 4.0L);
        const int64_t e = (-int64_t{A}) >> 2;
        const long double tol = std::ldexp(0.5L, static_cast<int>(e - 26)) + 1e-9L * nd;
        const int32_t v = Quantize1(x, A);
        if (nd - tol > 165108.5L) {
            ASSERT_EQ(v, 8192) << x << " " << A;
            continue;
        }
        const auto at = [](long double n) {
            return zel::QuantPowerOfIndexMP3(static_cast<int64_t>(std::llround(std::min(n, 1e12L))));
        };
        const int32_t lo = at(std::max(nd - tol, 0.0L)), hi = at(nd + tol);
        ASSERT_GE(v, lo) << x << " at " << A;
        ASSERT_LE(v, hi) << x << " at " << A;
    }
}

// ---- QuantCountBitsMP3 ----

FrameHeader_MP3 Mpeg1Header() {
    FrameHeader_MP3 h{};
    h.ID = 1;
    h.layer = 1;
    h.sampling_frequency = 0;
    return h;
}

// Bits that the Huffman encoder export writes for len values (len even, at most 418) in region 0
// with table t: the export refuses a bit budget below its codes' bits and stuffs above it, so the
// smallest accepted budget is written without stuffing.
int64_t ExportBits(const std::vector<int32_t>& q, int32_t t) {
    std::vector<int32_t> ix(576, 0);
    std::copy(q.begin(), q.end(), ix.begin());
    GranuleSideInfo_MP3 g{};
    g.big_values = static_cast<int32_t>(q.size() / 2);
    g.region0_count = 15;
    g.region1_count = 5;
    g.table_select[0] = g.table_select[1] = g.table_select[2] = t;
    std::vector<uint8_t> buf(16384, 0);
    const FrameHeader_MP3 h = Mpeg1Header();
    const auto written = [&](int32_t budget) -> int64_t {
        uint8_t* p = buf.data();
        int32_t offset = 0;
        if (zelsHuffmanEncode_MP3_32s1u(ix.data(), &p, &offset, &h, &g, 0, budget) != StatusOk) return -1;
        return (p - buf.data()) * 8 + offset;
    };
    int32_t lo = 0, hi = 65536;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (written(mid) >= 0) hi = mid; else lo = mid + 1;
    }
    EXPECT_EQ(written(lo), lo);
    return lo;
}

// The candidates of the table choice for a largest value m, in the order they are tried.
std::vector<int32_t> Candidates(int32_t m) {
    if (m == 1) return {1};
    if (m == 2) return {2, 3};
    if (m == 3) return {5, 6};
    if (m <= 5) return {7, 8, 9};
    if (m <= 7) return {10, 11, 12};
    if (m <= 14) return {13, 15};
    const auto firstFrom = [m](int32_t t) {
        while (m - 15 >= (1 << zel::HuffmanDirectory_MP3[t].linbits)) ++t;
        return t;
    };
    return {firstFrom(16), firstFrom(24)};
}

TEST(QuantCountBits, ChoosesTheCheapestCandidateAndCountsLikeTheEncoder) {
    std::mt19937 rng(35);
    const int32_t maxima[] = {1, 2, 3, 4, 5, 6, 7, 8, 14, 15, 16, 20, 30, 100, 1000, 8191};
    for (const int32_t m : maxima) {
        for (int trial = 0; trial < 40; ++trial) {
            const int32_t len = 2 * static_cast<int32_t>(1 + rng() % 209);
            std::vector<int32_t> q(len);
            const int32_t sparse = static_cast<int32_t>(rng() % 4);
            for (auto& v : q) v = rng() % 4 < static_cast<uint32_t>(sparse) ? 0 : static_cast<int32_t>(rng() % (m + 1));
            q[rng() % len] = m;
            const std::vector<int32_t> cand = Candidates(m);
            int32_t expected = cand[0];
            int64_t best = ExportBits(q, cand[0]);
            for (size_t i = 1; i < cand.size(); ++i) {
                const int64_t bits = ExportBits(q, cand[i]);
                // Small tables: a tie goes to the later one; escape tables: to the first.
                if (m < 15 ? bits <= best : bits < best) best = bits, expected = cand[i];
            }
            const int32_t t = zel::QuantCountBitsMP3(q.data(), len);
            ASSERT_EQ(t, expected) << "m " << m << " len " << len;
            ASSERT_EQ(zel::QuantRegionBitsMP3(q.data(), len, t), best);
        }
    }
}

TEST(QuantCountBits, TiesEscapesAndEmptyRegions) {
    // Largest value 2 among zeros: table 3 codes (0, 0) in 2 bits against table 2's 1, and
    // (0, 2)/(2, 0) ties; many zero pairs make table 2 win.
    std::vector<int32_t> zeros(40, 0);
    zeros[7] = 2;
    EXPECT_EQ(zel::QuantCountBitsMP3(zeros.data(), 40), 2);
    // A region whose pairs cost the same in both: table 3 on the tie.
    std::vector<int32_t> tie = {2, 2};
    ASSERT_EQ(zel::QuantRegionBitsMP3(tie.data(), 2, 2), zel::QuantRegionBitsMP3(tie.data(), 2, 3));
    EXPECT_EQ(zel::QuantCountBitsMP3(tie.data(), 2), 3);
    // Largest 20: d = 5, table 18 (3 linbits) or 24 (4 linbits), 24 only when strictly cheaper.
    std::vector<int32_t> esc = {20, 0};
    EXPECT_EQ(zel::QuantCountBitsMP3(esc.data(), 2),
              zel::QuantRegionBitsMP3(esc.data(), 2, 24) < zel::QuantRegionBitsMP3(esc.data(), 2, 18) ? 24 : 18);
    EXPECT_EQ(zel::QuantCountBitsMP3(esc.data(), 0), 18);
    // Empty regions take their table from the start value.
    const int32_t zero = 0, two = 2;
    EXPECT_EQ(zel::QuantCountBitsMP3(&zero, 0), 0);
    EXPECT_EQ(zel::QuantCountBitsMP3(&two, 0), 3);
}

// ---- Dequantisation and noise ----

long double ExactDequant(int32_t q, int32_t s) {
    return std::pow(static_cast<long double>(std::abs(q)), 4.0L / 3) * std::exp2l(-s / 4.0L) * 67108864.0L;
}

TEST(QuantDequant, LinesAgainstDouble) {
    for (int32_t s = -60; s <= 150; ++s) {
        for (int32_t q = 1; q <= 8206; q += q < 300 ? 1 : 37) {
            const long double ref = std::min(std::floor(ExactDequant(q, s)), 2147483647.0L);
            const int32_t d = zel::QuantDequantLineMP3(q, s);
            const long double rel = q <= 128 ? 1e-6L : 1e-4L;
            ASSERT_LE(std::fabs(d - ref), 1 + rel * ref) << "q " << q << " s " << s;
            ASSERT_EQ(zel::QuantDequantLineMP3(-q, s), -d);
        }
    }
    EXPECT_EQ(zel::QuantDequantLineMP3(0, -400), 0);
    EXPECT_EQ(zel::QuantDequantLineMP3(8191, -400), 2147483647);
    EXPECT_EQ(zel::QuantDequantLineMP3(1, 0), 1 << 26);
}

struct NoiseCase {
    const char* name;
    int blockType;
    int32_t limit[3];
};

TEST(QuantDistortion, NoiseAndCountAgainstDouble) {
    const NoiseCase cases[] = {{"long", 0, {21, 0, 0}},
                               {"long bound 9", 0, {9, 0, 0}},
                               {"short", 2, {12, 12, 12}},
                               {"short windows differ", 2, {12, 4, 7}}};
    std::mt19937 rng(36);
    for (const auto& c : cases) {
        for (int trial = 0; trial < 20; ++trial) {
            GranuleSideInfo_MP3 g{};
            g.block_type = c.blockType;
            g.window_switching_flag = c.blockType != 0;
            g.scalefac_scale = static_cast<int32_t>(rng() & 1);
            g.preflag = c.blockType == 0 ? static_cast<int32_t>(rng() & 1) : 0;
            for (auto& s : g.subblock_gain) s = static_cast<int32_t>(rng() % 3);
            int8_t sf[40];
            for (auto& v : sf) v = static_cast<int8_t>(rng() % 8);
            const int32_t step = static_cast<int32_t>(rng() % 60) - 20;
            std::vector<int32_t> mag(576), q(576), scratch(576);
            for (int i = 0; i < 576; ++i) {
                mag[i] = static_cast<int32_t>(rng() >> (6 + rng() % 20));
                q[i] = static_cast<int32_t>(rng() % 4 == 0 ? 0 : rng() >> (19 + rng() % 13));
            }
            int32_t noise[40], allowed[40];
            for (int k = 0; k < 40; ++k) noise[k] = -7, allowed[k] = static_cast<int32_t>(rng() >> 4);
            const int16_t* table = c.blockType == 2 ? zel::SfbTableShort_MP3[3] : zel::SfbTableLong_MP3[3];
            const int32_t over = zel::QuantSfbDistortionMP3(mag.data(), q.data(), &g, sf, step, noise,
                                                            allowed, c.limit, table, scratch.data());
            for (int k = 0; k < 40; ++k) {
                const bool shortBlock = c.blockType == 2;
                const int b = shortBlock ? k / 3 : k, w = shortBlock ? k % 3 : 0;
                const bool coded = shortBlock ? b < 12 && b < c.limit[w] : k < c.limit[0];
                if (!coded) {
                    ASSERT_EQ(noise[k], -7) << c.name << " entry " << k;
                    continue;
                }
                const int32_t first = shortBlock ? 3 * table[b] + w * (table[b + 1] - table[b]) : table[k];
                const int32_t width = table[b + 1] - table[b];
                const int32_t s = -zel::QuantBandStepMP3(g, sf, step, k);
                long double ref = 0;
                for (int i = first; i < first + width; ++i) {
                    const long double diff = mag[i] - std::min(ExactDequant(q[i], s), 2147483647.0L);
                    ref += diff * diff / 4294967296.0L;
                }
                ref /= 2;
                if (ref > 1e9L) continue;  // a sum past 32 bits wraps in the library
                ASSERT_NEAR(noise[k], ref, 1 + width + 1e-3L * ref) << c.name << " entry " << k;
            }
            int32_t counted = 0;
            for (int k = 0; k < 40; ++k) counted += noise[k] != -7 && noise[k] > allowed[k];
            ASSERT_EQ(over, counted) << c.name;
        }
    }
}

TEST(QuantDistortion, AllZeroBandIsHalfItsEnergy) {
    GranuleSideInfo_MP3 g{};
    int8_t sf[40] = {};
    std::vector<int32_t> mag(576, 0), q(576, 0), scratch(576);
    for (int i = 0; i < 4; ++i) mag[i] = 3 << 25;  // band 0 of 44.1 kHz: lines 0..3
    const int64_t energy = 4 * ((int64_t{3 << 25} * (3 << 25)) >> 32);
    int32_t noise[40] = {}, allowed[40] = {};
    allowed[0] = static_cast<int32_t>(energy / 2 - 1);
    const int32_t limit[3] = {1, 0, 0};
    EXPECT_EQ(zel::QuantSfbDistortionMP3(mag.data(), q.data(), &g, sf, 0, noise, allowed, limit,
                                         zel::SfbTableLong_MP3[3], scratch.data()),
              1);
    EXPECT_EQ(noise[0], energy / 2);
    allowed[0] = static_cast<int32_t>(energy / 2);
    EXPECT_EQ(zel::QuantSfbDistortionMP3(mag.data(), q.data(), &g, sf, 0, noise, allowed, limit,
                                         zel::SfbTableLong_MP3[3], scratch.data()),
              0);
}

}  // namespace
