// The Layer III requantiser with joint stereo and the inverse hybrid filterbank on fuzzed
// granules: header and side fields (often in range, sometimes wild), bounds, quantised values,
// scale factors (intensity positions included) and sometimes a fuzzed caller band table.
//
// Every array has its exact size. A refusal by the argument checks changes nothing; a success
// leaves bounds within 0..576 with zeros past them, equals the built-in-table form when the
// caller passes the built-in tables, and feeds the filterbank, whose output, overlap and
// alias-reduced spectrum equal its plain scalar form's bit for bit (overloaded granules
// included: their results saturate alike).
// fuzz-runs: 20000
// fuzz-max-len: 4096
#include <cstring>
#include <vector>

#include "mp3/sfb_tables.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/mp3/mp3_imdct_plain.h"
#include "zelac.h"

using namespace zelfuzz;

namespace {

// Draws the fields for one channel; those not set here, such as part2_3_length and big_values,
// stay zero from the braces. The block type and mixed flag normally follow the caller's choice,
// and each has a separate 1 in 8 chance of its own draw, so the channels can disagree and a mixed
// flag can appear on a block type other than 2.
GranuleSideInfo_MP3 Side(FuzzedDataProvider& in, int blockType, int mixed) {
    GranuleSideInfo_MP3 g{};
    g.global_gain = SmallOrWild(in, 100, 255);
    g.scalefac_compress = SmallOrWild(in, 0, 511);
    g.block_type = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? SmallOrWild(in, 0, 3) : blockType;
    g.mixed_block_flag = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? SmallOrWild(in, 0, 1) : mixed;
    // Derived from the final block type, so the two fields agree even after a wild draw.
    g.window_switching_flag = g.block_type != 0;
    for (int32_t& s : g.subblock_gain) s = SmallOrWild(in, 0, 7);
    g.preflag = SmallOrWild(in, 0, 1);
    g.scalefac_scale = SmallOrWild(in, 0, 1);
    return g;
}

}  // namespace

// The order of the draws decides what each input byte means, so moving one changes what saved
// inputs exercise. When the input runs out, range draws return their minimum and the run still
// completes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    FrameHeader_MP3 h{};
    h.ID = SmallOrWild(in, 0, 1);
    h.layer = 1;
    h.sampling_frequency = SmallOrWild(in, 0, 2);
    h.mode = SmallOrWild(in, 0, 3);
    h.mode_extension = SmallOrWild(in, 0, 3);
    const int blockType = in.ConsumeIntegralInRange<int>(0, 3);
    const int mixed = blockType == 2 ? in.ConsumeIntegralInRange<int>(0, 1) : 0;
    // Braced initialisers are evaluated left to right, so channel 0 takes its bytes first.
    const GranuleSideInfo_MP3 si[2] = {Side(in, blockType, mixed), Side(in, blockType, mixed)};
    int32_t bounds[2];
    for (int32_t& b : bounds) b = SmallOrWild(in, 0, 576);
    std::vector<int32_t> values(1152, 0);
    for (int ch = 0; ch < 2; ++ch) {
        // A wild bound cannot serve as the loop limit, so the whole channel is filled instead and
        // the index stays inside its 576 values.
        const int32_t n = bounds[ch] >= 0 && bounds[ch] <= 576 ? bounds[ch] : 576;
        // Values not reached before the input ends remain zero.
        for (int32_t i = 0; i < n && in.remaining_bytes() > 0; ++i)
            values[576 * ch + i] = in.ConsumeIntegralInRange<int>(0, 31) == 0 ? SmallOrWild(in, -8206, 8206)
                                                                             : in.ConsumeIntegralInRange<int>(-15, 15);
    }
    int8_t sfv[80];
    // One in 16 covers the full int8_t range. With the input exhausted that test yields 0, and the
    // full-range draw then gives -128.
    for (int8_t& s : sfv) s = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? in.ConsumeIntegral<int8_t>()
                                                                        : in.ConsumeIntegralInRange<int8_t>(-1, 15);
    const bool ownTables = in.ConsumeBool();

    ExactBuffer xr(1152 * 4), work(576 * 4), sf(80), bnd(8), side(sizeof si), head(sizeof h);
    ExactBuffer longTable(sizeof zel::SfbTableLong_MP3), shortTable(sizeof zel::SfbTableShort_MP3);
    std::memcpy(xr.data(), values.data(), 1152 * 4);
    std::memcpy(sf.data(), sfv, 80);
    std::memcpy(bnd.data(), bounds, 8);
    std::memcpy(side.data(), si, sizeof si);
    std::memcpy(head.data(), &h, sizeof h);
    // Copied even when no entry will be altered: the caller-table call then sees the built-in
    // contents, which the later comparison relies on.
    std::memcpy(longTable.data(), zel::SfbTableLong_MP3, sizeof zel::SfbTableLong_MP3);
    std::memcpy(shortTable.data(), zel::SfbTableShort_MP3, sizeof zel::SfbTableShort_MP3);
    if (ownTables) {
        int16_t* L = longTable.as<int16_t>();
        int16_t* S = shortTable.as<int16_t>();
        // One entry per table is overwritten, at index 0 to 137 in the long table and 0 to 83 in
        // the short one.
        const int k = in.ConsumeIntegralInRange<int>(0, 6 * 23 - 1);
        L[k] = in.ConsumeIntegral<int16_t>();
        S[in.ConsumeIntegralInRange<int>(0, 6 * 14 - 1)] = in.ConsumeIntegral<int16_t>();
    }
    // Works in place on xr and bnd, so values and bounds keep the originals for the comparisons
    // below.
    const ZelStatus s = zelsReQuantizeSfb_MP3_32s_I(xr.as<int32_t>(), bnd.as<int32_t>(), sf.as<int8_t>(),
                                                    side.as<GranuleSideInfo_MP3>(), head.as<FrameHeader_MP3>(),
                                                    work.as<int32_t>(), longTable.as<int16_t>(), shortTable.as<int16_t>());
    FUZZ_CHECK(s == StatusOk || s == StatusBadFrameHeader || s == StatusBadSideInfo || s == StatusBadArgument ||
               s == StatusBadData);
    if (s == StatusBadFrameHeader || s == StatusBadArgument) {
        // Refused by the argument checks: nothing changed.
        FUZZ_CHECK(std::memcmp(xr.data(), values.data(), 1152 * 4) == 0);
        FUZZ_CHECK(std::memcmp(bnd.data(), bounds, 8) == 0);
        return 0;
    }
    // Bad side information or bad data ends the run here, with no demand on what the arrays hold.
    if (s != StatusOk) return 0;
    if (!ownTables) {
        // The second run starts from the saved inputs with its own work buffer, as the first has
        // already changed xr and bnd.
        ExactBuffer xr2(1152 * 4), work2(576 * 4), bnd2(8);
        std::memcpy(xr2.data(), values.data(), 1152 * 4);
        std::memcpy(bnd2.data(), bounds, 8);
        FUZZ_CHECK(zelsReQuantize_MP3_32s_I(xr2.as<int32_t>(), bnd2.as<int32_t>(), sf.as<int8_t>(),
                                            side.as<GranuleSideInfo_MP3>(), head.as<FrameHeader_MP3>(),
                                            work2.as<int32_t>()) == StatusOk);
        FUZZ_CHECK(std::memcmp(bnd2.data(), bnd.data(), 8) == 0);
        const int nch = h.mode == 3 ? 1 : 2;
        for (int ch = 0; ch < nch; ++ch) {
            const int32_t b = bnd.as<int32_t>()[ch];
            // Block type 2 is compared only up to the bound rounded up to a multiple of 18: a
            // bound of 20 gives 37 / 18 * 18 = 36, and 576 stays 576.
            const int32_t defined = si[ch].block_type == 2 ? (b + 17) / 18 * 18 : 576;
            FUZZ_CHECK(std::memcmp(xr.as<int32_t>() + 576 * ch, xr2.as<int32_t>() + 576 * ch, 4 * defined) == 0);
        }
    }
    const int nch = h.mode == 3 ? 1 : 2;
    for (int ch = 0; ch < nch; ++ch) {
        const int32_t b = bnd.as<int32_t>()[ch];
        FUZZ_CHECK(b >= 0 && b <= 576);
        // Block type 2 is left out because its values past the bound are not required to be zero.
        if (si[ch].block_type != 2) {
            for (int32_t i = b; i < 576; ++i) FUZZ_CHECK(xr.as<int32_t>()[576 * ch + i] == 0);
        }
        // The filterbank on the channel from a zero state, and its plain form on a copy.
        ExactBuffer y(576 * 4), overlap(576 * 4), prev(4), spec(576 * 4);
        // The filterbank changes its spectrum in place, so both forms work on copies of the
        // untouched xr.
        std::memcpy(spec.data(), xr.as<int32_t>() + 576 * ch, 576 * 4);
        std::memset(overlap.data(), 0, 576 * 4);
        *prev.as<int32_t>() = 0;
        const int32_t bt = si[ch].block_type;
        // The mixed flag may be set on other block types, so it is passed on only with type 2.
        const int32_t mx = bt == 2 ? si[ch].mixed_block_flag : 0;
        FUZZ_CHECK(zelsMDCTInv_MP3_32s(spec.as<int32_t>(), y.as<int32_t>(), overlap.as<int32_t>(), b,
                                       prev.as<int32_t>(), bt, mx) == StatusOk);
        std::vector<int32_t> refSpec(xr.as<int32_t>() + 576 * ch, xr.as<int32_t>() + 576 * (ch + 1));
        std::vector<int32_t> refY(576), refOverlap(576, 0);
        int32_t refPrev = 0;
        zeltest::PlainGranule(refSpec.data(), refY.data(), refOverlap.data(), b, &refPrev, bt, mx);
        // The carried state is compared as well as the output, since a difference there would only
        // show in a following granule.
        FUZZ_CHECK(*prev.as<int32_t>() == refPrev);
        FUZZ_CHECK(std::memcmp(y.data(), refY.data(), 576 * 4) == 0);
        FUZZ_CHECK(std::memcmp(overlap.data(), refOverlap.data(), 576 * 4) == 0);
        FUZZ_CHECK(std::memcmp(spec.data(), refSpec.data(), 576 * 4) == 0);
    }
    return 0;
}
