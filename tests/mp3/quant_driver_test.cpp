// The bit reservoir and the quantisation driver of one frame: the reservoir set-up and its
// tables, the bit demands, all-zero frames and their stuffing, the mixed-block refusal, the
// bandwidth cut-off, the field widths on loud frames, intensity frames on tiny budgets, the check
// order and both code variants.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "frame/export_impls.h"
#include "mp3/quant_reservoir.h"
#include "mp3/sfb_tables.h"
#include "tests/common/variant_agreement.h"
#include "zelac.h"

namespace {

FrameHeader_MP3 Header(int sf = 0, int bitrate = 9, int mode = 0) {
    FrameHeader_MP3 h{};
    h.ID = 1;
    h.layer = 1;
    h.sampling_frequency = sf;
    h.bitrate_index = bitrate;
    h.mode = mode;
    return h;
}

TEST(BitReservoir, InitAndFrameSizes) {
    const int32_t expected[3][15] = {
        {0, 104, 130, 156, 182, 208, 261, 313, 365, 417, 522, 626, 731, 835, 1044},
        {0, 96, 120, 144, 168, 192, 240, 288, 336, 384, 480, 576, 672, 768, 960},
        {0, 144, 180, 216, 252, 288, 360, 432, 504, 576, 720, 864, 1008, 1152, 1440}};
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 15; ++i) EXPECT_EQ(zel::FrameSizeTable_MP3[r][i], expected[r][i]) << r << " " << i;
    const struct {
        int sf, bitrate;
        int32_t maxBits;
    } cases[] = {{0, 9, 4088}, {0, 14, 0}, {0, 0, 4088}, {1, 13, 1536}};
    for (const auto& c : cases) {
        BitReservoir_MP3 r{77, 77};
        const FrameHeader_MP3 h = Header(c.sf, c.bitrate);
        ASSERT_EQ(zelsBitReservoirInit_MP3(&r, &h), StatusOk);
        EXPECT_EQ(r.bitsHeld, 0);
        EXPECT_EQ(r.maxBits, c.maxBits) << c.sf << " " << c.bitrate;
    }
    // Refusals, the record untouched: LSF, and indexes outside the table (compared unsigned).
    const FrameHeader_MP3 bad[] = {[] { auto h = Header(); h.ID = 0; return h; }(), Header(3, 9), Header(-1, 9),
                                   Header(0, 15), Header(0, -1)};
    for (const auto& h : bad) {
        BitReservoir_MP3 r{77, 77};
        EXPECT_EQ(zelsBitReservoirInit_MP3(&r, &h), StatusBadFrameHeader);
        EXPECT_EQ(r.bitsHeld, 77);
    }
    BitReservoir_MP3 r{};
    const FrameHeader_MP3 h = Header();
    EXPECT_EQ(zelsBitReservoirInit_MP3(nullptr, &h), StatusNullPointer);
    EXPECT_EQ(zelsBitReservoirInit_MP3(&r, nullptr), StatusNullPointer);
}

TEST(QuantDriver, BitDemands) {
    const struct {
        int blockType;
        int32_t pe, demand;
    } cases[] = {{0, 100, 309}, {0, 400, 1239}, {0, 1000, 1500}, {2, 100, 378}, {2, 1000, 1200}, {2, 2500, 1800}};
    const FrameHeader_MP3 mono = Header(0, 9, 3);
    for (const auto& c : cases) {
        GranuleSideInfo_MP3 g[2] = {};
        g[0].block_type = g[1].block_type = c.blockType;
        PsyGranuleResult_MP3 psy[2] = {};
        psy[0].pe = psy[1].pe = c.pe;
        int32_t d[4] = {};
        EXPECT_EQ(zel::QuantFrameDemandsMP3(&mono, g, psy, 100000, d), 2 * c.demand);
        EXPECT_EQ(d[0], c.demand) << c.pe;
    }
    // Two long channels of PE 1000 in one granule with meanBits 2000: k = 21845, 999 each.
    FrameHeader_MP3 lsf = Header();
    lsf.ID = 0;
    GranuleSideInfo_MP3 g[2] = {};
    PsyGranuleResult_MP3 psy[2] = {};
    psy[0].pe = psy[1].pe = 1000;
    int32_t d[4] = {};
    EXPECT_EQ(zel::QuantFrameDemandsMP3(&lsf, g, psy, 2000, d), 1998);
    EXPECT_EQ(d[0], 999);
    EXPECT_EQ(d[1], 999);
    // A budget beyond 65536 bits scales without overflow.
    psy[0].pe = psy[1].pe = 1000000;
    g[0].block_type = g[1].block_type = 0;
    EXPECT_LE(zel::QuantFrameDemandsMP3(&lsf, g, psy, 70000, d), 70000);
    EXPECT_EQ(d[0], 1500);
}

// One frame's inputs for the driver, with every output array.
struct FrameCase {
    FrameHeader_MP3 h;
    int ngr = 2, nch = 2;
    std::vector<int32_t> xr = std::vector<int32_t>(4 * 576, 0);
    int8_t sf[4][40] = {};
    int32_t scfsi[8] = {};
    int32_t count1[4] = {}, hufSize[4] = {};
    GranuleSideInfo_MP3 g[4] = {};
    PsyGranuleResult_MP3 psy[4] = {};
    PsyModelState_MP3 state;
    BitReservoir_MP3 resv{};
    int32_t meanBits = 0;
    int32_t isBound[6] = {21, 12, 12, 21, 12, 12};
    std::vector<int32_t> work = std::vector<int32_t>(2 * 576, 0);

    explicit FrameCase(const FrameHeader_MP3& header, int32_t mean) : h(header), meanBits(mean) {
        nch = h.mode == 3 ? 1 : 2;
        std::memset(&state, 0, sizeof state);
        zelsBitReservoirInit_MP3(&resv, &h);
        for (auto& p : psy)
            for (auto& r : p.ratio) r = 20000000;
    }
    void Loud(std::mt19937& rng, int bits) {
        for (auto& v : xr) v = static_cast<int32_t>(rng() >> (32 - bits)) * (rng() & 1 ? 1 : -1);
        for (auto& p : psy) p.pe = 2000;
    }
    ZelStatus Run() {
        return zelsQuantize_MP3_32s_I(xr.data(), &sf[0][0], scfsi, count1, hufSize, &h, g, psy, &state, &resv,
                                      meanBits, isBound, work.data());
    }
};

TEST(QuantDriver, AllZeroFrameFillsTheReservoirAndStuffs) {
    for (const int32_t meanBits : {3000, 3004, 8000, 12000}) {
        FrameCase f(Header(0, 9), meanBits);
        for (auto& s : f.sf) std::fill(std::begin(s), std::end(s), int8_t{3});
        ASSERT_EQ(f.Run(), StatusOk);
        int64_t stuffing = 0;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(f.g[i].global_gain, 210);
            EXPECT_EQ(f.count1[i], 0);
            EXPECT_LE(f.g[i].part2_3_length, 4095);
            EXPECT_EQ(f.g[i].part2_3_length, f.hufSize[i]);  // stuffing alone
            stuffing += f.hufSize[i];
            for (int k = 0; k < 21; ++k) ASSERT_EQ(f.sf[i][k], 0);  // what a decoder holds
        }
        const int32_t held = std::min(meanBits, 4088) & ~7;
        EXPECT_EQ(f.resv.bitsHeld, held);
        EXPECT_EQ(stuffing, meanBits - held);
        // The first record takes it all while it fits below 4095, else the records fill in order.
        EXPECT_EQ(f.hufSize[0], meanBits - held < 4095 ? meanBits - held : 4095);
    }
}

TEST(QuantDriver, MixedBlockRefusedWithGranuleZeroComplete) {
    std::mt19937 rng(114);
    FrameCase f(Header(0, 9), 3000);
    f.Loud(rng, 26);
    f.g[2].window_switching_flag = 1, f.g[2].block_type = 2, f.g[2].mixed_block_flag = 1;
    const std::vector<int32_t> before = f.xr;
    const BitReservoir_MP3 resv = f.resv;
    EXPECT_EQ(f.Run(), StatusBadSideInfo);
    EXPECT_EQ(f.resv.bitsHeld, resv.bitsHeld);
    for (int i = 2 * 576; i < 4 * 576; ++i) ASSERT_EQ(f.xr[i], before[i]);
    EXPECT_GT(f.g[0].part2_3_length, 0);
    EXPECT_GT(f.hufSize[1], 0);
    for (int i = 0; i < 2 * 576; ++i) ASSERT_LE(std::abs(f.xr[i]), 8191);
}

TEST(QuantDriver, CutOffAndFieldWidthsOnLoudFrames) {
    std::mt19937 rng(5);
    for (const int blockType : {0, 2}) {
        for (const int32_t meanBits : {1500, 8000, 30000}) {
            FrameCase f(Header(0, 9), meanBits);
            f.Loud(rng, 30);
            for (auto& g : f.g) g.block_type = blockType, g.window_switching_flag = blockType != 0;
            ASSERT_EQ(f.Run(), StatusOk);
            const int cut = blockType == 2 ? 408 : 418;  // 44.1 kHz: 3 x 136, l[21]
            for (int i = 0; i < 4; ++i) {
                for (int j = cut; j < 576; ++j) ASSERT_EQ(f.xr[576 * i + j], 0) << j;
                EXPECT_LE(f.g[i].part2_3_length, 4095);
                EXPECT_LE(f.g[i].global_gain, 255);
                EXPECT_GE(f.g[i].global_gain, 0);
            }
            EXPECT_GE(f.resv.bitsHeld, 0);
            EXPECT_EQ(f.resv.bitsHeld % 8, 0);
        }
    }
}

// A starved intensity frame: the left channels' demands take the whole budget, while the silent
// right channels still send their positions (7 in the bands below the bound). The left windows
// leave room for them, so the reservoir never goes below zero.
TEST(QuantDriver, StarvedIntensityFrameKeepsTheReservoir) {
    std::mt19937 rng(33);
    for (const int32_t meanBits : {2900, 2950, 3000}) {
        FrameHeader_MP3 js = Header(0, 9, 1);
        js.mode_extension = 1;
        FrameCase f(js, meanBits);
        f.Loud(rng, 28);
        for (auto& p : f.psy)
            for (auto& r : p.ratio) r = 214748;  // strict allowances: the search fills its window
        for (int gr = 0; gr < 2; ++gr) {
            std::fill(f.xr.begin() + 576 * (2 * gr + 1), f.xr.begin() + 576 * (2 * gr + 2), 0);
            f.psy[2 * gr].pe = 1000;
            f.psy[2 * gr + 1].pe = 0;
        }
        ASSERT_EQ(f.Run(), StatusOk);
        EXPECT_GE(f.resv.bitsHeld, 0) << meanBits;
        for (int gr = 0; gr < 2; ++gr) {
            for (int k = 0; k < 21; ++k) ASSERT_EQ(f.sf[2 * gr + 1][k], 7) << k;
            EXPECT_GT(f.g[2 * gr + 1].part2_3_length, 0);  // not treated as silent
        }
    }
}

// Intensity frames on budgets too small for the right channels' positions (63 bits a long
// granule, 108 a short one with every band marked 7): the bits spent never exceed meanBits plus
// the bits held, so the reservoir stays at 0 or above. A right channel that cannot afford its
// positions sends none (scalefac_compress 0, its record zero where a decoder reads it); its left
// channel then codes no lines either, so the granule decodes silent with or without positions.
TEST(QuantDriver, TinyIntensityBudgetsKeepTheReservoir) {
    for (const int blockType : {0, 2}) {
        for (const bool noisy : {false, true}) {
            for (const bool lowBound : {false, true}) {
                for (int32_t meanBits = 0; meanBits <= 208; meanBits += 8) {
                    FrameHeader_MP3 js = Header(0, 9, 1);
                    js.mode_extension = 1;
                    FrameCase f(js, meanBits);
                    std::mt19937 rng(static_cast<uint32_t>(meanBits + 7));
                    if (noisy) f.Loud(rng, 28);
                    const bool shortBlock = blockType == 2;
                    for (auto& g : f.g) g.block_type = blockType, g.window_switching_flag = shortBlock;
                    if (lowBound) {
                        // Bounds inside the spectrum, positions 2 above them, no right lines there.
                        const int32_t bounds[6] = {8, 4, 5, 9, 6, 3};
                        std::copy(bounds, bounds + 6, f.isBound);
                        const int16_t* l = zel::SfbTableLong_MP3[0];
                        const int16_t* s = zel::SfbTableShort_MP3[0];
                        for (int gr = 0; gr < 2; ++gr) {
                            int32_t* right = f.xr.data() + 576 * (2 * gr + 1);
                            for (int w = 0; w < (shortBlock ? 3 : 1); ++w) {
                                const int32_t bound = shortBlock ? f.isBound[3 * gr + w] : f.isBound[3 * gr];
                                for (int b = bound; b < (shortBlock ? 13 : 22); ++b) {
                                    if (b < (shortBlock ? 12 : 21)) f.sf[2 * gr + 1][shortBlock ? 3 * b + w : b] = 2;
                                    const int32_t width = shortBlock ? s[b + 1] - s[b] : l[b + 1] - l[b];
                                    const int32_t first = shortBlock ? 3 * s[b] + w * width : l[b];
                                    std::fill(right + first, right + first + width, 0);
                                }
                            }
                        }
                    }
                    const int32_t heldBefore = f.resv.bitsHeld;
                    ASSERT_EQ(f.Run(), StatusOk);
                    const std::string at = "block " + std::to_string(blockType) + (noisy ? " noisy" : " silent") +
                                           (lowBound ? " low bounds" : "") + " meanBits " + std::to_string(meanBits);
                    EXPECT_GE(f.resv.bitsHeld, 0) << at;
                    EXPECT_EQ(f.resv.bitsHeld % 8, 0) << at;
                    int64_t spent = 0;
                    for (const auto& g : f.g) spent += g.part2_3_length;
                    EXPECT_EQ(spent + f.resv.bitsHeld, int64_t{meanBits} + heldBefore) << at;  // no bit lost
                    int senders = 0;
                    for (int gr = 0; gr < 2; ++gr) {
                        const GranuleSideInfo_MP3& right = f.g[2 * gr + 1];
                        senders += right.part2_3_length != 0;
                        if (right.part2_3_length != 0) continue;
                        EXPECT_EQ(right.scalefac_compress, 0) << at;
                        for (int k = 0; k < (shortBlock ? 36 : 21); ++k) ASSERT_EQ(f.sf[2 * gr + 1][k], 0) << at;
                        for (int j = 0; j < 576; ++j) ASSERT_EQ(f.xr[576 * 2 * gr + j], 0) << at;
                    }
                    // All bands marked 7: 63 bits a long granule, 108 a short one; granule 0 first.
                    if (!lowBound) {
                        EXPECT_EQ(senders, std::min<int32_t>(2, meanBits / (shortBlock ? 108 : 63))) << at;
                    }
                }
            }
        }
    }
}

// LSF frames (one granule) are quantised with the MPEG-1 conventions: no scale-factor bits.
TEST(QuantDriver, LsfFrameQuantisesOneGranule) {
    std::mt19937 rng(22);
    FrameHeader_MP3 lsf = Header(1, 9, 3);
    lsf.ID = 0;
    FrameCase f(lsf, 1500);
    f.Loud(rng, 26);
    const std::vector<int32_t> second(f.xr.begin() + 576, f.xr.end());
    ASSERT_EQ(f.Run(), StatusOk);
    EXPECT_GT(f.hufSize[0], 0);
    EXPECT_EQ(f.g[0].part2_3_length, f.hufSize[0]);
    EXPECT_EQ(f.g[0].scalefac_compress, 0);
    EXPECT_TRUE(std::equal(second.begin(), second.end(), f.xr.begin() + 576));  // one granule only
}

TEST(QuantDriver, ChecksInOrderAndVariantsAgreeWhereTheyDiffer) {
    FrameCase f(Header(), 3000);
    int32_t* xr = f.xr.data();
    int8_t* sf = &f.sf[0][0];
    EXPECT_EQ(zelsQuantize_MP3_32s_I(nullptr, sf, f.scfsi, f.count1, f.hufSize, &f.h, f.g, f.psy, &f.state, &f.resv,
                                     3000, f.isBound, f.work.data()),
              StatusNullPointer);
    EXPECT_EQ(zelsQuantize_MP3_32s_I(xr, sf, f.scfsi, f.count1, f.hufSize, &f.h, f.g, f.psy, &f.state, &f.resv,
                                     3000, f.isBound, nullptr),
              StatusNullPointer);
    FrameHeader_MP3 badRate = Header(3), badId = Header();
    badId.ID = 2;
    // A bad header outranks a null pointer? No: pointers come first.
    EXPECT_EQ(zelsQuantize_MP3_32s_I(xr, sf, f.scfsi, f.count1, f.hufSize, &badRate, f.g, f.psy, &f.state, nullptr,
                                     3000, f.isBound, f.work.data()),
              StatusNullPointer);
    EXPECT_EQ(zelsQuantize_MP3_32s_I(xr, sf, f.scfsi, f.count1, f.hufSize, &badRate, f.g, f.psy, &f.state, &f.resv,
                                     3000, f.isBound, f.work.data()),
              StatusBadFrameHeader);
    EXPECT_EQ(zelsQuantize_MP3_32s_I(xr, sf, f.scfsi, f.count1, f.hufSize, &badId, f.g, f.psy, &f.state, &f.resv,
                                     3000, f.isBound, f.work.data()),
              StatusBadFrameHeader);

    // Both variants, where they are different code, on a joint-stereo frame with intensity and
    // short blocks.
    if (!zeltest::VariantsCanDiffer({"zelsQuantize_MP3_32s_I"})) return;
    std::mt19937 rng(9);
    FrameHeader_MP3 js = Header(1, 11, 1);
    js.mode_extension = 3;
    FrameCase a(js, 5000);
    a.Loud(rng, 27);
    a.isBound[0] = 14, a.isBound[3] = 9, a.isBound[4] = 5, a.isBound[5] = 7;
    a.g[2].block_type = a.g[3].block_type = 2;
    a.g[2].window_switching_flag = a.g[3].window_switching_flag = 1;
    FrameCase b = a;
    ASSERT_EQ(zel::q5::zelsQuantize_MP3_32s_I(a.xr.data(), &a.sf[0][0], a.scfsi, a.count1, a.hufSize, &a.h, a.g,
                                              a.psy, &a.state, &a.resv, a.meanBits, a.isBound, a.work.data()),
              StatusOk);
    ASSERT_EQ(zel::j5::zelsQuantize_MP3_32s_I(b.xr.data(), &b.sf[0][0], b.scfsi, b.count1, b.hufSize, &b.h, b.g,
                                              b.psy, &b.state, &b.resv, b.meanBits, b.isBound, b.work.data()),
              StatusOk);
    EXPECT_EQ(a.xr, b.xr);
    EXPECT_EQ(std::memcmp(a.sf, b.sf, sizeof a.sf), 0);
    EXPECT_EQ(std::memcmp(a.g, b.g, sizeof a.g), 0);
    EXPECT_EQ(std::memcmp(a.hufSize, b.hufSize, sizeof a.hufSize), 0);
    EXPECT_EQ(a.resv.bitsHeld, b.resv.bitsHeld);
}

}  // namespace
