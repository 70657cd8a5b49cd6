// Forward then inverse filterbank over a run of frames: the overlap buffer cancels the time
// aliasing through every sequence transition and shape change.
#include <gtest/gtest.h>

#include <vector>

#include "tests/aac/filterbank_test_support.h"
#include "zelac.h"

namespace {

using namespace zeltest;

// Frame f transforms the 2048 samples from 1024 f on (EIGHT_SHORT: eight 256-sample blocks from
// 448 + 128 w on, the first rising with the previous shape); the spectrum times 8 (three fraction
// bits) goes to the 16-bit inverse. From the second frame on, frame f's output equals input
// samples 1024 f .. 1024 f + 1023 within 3.
TEST(AacFilterbankTdac, ReconstructsThroughStartShortAndStopWithShapeChanges) {
    const int32_t sequences[] = {kOnlyLong, kOnlyLong, kLongStart, kEightShort, kEightShort, kLongStop,
                                 kOnlyLong, kLongStart, kLongStop, kLongStart, kEightShort, kLongStop, kOnlyLong};
    const int32_t shapes[] = {0, 1, 1, 0, 1, 1, 0, 0, 1, 0, 0, 1, 0};
    const int32_t frames = sizeof sequences / sizeof sequences[0];
    const std::vector<int32_t> s = Tone(1024 * (frames + 1), 20000.0, 17.7, 3000.0, 3);

    std::vector<int32_t> overlap(1024, 0);
    int32_t prevShape = 0;
    double worst = 0;
    for (int32_t f = 0; f < frames; ++f) {
        const int32_t seq = sequences[f], shape = shapes[f];
        const int32_t* block = s.data() + 1024 * f;
        std::vector<int32_t> spec(1024), work(2048);
        if (seq == kEightShort) {
            for (int32_t w = 0; w < 8; ++w) {
                ASSERT_EQ(zelsMDCTFwd_AAC_32s(block + 448 + 128 * w, spec.data() + 128 * w, &f, seq, shape,
                                              w == 0 ? prevShape : shape, work.data()),
                          StatusOk);
            }
        } else {
            ASSERT_EQ(zelsMDCTFwd_AAC_32s(block, spec.data(), &f, seq, shape, prevShape, work.data()), StatusOk);
        }
        for (auto& v : spec) v *= 8;
        std::vector<int16_t> pcm(1024);
        ASSERT_EQ(zelsMDCTInv_AAC_32s16s(spec.data(), pcm.data(), overlap.data(), seq, shape, prevShape, 1),
                  StatusOk);
        if (f > 0) {
            for (int32_t t = 0; t < 1024; ++t) worst = std::max(worst, std::abs(double(pcm[t]) - block[t]));
        }
        prevShape = shape;
    }
    EXPECT_LE(worst, 3.0);
}

}  // namespace
