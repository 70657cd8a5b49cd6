// The quantisation search of one granule and channel: step estimates, scale factors and the
// global step search, checked on random and extreme granules by packing each result with the
// scale-factor packer and the Huffman encoder, decoding it with the Huffman decoder and
// requantising the decoded values with the requantiser.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "mp3/quantize.h"
#include "mp3/sfb_tables.h"
#include "zelac.h"

namespace {

using zel::GranuleQuantWork_MP3;

constexpr int kLines = 576;
constexpr int8_t kIntensity = 5;  // an intensity position stored above a band limit

FrameHeader_MP3 Header(int id, int sf) {
    FrameHeader_MP3 h{};
    h.ID = id;
    h.layer = 1;
    h.sampling_frequency = sf;
    h.mode = 1;
    return h;
}

int32_t Hi32(int64_t p) { return static_cast<int32_t>(p >> 32); }

struct Setup {
    std::string name;
    int blockType = 0;
    int sfreq = 0;
    int32_t limit[3] = {21, 12, 12};
    int granule = 0;
    int32_t scfsi[4] = {0, 0, 0, 0};
    int32_t minBits = 0, targetBits = 4095;
};

// One granule and channel prepared as the quantisation driver prepares it, and what the three
// search routines made of it.
struct Granule {
    Setup s;
    FrameHeader_MP3 h{};
    GranuleSideInfo_MP3 g{};
    GranuleQuantWork_MP3 w{};
    int32_t bandStep[40] = {};
    int8_t sf[40] = {};
    int32_t ratio[36] = {};
    std::vector<int32_t> mag = std::vector<int32_t>(kLines, 0);
    std::vector<int32_t> sign = std::vector<int32_t>(kLines, 1);
    std::vector<int32_t> q = std::vector<int32_t>(kLines, 0);
    std::vector<int32_t> scratch = std::vector<int32_t>(kLines, 0);
    int32_t bits = 0;

    bool Short() const { return s.blockType == 2; }
    const int16_t* Table() const {
        const int row = 3 * h.ID + h.sampling_frequency;
        return Short() ? zel::SfbTableShort_MP3[row] : zel::SfbTableLong_MP3[row];
    }
    // Band entry k: first line and width.
    void Band(int k, int* first, int* width) const {
        const int16_t* t = Table();
        if (!Short()) {
            *first = t[k], *width = t[k + 1] - t[k];
            return;
        }
        const int b = k / 3;
        *width = t[b + 1] - t[b];
        *first = 3 * t[b] + (k % 3) * *width;
    }
    int Entries() const { return Short() ? 39 : 22; }

    void Prepare() {
        h = Header(1, s.sfreq);
        g.block_type = s.blockType;
        g.window_switching_flag = s.blockType != 0;
        w.minBits = s.minBits;
        w.targetBits = s.targetBits;
        w.part2Bits = Short() ? 126 : 74;
        for (int k = 0; k < Entries(); ++k) {
            int first, width;
            Band(k, &first, &width);
            int best = first;
            for (int i = first; i < first + width; ++i)
                if (mag[i] > mag[best]) best = i;
            w.bandMaxIndex[k] = best;
        }
        // Allowed distortion of the coded bands: ratio times the band energy.
        const int coded = Short() ? 36 : 21;
        for (int k = 0; k < coded; ++k) {
            int first, width;
            Band(k, &first, &width);
            uint32_t e = 0;
            for (int i = first; i < first + width; ++i) e += static_cast<uint32_t>(Hi32(int64_t{mag[i]} * mag[i]));
            w.bandAllowed[k] = Hi32(int64_t{ratio[k]} * static_cast<int32_t>(e));
        }
    }

    void Run() {
        Prepare();
        zel::QuantSfbStepMP3(mag.data(), bandStep, &g, ratio, &w, s.limit);
        zel::QuantScaleFactorsMP3(bandStep, sf, &h, &g, s.scfsi, &w, s.granule, s.limit);
        bits = zel::QuantRateLoopMP3(mag.data(), q.data(), &g, &w, sf, s.limit, Table(), scratch.data());
        g.global_gain = w.step + 210;
        g.part2_3_length = w.part2Bits + bits;
    }
};

// Bits between two cursor positions.
int64_t Advance(const uint8_t* from, const uint8_t* to, int32_t offset) { return (to - from) * 8 + offset; }

// Every property of a finished search that the stream and the decoder rely on.
void CheckGranule(const Granule& G) {
    const std::string& name = G.s.name;
    const GranuleSideInfo_MP3& g = G.g;
    const GranuleQuantWork_MP3& w = G.w;
    // Range of the search.
    ASSERT_GE(w.step, -210) << name;
    ASSERT_LE(w.step, 45) << name;
    ASSERT_EQ(G.bits, w.huffmanBits) << name;
    ASSERT_LE(G.bits, std::max(w.targetBits, 0)) << name;

    // Every band holds its quantisation at the final step, except values dropped from the top to
    // meet the target.
    std::vector<int32_t> fresh(kLines);
    for (int k = 0; k < G.Entries(); ++k) {
        int first, width;
        G.Band(k, &first, &width);
        zel::QuantizeRunMP3(G.mag.data() + first, fresh.data() + first, width,
                            zel::QuantBandStepMP3(g, G.sf, w.step, k));
    }
    int differ = kLines;
    for (int i = 0; i < kLines && differ == kLines; ++i)
        if (G.q[i] != std::min(fresh[i], 8191)) differ = i;
    for (int i = differ; i < kLines; ++i) ASSERT_EQ(G.q[i], 0) << name << " stale value at line " << i;

    // Partition and regions.
    const int big = 2 * g.big_values;
    ASSERT_LE(big + w.count1Lines, kLines) << name;
    ASSERT_EQ(w.count1Lines % 4, 0) << name;
    for (int i = big + w.count1Lines; i < kLines; ++i) ASSERT_EQ(G.q[i], 0) << name << " line " << i;
    for (int i = big; i < big + w.count1Lines; ++i) ASSERT_LE(G.q[i], 1) << name << " line " << i;
    ASSERT_EQ(w.regionLines[0] + w.regionLines[1] + w.regionLines[2], big) << name;
    ASSERT_LE(g.region0_count + g.region1_count, 20) << name;
    ASSERT_GE(g.global_gain, 0);
    ASSERT_LE(g.global_gain, 255);

    // Pack: scale factors, then the Huffman data with exactly the reported bits.
    std::vector<int32_t> ix(kLines);
    for (int i = 0; i < kLines; ++i) ix[i] = G.q[i] * G.sign[i];
    std::vector<uint8_t> buf(4096, 0);
    int32_t scfsiFrame[8] = {};
    std::copy(G.s.scfsi, G.s.scfsi + 4, scfsiFrame);
    GranuleSideInfo_MP3 gPack = g;
    uint8_t* p = buf.data();
    int32_t offset = 0;
    ASSERT_EQ(zelsPackScaleFactors_MP3_8s1u(G.sf, &p, &offset, &G.h, &gPack, scfsiFrame, G.s.granule, 0), StatusOk);
    ASSERT_EQ(Advance(buf.data(), p, offset), w.part2Bits) << name;
    const uint8_t* huffStart = p;
    const int32_t huffOffset = offset;
    ASSERT_EQ(zelsHuffmanEncode_MP3_32s1u(ix.data(), &p, &offset, &G.h, &g, w.count1Lines, G.bits), StatusOk) << name;
    ASSERT_EQ(Advance(huffStart, p, offset) - huffOffset, G.bits) << name;

    // Decode: the scale factors (flagged groups come from the granule before, here the same
    // values), the lines, and requantise them in double.
    uint8_t* r = buf.data();
    int32_t rOffset = 0;
    int8_t sfOut[40];
    std::copy(G.sf, G.sf + 40, sfOut);
    GranuleSideInfo_MP3 gRead = g;
    ASSERT_EQ(zelsUnpackScaleFactors_MP3_1u8s(&r, &rOffset, sfOut, &gRead, scfsiFrame, &G.h, G.s.granule, 0), StatusOk);
    const int coded = G.Short() ? 36 : 21;
    for (int k = 0; k < coded; ++k) ASSERT_EQ(sfOut[k], G.sf[k]) << name << " scale factor " << k;
    std::vector<int32_t> decoded(kLines + 8, 0);
    int32_t nonZero = 0;
    ASSERT_EQ(zelsHuffmanDecode_MP3_1u32s(&r, &rOffset, decoded.data(), &nonZero, &g, &G.h, G.bits), StatusOk) << name;
    for (int i = 0; i < kLines; ++i) ASSERT_EQ(decoded[i], ix[i]) << name << " line " << i;

    // The library's requantiser on the decoded granule (one channel), short blocks reordered to
    // subband order: window w, window line j at 18 (j / 6) + 6 w + j % 6.
    std::vector<int32_t> xr(2 * kLines, 0), work(kLines);
    std::copy(decoded.begin(), decoded.begin() + kLines, xr.begin());
    int32_t bounds[2] = {nonZero, 0};
    GranuleSideInfo_MP3 gq[2] = {g, g};
    FrameHeader_MP3 mono = G.h;
    mono.mode = 3;
    int8_t sfq[80] = {};
    std::copy(sfOut, sfOut + 40, sfq);
    ASSERT_EQ(zelsReQuantize_MP3_32s_I(xr.data(), bounds, sfq, gq, &mono, work.data()), StatusOk) << name;
    for (int k = 0; k < G.Entries(); ++k) {
        int first, width;
        G.Band(k, &first, &width);
        const int32_t s = -zel::QuantBandStepMP3(g, G.sf, w.step, k);
        for (int i = first; i < first + width; ++i) {
            int at = i;
            if (G.Short()) {
                const int j = G.Table()[k / 3] + (i - first);
                at = 18 * (j / 6) + 6 * (k % 3) + j % 6;
            }
            if (G.Short() && at >= 18 * ((bounds[0] + 17) / 18)) continue;  // undefined there
            const int32_t own = zel::QuantDequantLineMP3(G.q[i], s) * G.sign[i];
            const long double ref = xr[at];
            ASSERT_NEAR(own, ref, 1 + 1e-4L * std::fabs(ref)) << name << " line " << i;
        }
    }
}

void FillRatios(Granule& G, std::mt19937& rng) {
    for (auto& r : G.ratio) r = static_cast<int32_t>(rng() >> (1 + rng() % 20));
}

// Random magnitudes of up to `loud` bits under an envelope falling by one bit every `slope` lines.
void FillSpectrum(Granule& G, std::mt19937& rng, int loud, int cutoff, int slope = 48) {
    const int wobble = slope > 100 ? 2 : 6;
    for (int i = 0; i < cutoff; ++i) {
        const int bitsHere = std::max(0, loud - i / slope - static_cast<int>(rng() % wobble));
        G.mag[i] = bitsHere == 0 ? 0 : static_cast<int32_t>(rng() & ((1u << bitsHere) - 1));
        G.sign[i] = rng() & 1 ? -1 : 1;
    }
}

TEST(QuantSearch, RandomGranulesPackAndDecodeToTheEncodersValues) {
    std::mt19937 rng(115);
    int scaleSeen[2] = {}, lowered = 0, raised = 0;
    for (int trial = 0; trial < 300; ++trial) {
        Granule G;
        G.s.name = "random " + std::to_string(trial);
        G.s.blockType = trial % 3 == 0 ? 2 : trial % 5 == 1 ? 1 + 2 * static_cast<int>(rng() & 1) : 0;
        G.s.sfreq = static_cast<int>(rng() % 3);
        G.s.granule = static_cast<int>(rng() & 1);
        if (G.s.blockType != 2 && G.s.granule == 1)
            for (auto& f : G.s.scfsi) f = static_cast<int32_t>(rng() & 1);
        G.s.targetBits = static_cast<int32_t>(rng() % 4096);
        G.s.minBits = static_cast<int32_t>(rng() % 4096) - 400;
        FillRatios(G, rng);
        FillSpectrum(G, rng, 16 + static_cast<int>(rng() % 16), G.s.blockType == 2 ? 408 : 418,
                     trial % 4 == 0 ? 1000 : 48);
        if (trial % 4 == 0)
            for (auto& r : G.ratio) r = 20000000 + static_cast<int32_t>(rng() % 4000000);
        int32_t start = 0;
        {
            Granule probe = G;
            probe.Prepare();
            zel::QuantSfbStepMP3(probe.mag.data(), probe.bandStep, &probe.g, probe.ratio, &probe.w, probe.s.limit);
            zel::QuantScaleFactorsMP3(probe.bandStep, probe.sf, &probe.h, &probe.g, probe.s.scfsi, &probe.w,
                                      probe.s.granule, probe.s.limit);
            start = probe.w.step;
        }
        G.Run();
        CheckGranule(G);
        if (HasFatalFailure()) return;
        ++scaleSeen[G.g.scalefac_scale];
        lowered += G.w.step < start;
        raised += G.w.step > start;
    }
    // The cases cover both scale-factor scales and both directions of the search.
    EXPECT_GT(scaleSeen[0], 20);
    EXPECT_GT(scaleSeen[1], 20);
    EXPECT_GT(lowered, 20);
    EXPECT_GT(raised, 20);
}

TEST(QuantSearch, ExtremeGranules) {
    struct Case {
        const char* name;
        int blockType;
        int32_t minBits, target;
        int loud;  // magnitude bits; 0 silence, 31 one full-scale line, -1 dense full scale
    } cases[] = {
        {"silence", 0, 0, 4095, 0},
        {"silence short", 2, 0, 100, 0},
        {"one loud line", 0, 0, 4095, 31},
        {"one loud line tiny target", 0, 0, 3, 31},
        {"dense loud, target 0", 0, 0, 0, -1},
        {"dense loud, target 10", 0, 0, 10, -1},
        {"dense loud short, target 20", 2, 0, 20, -1},
        {"dense loud, loose", 0, 0, 4095, -1},
        {"quiet, large minBits", 0, 4095, 4095, 3},
        {"quiet short, large minBits", 2, 4095, 4095, 3},
        {"quiet, target below minBits", 0, 4000, 100, 6},
    };
    std::mt19937 rng(7);
    for (const auto& c : cases) {
        Granule G;
        G.s.name = c.name;
        G.s.blockType = c.blockType;
        G.s.minBits = c.minBits;
        G.s.targetBits = c.target;
        for (auto& r : G.ratio) r = c.loud == -1 ? 0x7FFFFFFF : 214748;
        if (c.loud == 31) G.mag[17] = 0x7FFFFFFF;
        for (int i = 0; i < 576 && c.loud == -1; ++i) G.mag[i] = 0x7FFFFFFF - static_cast<int32_t>(rng() % 1000);
        for (int i = 0; i < 576 && c.loud > 0 && c.loud < 31; ++i) G.mag[i] = static_cast<int32_t>(rng() % (1u << c.loud));
        G.Run();
        CheckGranule(G);
        if (HasFatalFailure()) return;
        if (c.loud == 0) {
            EXPECT_EQ(G.bits, 0) << c.name;
            EXPECT_EQ(G.w.step, 0) << c.name;
            EXPECT_EQ(G.g.big_values, 0) << c.name;
            EXPECT_EQ(G.g.count1table_select, 1) << c.name;
        }
    }
}

// A granule whose step is fixed by hand: zero scale factors, every band allowed any noise (the
// first evaluation then ends the search unless the bits decide otherwise).
Granule Fixture(int32_t value, int lines, int32_t step) {
    Granule G;
    G.s.name = "fixture";
    G.h = Header(1, 0);
    G.w.step = step;
    G.w.targetBits = 4095;
    for (auto& a : G.w.bandAllowed) a = INT_MAX;
    // n = value at A = 0 quantises to QuantSmallTable[value]: 1 -> 1, 2 -> 2.
    for (int i = 0; i < lines; ++i) G.mag[i] = value << 26;
    return G;
}

int32_t RunFixture(Granule& G) {
    G.bits = zel::QuantRateLoopMP3(G.mag.data(), G.q.data(), &G.g, &G.w, G.sf, G.s.limit, G.Table(),
                                   G.scratch.data());
    return G.bits;
}

TEST(QuantSearch, PartitionAndRegionEdges) {
    // Twos up to line 100 at 44.1 kHz: region split row 14 (l[14] = 110) gives (3, 4), kept
    // because l[4] = 16 and l[9] = 44 lie within the 100 lines: regions of 16, 28 and 56.
    Granule twos = Fixture(2, 100, 0);
    RunFixture(twos);
    EXPECT_EQ(twos.g.big_values, 50);
    EXPECT_EQ(twos.w.count1Lines, 0);
    EXPECT_EQ(twos.g.region0_count, 3);
    EXPECT_EQ(twos.g.region1_count, 4);
    EXPECT_EQ(twos.w.regionLines[0], 16);
    EXPECT_EQ(twos.w.regionLines[1], 28);
    EXPECT_EQ(twos.w.regionLines[2], 56);
    EXPECT_EQ(twos.w.step, 0);
    // Ones up to line 100: 25 quadruples, no big values.
    Granule ones = Fixture(1, 100, 0);
    RunFixture(ones);
    EXPECT_EQ(ones.g.big_values, 0);
    EXPECT_EQ(ones.w.count1Lines, 100);
    EXPECT_EQ(ones.g.region0_count + ones.g.region1_count, 0);
    // All zero: no bits, count1 table B.
    Granule zero = Fixture(0, 0, 0);
    EXPECT_EQ(RunFixture(zero), 0);
    EXPECT_EQ(zero.g.big_values, 0);
    EXPECT_EQ(zero.g.count1table_select, 1);
}

TEST(QuantSearch, ExitRules) {
    Granule probe = Fixture(2, 100, 0);
    const int32_t b0 = RunFixture(probe);
    ASSERT_GT(b0, 0);
    // Exactly the target at the first evaluation: done, however noisy and below minBits.
    Granule exact = Fixture(2, 100, 0);
    for (auto& a : exact.w.bandAllowed) a = 0;
    exact.w.minBits = 4095;
    exact.w.targetBits = b0;
    EXPECT_EQ(RunFixture(exact), b0);
    EXPECT_EQ(exact.w.step, 0);
    // A start of 50 is clamped to 45 and out of range: the first check under the target ends,
    // where a start of 45 goes on lowering.
    for (const int32_t start : {50, 45}) {
        Granule g = Fixture(2, 100, start);
        for (auto& a : g.w.bandAllowed) a = 0;
        g.w.minBits = 4095;
        RunFixture(g);
        if (start == 50) {
            EXPECT_EQ(g.w.step, 45);
        } else {
            EXPECT_LT(g.w.step, 45);
        }
    }
    // Lowering stops at the bottom step: a silent granule below minBits started just above it.
    Granule bottom = Fixture(0, 0, -205);
    bottom.w.minBits = 100;
    EXPECT_EQ(RunFixture(bottom), 0);
    EXPECT_EQ(bottom.w.step, -210);
    // Too many bits at the top step: values are dropped from the top until the target is met.
    Granule top = Fixture(2, 100, 45);
    for (auto& v : top.sf) v = 15;  // A = 45 - 30 = 15 keeps every line nonzero
    for (auto& m : top.mag) m = 0x7FFFFFFF;
    top.w.targetBits = 57;
    const int32_t bits = RunFixture(top);
    EXPECT_LE(bits, 57);
    EXPECT_EQ(top.w.step, 45);
    EXPECT_GT(top.g.big_values + top.w.count1Lines, 0);
}

// ---- Step estimates and scale factors ----

TEST(QuantScaleFactors, EstimatesFollowTheLogOfTheBandMaximum) {
    const int32_t values[] = {1, 2, 1000, 1 << 20, 123456789, 0x7FFFFFFF};
    const int32_t ratios[] = {0x7FFFFFFF, 374521149, 374521148, 30000000, 2576981, 2576980, 0, -5};
    for (const int32_t v : values) {
        for (const int32_t r : ratios) {
            Granule G;
            G.mag[0] = v;
            G.ratio[0] = r;
            G.Prepare();
            const int32_t limit[3] = {1, 0, 0};
            G.bandStep[0] = 99;
            zel::QuantSfbStepMP3(G.mag.data(), G.bandStep, &G.g, G.ratio, &G.w, limit);
            int idx = 0;
            while (idx < 19 && !(r > zel::RatioThresholdTable_MP3[idx])) ++idx;
            const double expected = 4 * std::log2(static_cast<double>(v)) - (zel::StepOffsetTable_MP3[idx] + 1656) / 16.0;
            EXPECT_NEAR(G.bandStep[0], expected, 1.1) << v << " " << r;
        }
    }
    Granule silent;
    silent.Prepare();
    silent.bandStep[0] = 99;
    const int32_t limit[3] = {21, 0, 0};
    zel::QuantSfbStepMP3(silent.mag.data(), silent.bandStep, &silent.g, silent.ratio, &silent.w, limit);
    EXPECT_EQ(silent.bandStep[0], 0);
}

struct ScfResult {
    int8_t sf[40];
    GranuleSideInfo_MP3 g;
    GranuleQuantWork_MP3 w;
};

ScfResult ScaleFactorsOf(std::vector<int32_t> steps, int blockType, const int32_t limit[3], int id = 1,
                         int granule = 0, const int32_t* scfsi = nullptr, int8_t fill = 0) {
    ScfResult r{};
    std::fill(r.sf, r.sf + 40, fill);
    r.g.block_type = blockType;
    r.g.window_switching_flag = blockType != 0;
    r.g.scalefac_compress = 9;  // kept where nothing is chosen
    steps.resize(40, 0);
    const int32_t none[4] = {0, 0, 0, 0};
    const FrameHeader_MP3 h = Header(id, 0);
    zel::QuantScaleFactorsMP3(steps.data(), r.sf, &h, &r.g, scfsi ? scfsi : none, &r.w, granule, limit);
    return r;
}

TEST(QuantScaleFactors, ScaleChoiceCapsAndSilentBands) {
    const int32_t longLimit[3] = {21, 0, 0}, shortLimit[3] = {12, 12, 12};
    // All estimates 0: step 0, every written scale factor 0.
    ScfResult zero = ScaleFactorsOf({}, 0, longLimit, 1, 0, nullptr, 3);
    EXPECT_EQ(zero.w.step, 0);
    for (int k = 0; k < 21; ++k) EXPECT_EQ(zero.sf[k], 0);
    EXPECT_EQ(zero.sf[21], 3);
    // max1 16 halves (scalefac_scale 1); max1 15 with max2 7 does not.
    ScfResult halved = ScaleFactorsOf({100, 68}, 0, longLimit);
    EXPECT_EQ(halved.w.step, 100);
    EXPECT_EQ(halved.g.scalefac_scale, 1);
    EXPECT_EQ(halved.sf[1], 8);
    ScfResult kept = ScaleFactorsOf({100, 70, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 86}, 0, longLimit);
    EXPECT_EQ(kept.g.scalefac_scale, 0);
    EXPECT_EQ(kept.sf[1], 15);
    EXPECT_EQ(kept.sf[15], 7);
    EXPECT_EQ(kept.sf[2], 0);  // estimate 0: silent
    EXPECT_EQ(kept.g.preflag, 0);
    // Caps: long 15 below band 11 and 7 from it, short 15 below entry 18 and 7 from it.
    std::vector<int32_t> wide(40, -400);
    wide[0] = 100;
    ScfResult longCap = ScaleFactorsOf(wide, 0, longLimit);
    ScfResult shortCap = ScaleFactorsOf(wide, 2, shortLimit);
    for (int k = 1; k < 21; ++k) EXPECT_EQ(longCap.sf[k], k < 11 ? 15 : 7) << k;
    for (int k = 1; k < 36; ++k) EXPECT_EQ(shortCap.sf[k], k < 18 ? 15 : 7) << k;
    EXPECT_EQ(longCap.g.scalefac_compress, 15);  // slen 4 and 3 always suffice
    EXPECT_EQ(longCap.w.part2Bits, 11 * 4 + 10 * 3);
    EXPECT_EQ(shortCap.w.part2Bits, 18 * (4 + 3));
    // LSF: bits are not counted and scalefac_compress stays.
    ScfResult lsf = ScaleFactorsOf({100, 90}, 0, longLimit, 0);
    EXPECT_EQ(lsf.w.part2Bits, 0);
    EXPECT_EQ(lsf.g.scalefac_compress, 9);
    EXPECT_EQ(lsf.sf[1], 5);
}

TEST(QuantScaleFactors, CompressIsTheFirstThatFitsAndCountsThePackersBits) {
    std::mt19937 rng(102);
    for (int trial = 0; trial < 400; ++trial) {
        const int blockType = trial % 3 == 0 ? 2 : 0;
        const int granule = blockType == 2 ? 0 : static_cast<int>(rng() & 1);
        int32_t scfsi[8] = {};
        for (int i = 0; i < 4 && granule == 1; ++i) scfsi[i] = static_cast<int32_t>(rng() & 1);
        const int32_t limit[3] = {21, 12, 12};
        std::vector<int32_t> steps(40);
        const int spread = 1 + static_cast<int>(rng() % 40);
        for (auto& s : steps) s = static_cast<int32_t>(rng() % spread) + 1;
        const ScfResult r = ScaleFactorsOf(steps, blockType, limit, 1, granule, scfsi);
        // The bits the packer writes.
        std::vector<uint8_t> buf(64, 0);
        uint8_t* p = buf.data();
        int32_t offset = 0;
        GranuleSideInfo_MP3 g = r.g;
        const FrameHeader_MP3 h = Header(1, 0);
        ASSERT_EQ(zelsPackScaleFactors_MP3_8s1u(r.sf, &p, &offset, &h, &g, scfsi, granule, 0), StatusOk);
        ASSERT_EQ((p - buf.data()) * 8 + offset, r.w.part2Bits) << trial;
        // No smaller compression value codes the transmitted groups.
        const auto fits = [&](int c) {
            for (int k = 0; k < (blockType == 2 ? 36 : 21); ++k) {
                const int group = k < 6 ? 0 : k < 11 ? 1 : k < 16 ? 2 : 3;
                if (blockType != 2 && granule == 1 && scfsi[group]) continue;
                const bool first = blockType == 2 ? k < 18 : k < 11;
                if (r.sf[k] >= (1 << (first ? zel::ScfSlen1_MP3[c] : zel::ScfSlen2_MP3[c]))) return false;
            }
            return true;
        };
        ASSERT_TRUE(fits(r.g.scalefac_compress)) << trial;
        for (int c = 0; c < r.g.scalefac_compress; ++c) ASSERT_FALSE(fits(c)) << trial << " " << c;
    }
    // Granule 1 with every group reused: no bits, compression 0, the values still written.
    const int32_t all[4] = {1, 1, 1, 1}, limit[3] = {21, 0, 0};
    ScfResult reused = ScaleFactorsOf({50, 40, 30}, 0, limit, 1, 1, all);
    EXPECT_EQ(reused.w.part2Bits, 0);
    EXPECT_EQ(reused.g.scalefac_compress, 0);
    EXPECT_EQ(reused.sf[1], 5);
    EXPECT_EQ(reused.sf[2], 10);
}

TEST(QuantScaleFactors, BytesAboveTheBandLimitsKeepTheIntensityPositions) {
    // Short windows with different limits: window 1 codes bands 0..4, window 2 bands 0..7.
    const int32_t shortLimit[3] = {12, 5, 8};
    std::vector<int32_t> steps(40, 0);
    for (int k = 0; k < 36; ++k) steps[k] = k / 3 < shortLimit[k % 3] ? 30 + k % 7 : 0;
    ScfResult s = ScaleFactorsOf(steps, 2, shortLimit, 1, 0, nullptr, kIntensity);
    for (int k = 0; k < 36; ++k) {
        const int b = k / 3, w = k % 3;
        EXPECT_EQ(s.sf[k], b >= shortLimit[w] ? kIntensity : (36 - steps[k]) >> 1) << k;
    }
    EXPECT_GE(zel::ScfSlen2_MP3[s.g.scalefac_compress], 3);  // the positions are coded too
    // A long block coded below band 9.
    const int32_t longLimit[3] = {9, 0, 0};
    ScfResult l = ScaleFactorsOf(std::vector<int32_t>(40, 20), 0, longLimit, 1, 0, nullptr, kIntensity);
    for (int k = 9; k < 40; ++k) EXPECT_EQ(l.sf[k], kIntensity) << k;
    EXPECT_EQ(l.sf[0], 0);
}

TEST(QuantSearch, IntensityBoundGranulesRoundTrip) {
    std::mt19937 rng(113);
    for (int trial = 0; trial < 40; ++trial) {
        Granule G;
        G.h = Header(1, 0);
        G.s.name = "intensity " + std::to_string(trial);
        G.s.blockType = trial % 2 == 0 ? 2 : 0;
        if (G.s.blockType == 2) {
            for (auto& l : G.s.limit) l = static_cast<int32_t>(rng() % 13);
        } else {
            G.s.limit[0] = static_cast<int32_t>(rng() % 22);
        }
        std::fill(G.sf, G.sf + 40, kIntensity);
        G.s.targetBits = static_cast<int32_t>(rng() % 3000);
        FillRatios(G, rng);
        FillSpectrum(G, rng, 24, 400);
        // Lines above the bound were folded into the other channel.
        for (int k = 0; k < G.Entries(); ++k) {
            const bool coded = G.Short() ? k / 3 < G.s.limit[k % 3] : k < G.s.limit[0];
            int first, width;
            G.Band(k, &first, &width);
            if (!coded)
                for (int i = first; i < first + width; ++i) G.mag[i] = 0;
        }
        G.Run();
        CheckGranule(G);
        if (HasFatalFailure()) return;
        for (int k = 0; k < (G.Short() ? 36 : 21); ++k) {
            const bool coded = G.Short() ? k / 3 < G.s.limit[k % 3] : k < G.s.limit[0];
            if (!coded) {
                ASSERT_EQ(G.sf[k], kIntensity) << G.s.name << " " << k;
            }
        }
    }
}

}  // namespace
