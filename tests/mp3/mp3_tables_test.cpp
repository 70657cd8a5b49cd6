// Integrity of the built-in band tables and the scale-factor length tables.
#include <gtest/gtest.h>

#include "mp3/sfb_tables.h"

namespace {

using zel::LsfSfbPartition_MP3;
using zel::SfbTableLong_MP3;
using zel::SfbTableShort_MP3;

TEST(Mp3BandTables, RowsRiseToTheGranuleEndInEvenSteps) {
    for (int r = 0; r < 6; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(SfbTableLong_MP3[r][0], 0);
        EXPECT_EQ(SfbTableLong_MP3[r][22], 576);
        for (int b = 0; b < 22; ++b) {
            const int w = SfbTableLong_MP3[r][b + 1] - SfbTableLong_MP3[r][b];
            EXPECT_GT(w, 0);
            EXPECT_EQ(w % 2, 0);
        }
        EXPECT_EQ(SfbTableShort_MP3[r][0], 0);
        EXPECT_EQ(SfbTableShort_MP3[r][13], 192);
        for (int b = 0; b < 13; ++b) {
            const int w = SfbTableShort_MP3[r][b + 1] - SfbTableShort_MP3[r][b];
            EXPECT_GT(w, 0);
            EXPECT_EQ(w % 2, 0);
        }
    }
}

TEST(Mp3BandTables, SpotValues) {
    const int16_t long44[23] = {0,  4,  8,   12,  16,  20,  24,  30,  36,  44,  52, 62,
                                74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576};
    const int16_t short44[14] = {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192};
    for (int b = 0; b < 23; ++b) EXPECT_EQ(SfbTableLong_MP3[3][b], long44[b]) << b;
    for (int b = 0; b < 14; ++b) EXPECT_EQ(SfbTableShort_MP3[3][b], short44[b]) << b;
    for (int r = 0; r < 6; ++r) {
        SCOPED_TRACE(r);
        // Region 0 of a switched block: 36 lines in MPEG-1, 54 for LSF start and stop blocks.
        EXPECT_EQ(SfbTableLong_MP3[r][8], r >= 3 ? 36 : 54);
        EXPECT_EQ(SfbTableShort_MP3[r][3], 12);
        if (r < 3) {
            EXPECT_EQ(SfbTableLong_MP3[r][6], 36);  // the long part of an LSF mixed block
        }
    }
    EXPECT_EQ(SfbTableLong_MP3[4][21], 384);
    // 16 kHz shares the 22.05 kHz long row.
    for (int b = 0; b < 23; ++b) EXPECT_EQ(SfbTableLong_MP3[2][b], SfbTableLong_MP3[0][b]);
}

TEST(Mp3ScaleFactorTables, PartitionsCoverEveryBlockLayout) {
    const int kTotal[3] = {21, 36, 33};  // long, short, mixed values
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 3; ++c) {
            int sum = 0;
            for (int k = 0; k < 4; ++k) sum += LsfSfbPartition_MP3[r][c][k];
            EXPECT_EQ(sum, kTotal[c]) << r << " " << c;
        }
    }
    const uint8_t row0[3][4] = {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}};
    const uint8_t row2[3][4] = {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}};
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(LsfSfbPartition_MP3[0][c][k], row0[c][k]);
            EXPECT_EQ(LsfSfbPartition_MP3[2][c][k], row2[c][k]);
        }
    }
}

// Every LSF scalefac_compress value decodes to lengths that encode it again, by the standard's
// packing rules (so the case table is complete and has no overlap).
TEST(Mp3ScaleFactorTables, LsfLengthsPackBackToTheirCompressValue) {
    for (int sfc = 0; sfc < 512; ++sfc) {
        const zel::LsfScfLayout l = zel::LsfScfLayoutOf(sfc, false);
        int back = 0;
        switch (l.row) {
            case 0: back = ((l.slen[0] * 5 + l.slen[1]) << 4) + (l.slen[2] << 2) + l.slen[3]; break;
            case 1: back = 400 + ((l.slen[0] * 5 + l.slen[1]) << 2) + l.slen[2]; break;
            case 2: back = 500 + l.slen[0] * 3 + l.slen[1]; break;
        }
        EXPECT_EQ(back, sfc);
        EXPECT_EQ(l.preflag, sfc >= 500 ? 1 : 0);
        const zel::LsfScfLayout is = zel::LsfScfLayoutOf(sfc, true);
        const int i = sfc >> 1;
        switch (is.row) {
            case 3: back = is.slen[0] * 36 + is.slen[1] * 6 + is.slen[2]; break;
            case 4: back = 180 + (is.slen[0] << 4) + (is.slen[1] << 2) + is.slen[2]; break;
            case 5: back = 244 + is.slen[0] * 3 + is.slen[1]; break;
        }
        EXPECT_EQ(back, i) << sfc;
        EXPECT_EQ(is.preflag, 0);
    }
}

}  // namespace
