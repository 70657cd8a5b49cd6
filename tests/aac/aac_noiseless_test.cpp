// Noiseless decoding from hand-made channel streams: argument checks, each stage's edge cases,
// and the window guards that keep inconsistent caller data out of the output arrays.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "aac/aac_band_tables.h"
#include "aac/aac_ics_info.h"
#include "tests/aac/aac_bits.h"
#include "tests/aac/aac_channel_bits.h"
#include "zelac.h"

namespace {

using zeltest::AacBits;
using zeltest::ChannelBits;

// An int32_t left at this fill reads 0x5A5A5A5A and an int16_t 0x5A5A, so the tests can tell a
// field never written from one stored as 0.
constexpr uint8_t kFill = 0x5A;

// The records and output arrays of one channel, filled with kFill.
struct Channel {
    IcsInfo ics;
    NoiselessChannelInfo info;
    MainHeader header;
    // The 120 entries are the short-window maximum: eight groups of 15 bands. Long windows stop at
    // 51.
    int16_t sf[120];
    int32_t spec[1024];
    uint8_t cb[120];
    int8_t tns[60];

    explicit Channel(int32_t sfi = 3) {
        // The fill also covers ics and header, so a test that passes caller window data must set
        // each field the decoder will use. The three assignments after it replace the fields
        // checked on entry. ics_info points into this same object, so a copied Channel would still
        // refer to the ics of its source.
        std::memset(this, kFill, sizeof *this);
        info.sampling_frequency_index = sfi;
        info.pred_sfb_max = 0;
        info.ics_info = &ics;
    }
    ZelStatus Lc(AacBits& b, int32_t commonWin) {
        return zelsNoiselessDecoder_LC_AAC(b.pp(), b.off(), commonWin, &info, sf, spec, cb, tns);
    }
    // ws and maxSfb matter for a scalable layer. Without scalable the window data comes from the
    // stream or, with commonWin 1, from ics, and the tests pass 0 for both.
    ZelStatus Mp4(AacBits& b, int32_t ws, int32_t maxSfb, int32_t commonWin, int32_t scalable,
                  int32_t aot = 2) {
        return zelsNoiselessDecode_AAC(b.pp(), b.off(), &header, sf, spec, cb, tns, &info, ws,
                                       maxSfb, commonWin, scalable, aot);
    }
    // The output arrays and the section fields still hold kFill.
    bool OutputsUntouched() const {
        auto untouched = [](const void* p, size_t n) {
            const uint8_t* b = static_cast<const uint8_t*>(p);
            for (size_t i = 0; i < n; ++i) {
                if (b[i] != kFill) return false;
            }
            return true;
        };
        // global_gain and ics are left out on purpose of the comparison: the window guards refuse
        // a channel after its 8-bit gain has been read, so only what later stages write must still
        // be filled.
        return untouched(sf, sizeof sf) && untouched(spec, sizeof spec) &&
               untouched(cb, sizeof cb) && untouched(tns, sizeof tns) &&
               untouched(info.sect_cb, sizeof info.sect_cb) &&
               untouched(info.num_sec, sizeof info.num_sec);
    }
};

// A test name from a case's name: its letters and digits, each other run of characters one '_'.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    // GoogleTest accepts only letters, digits and underscores here, and names must differ within a
    // suite. "96 kHz short 15, eight groups" becomes 96_kHz_short_15_eight_groups, the comma and
    // space giving one underscore. A leading run is dropped, a trailing one would leave an
    // underscore.
    std::string out;
    for (const char* p = info.param.name; *p != 0; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) {
            out += *p;
        } else if (!out.empty() && out.back() != '_') {
            out += '_';
        }
    }
    return out;
}

// Pulse, TNS and gain control flags all 0.
void NoTools(ChannelBits& c) { zeltest::Append(c.f, {{0, 1}, {0, 1}, {0, 1}}); }

// Where a call carries two faults, the status shows which check comes first. Offset 8 together
// with commonWin 2 must report the offset, and the window flag is reported once the offset is back
// at 0.
TEST(NoiselessArguments, LcChecksInOrderBeforeReading) {
    Channel ch;
    AacBits b({{0xFF, 8}}, 0);
    uint8_t* none = nullptr;
    int32_t off = 0;
    EXPECT_EQ(zelsNoiselessDecoder_LC_AAC(nullptr, &off, 0, &ch.info, ch.sf, ch.spec, ch.cb, ch.tns),
              StatusNullPointer);
    EXPECT_EQ(zelsNoiselessDecoder_LC_AAC(b.pp(), b.off(), 0, &ch.info, ch.sf, ch.spec, ch.cb, nullptr),
              StatusNullPointer);
    // Here the address of the byte pointer is valid but the pointer it holds is null, which must
    // be refused just like a null argument.
    EXPECT_EQ(zelsNoiselessDecoder_LC_AAC(&none, &off, 0, &ch.info, ch.sf, ch.spec, ch.cb, ch.tns),
              StatusNullPointer);
    ch.info.ics_info = nullptr;
    EXPECT_EQ(ch.Lc(b, 0), StatusNullPointer);
    ch.info.ics_info = &ch.ics;
    *b.off() = 8;
    EXPECT_EQ(ch.Lc(b, 2), StatusAacBadBitOffset);
    *b.off() = 0;
    EXPECT_EQ(ch.Lc(b, 2), StatusAacBadCommonWindow);
    ch.info.sampling_frequency_index = 12;
    EXPECT_EQ(ch.Lc(b, 0), StatusAacBadSamplingIndex);
    ch.info.sampling_frequency_index = 3;
    ch.info.pred_sfb_max = 1;
    EXPECT_EQ(ch.Lc(b, 0), StatusAacBadPredSfbMax);
    EXPECT_EQ(b.Consumed(), 0);
    // Not even the first field of the stream, the gain, may be stored when an argument is refused.
    EXPECT_EQ(ch.info.global_gain, 0x5A5A5A5A);
    EXPECT_TRUE(ch.OutputsUntouched());
}

TEST(NoiselessArguments, Mp4ChecksInOrderBeforeReading) {
    Channel ch;
    AacBits b({{0xFF, 8}}, 0);
    // The main header is required even though this call is not scalable.
    EXPECT_EQ(zelsNoiselessDecode_AAC(b.pp(), b.off(), nullptr, ch.sf, ch.spec, ch.cb, ch.tns,
                                      &ch.info, 0, 0, 0, 0, 2),
              StatusNullPointer);
    ch.info.ics_info = nullptr;
    EXPECT_EQ(ch.Mp4(b, 0, 0, 0, 0), StatusNullPointer);
    *b.off() = 8;
    EXPECT_EQ(ch.Mp4(b, 9, 99, 2, 2, 99), StatusAacBadBitOffset);  // scalable: no ics_info needed
    *b.off() = 0;
    // From here each call repairs the fault reported before it and leaves later ones in place,
    // which pins the order: offset, common window, window sequence, scalable flag, object type,
    // max_sfb. Reordering the checks in the decoder changes these statuses.
    EXPECT_EQ(ch.Mp4(b, 9, 99, 2, 2, 99), StatusAacBadCommonWindow);
    EXPECT_EQ(ch.Mp4(b, 4, 99, 1, 2, 99), StatusAacBadWindowSequence);
    EXPECT_EQ(ch.Mp4(b, 3, 99, 1, 2, 99), StatusAacBadScalableFlag);
    EXPECT_EQ(ch.Mp4(b, 3, 99, 1, 1, 17), StatusAacBadObjectType);
    // 52 is one above the long limit of 51. The call with 51 below gets past this check and fails
    // at the sampling index instead.
    EXPECT_EQ(ch.Mp4(b, 3, 52, 1, 1, 16), StatusAacBadMaxSfb);
    EXPECT_EQ(ch.Mp4(b, 3, -1, 1, 1, 16), StatusAacBadMaxSfb);
    ch.info.sampling_frequency_index = -1;
    EXPECT_EQ(ch.Mp4(b, 3, 51, 1, 1, 16), StatusAacBadSamplingIndex);
    EXPECT_EQ(b.Consumed(), 0);
    EXPECT_TRUE(ch.OutputsUntouched());
}

TEST(NoiselessSections, LongEscapeThirtyOnePlusEighteen) {
    // Each start bit offset within a byte is tried, since the fields then straddle byte boundaries
    // differently. Consumed() does not count the lead bits.
    for (int lead = 0; lead < 8; ++lead) {
        ChannelBits c;
        c.Put(100, 8);
        c.IcsLong(49);
        // A long section length comes in 5-bit increments, and 31 means that another follows: 31 +
        // 18 = 49. Codebook 0 needs neither scale factors nor codewords, so the channel is 8 + 11
        // + 4 + 5 + 5 + 3 = 36 bits.
        c.Section(0, 49);  // 31, 18
        NoTools(c);
        AacBits b(c.f, lead);
        Channel ch;
        ASSERT_EQ(ch.Lc(b, 0), StatusOk);
        EXPECT_EQ(b.Consumed(), b.Written());
        EXPECT_EQ(ch.info.num_sec[0], 1);
        EXPECT_EQ(ch.info.sect_end[0], 49);
        EXPECT_EQ(ch.info.window_length, 1024);
        EXPECT_EQ(ch.info.num_windows, 1);
        EXPECT_EQ(ch.info.num_swb, 49);
        for (int i = 0; i < 49; ++i) EXPECT_EQ(ch.cb[i], 0);
        for (int32_t v : ch.spec) ASSERT_EQ(v, 0);
    }
}

TEST(NoiselessSections, EscapeReadBeyondMaxSfbIsRefused) {
    ChannelBits c;
    c.Put(100, 8);
    c.IcsLong(40);
    c.Section(0, 49);  // k + 31 <= 40, so the increment 18 is read: 49 bands
    c.Put(0xFFFF, 16);
    AacBits b(c.f, 3);
    Channel ch;
    EXPECT_EQ(ch.Lc(b, 0), StatusAacBadSectionData);
    // The 33 bits end right after the second increment, so the sixteen ones behind it are not
    // touched. cb[0] still holds the fill because the section is refused before its codebook is
    // spread over the bands.
    EXPECT_EQ(b.Consumed(), 8 + 11 + 4 + 5 + 5);
    EXPECT_EQ(ch.cb[0], kFill);
}

TEST(NoiselessSections, ShortEscapeSevenPlusThree) {
    ChannelBits c;
    c.Put(90, 8);
    // Seven grouping ones join all eight windows into one group, hence the single num_sec entry
    // checked below. Short windows use 3-bit length increments with 7 as the escape, so 10 bands
    // are sent as 7 and 3.
    c.IcsShort(10, 0x7F);
    c.Section(0, 10, true);  // 7, 3
    NoTools(c);
    AacBits b(c.f, 5);
    Channel ch;
    ASSERT_EQ(ch.Lc(b, 0), StatusOk);
    EXPECT_EQ(b.Consumed(), b.Written());
    EXPECT_EQ(ch.info.window_length, 128);
    EXPECT_EQ(ch.info.num_windows, 8);
    EXPECT_EQ(ch.info.num_swb, 14);
    EXPECT_EQ(ch.info.num_sec[0], 1);
    EXPECT_EQ(ch.info.sect_end[0], 10);
}

TEST(NoiselessScaleFactors, RunningScaleFactorAndIntensity) {
    for (int lead = 0; lead < 8; ++lead) {
        ChannelBits c;
        c.Put(100, 8);
        c.IcsLong(5);
        c.Section(1, 2);
        c.Section(14, 1);
        c.Section(15, 1);
        c.Section(0, 1);
        // The first two steps run from the global gain: 100 - 60 = 40, then 40 + 5 = 45. The
        // intensity books 14 and 15 keep a separate sum that starts at 0: -10, then -13. The last
        // band uses book 0, has no step in the stream and gets 0.
        for (int d : {-60, 5, -10, -3}) c.ScaleFactor(d);
        NoTools(c);
        c.Codeword(1, {1, -1, 0, 1});
        c.Codeword(1, {0, 0, -1, 0});
        AacBits b(c.f, lead);
        Channel ch;
        ASSERT_EQ(ch.Lc(b, 0), StatusOk);
        EXPECT_EQ(b.Consumed(), b.Written());
        EXPECT_EQ(std::vector<int>(ch.sf, ch.sf + 5), (std::vector<int>{40, 45, -10, -13, 0}));
        EXPECT_EQ(std::vector<int>(ch.cb, ch.cb + 5), (std::vector<int>{1, 1, 14, 15, 0}));
        EXPECT_EQ(std::vector<int>(ch.spec, ch.spec + 8), (std::vector<int>{1, -1, 0, 1, 0, 0, -1, 0}));
        EXPECT_EQ(ch.sf[5], int16_t(0x5A5A));
        for (int i = 8; i < 1024; ++i) ASSERT_EQ(ch.spec[i], 0) << i;
    }
}

TEST(NoiselessScaleFactors, RunningValueAbove255LeavesTheCursorAtTheStage) {
    ChannelBits c;
    c.Put(250, 8);
    c.IcsLong(2);
    c.Section(1, 2);
    c.ScaleFactor(5);
    // 250 + 5 = 255 is the largest value accepted, and one more step is refused.
    c.ScaleFactor(1);  // 256
    c.Put(0xFFFF, 16);
    AacBits b(c.f, 6);
    Channel ch;
    EXPECT_EQ(ch.Lc(b, 0), StatusAacBadScaleFactor);
    // Both steps had been read, yet the cursor is back at the start of the scale factors: 8 + 11 +
    // 9 = 28 bits. The outputs are not rolled back, so sf[0] already holds 255.
    EXPECT_EQ(b.Consumed(), 8 + 11 + 9);  // after the section data
    EXPECT_EQ(ch.sf[0], 255);
}

TEST(NoiselessScaleFactors, NoiseEnergiesRunApartFromScaleFactors) {
    for (int lead = 0; lead < 8; ++lead) {
        ChannelBits c;
        c.Put(100, 8);
        c.IcsLong(3);
        c.Section(13, 1);
        c.Section(1, 1);
        c.Section(13, 1);
        // The first noise band is a plain 9-bit number instead of a Huffman step, and later noise
        // bands are steps from the previous noise energy. Putting a ScaleFactor here would shift
        // everything after it.
        c.Put(256, 9);     // first noise band: 100 + 256 - 346
        c.ScaleFactor(2);  // from the scale factor 100
        c.ScaleFactor(2);  // from the noise energy 10
        NoTools(c);
        c.Codeword(1, {0, 1, 0, 0});
        AacBits b(c.f, lead);
        Channel ch;
        ASSERT_EQ(ch.Mp4(b, 0, 0, 0, 0), StatusOk);
        EXPECT_EQ(b.Consumed(), b.Written());
        EXPECT_EQ(std::vector<int>(ch.sf, ch.sf + 3), (std::vector<int>{10, 102, 12}));
        for (int i = 0; i < 12; ++i) EXPECT_EQ(ch.spec[i], i == 5 ? 1 : 0) << i;
    }
}

TEST(NoiselessScaleFactors, LcRefusesNoiseSubstitutionAfterTheSections) {
    ChannelBits c;
    c.Put(100, 8);
    c.IcsLong(2);
    c.Section(1, 1);
    c.Section(13, 1);
    c.ScaleFactor(0);
    c.Put(0, 9);
    AacBits b(c.f, 0);
    Channel ch;
    // The refusal comes after the section data, so both sections and codebook 13 are already
    // stored. The 37 bits are the gain, the window information and two sections of 9 bits; the
    // scale factor data is not consumed.
    EXPECT_EQ(ch.Lc(b, 0), StatusAacBadCodebook);
    EXPECT_EQ(ch.info.num_sec[0], 2);
    EXPECT_EQ(ch.cb[1], 13);
    EXPECT_EQ(b.Consumed(), 8 + 11 + 18);
}

TEST(NoiselessSpectral, EscapesAndZeroBooks) {
    ChannelBits c;
    c.Put(100, 8);
    c.IcsLong(5);
    // One band for each kind of book. Only book 11 brings codewords; the noise band takes the
    // 9-bit value below (100 + 300 - 346 = 54), and the two intensity bands run to 1 and then 0.
    for (int cb : {11, 0, 13, 14, 15}) c.Section(cb, 1);
    c.ScaleFactor(0);
    c.Put(300, 9);
    c.ScaleFactor(1);
    c.ScaleFactor(-1);
    NoTools(c);
    // 8191 is the largest escape value and 16 the smallest. The first band has four lines, so it
    // takes two pairs.
    c.Codeword(11, {8191, -17});
    c.Codeword(11, {0, 16});
    AacBits b(c.f, 7);
    Channel ch;
    ASSERT_EQ(ch.Mp4(b, 0, 0, 0, 0), StatusOk);
    EXPECT_EQ(b.Consumed(), b.Written());
    EXPECT_EQ(std::vector<int>(ch.spec, ch.spec + 4), (std::vector<int>{8191, -17, 0, 16}));
    for (int i = 4; i < 1024; ++i) ASSERT_EQ(ch.spec[i], 0) << i;
}

TEST(NoiselessSpectral, NineEscapeOnesLeaveTheCursorAtTheSection) {
    ChannelBits c;
    c.Put(100, 8);
    c.IcsLong(1);
    c.Section(11, 1);
    c.ScaleFactor(0);
    NoTools(c);
    // The section's codewords begin after 8 + 11 + 9 bits, the 1-bit code of a zero scale factor
    // step and the three tool flags: 32 bits in all.
    const int64_t sectionStart = 8 + 11 + 9 + 1 + 3;
    // Book 11 has 17 magnitudes per value, so the pair (a, b) sits at index 17 * a + b. The 16
    // calls for an escape sequence, and the 0 has no sign bit, so a single sign follows the code.
    const zel::AacHuffmanCode& esc = zel::AacCodebookTable[11].codes[16 * 17];  // (16, 0)
    c.Put(esc.code, esc.length);
    c.Put(0, 1);      // its sign
    // Eight ones are the most a valid escape can have: they give 4096 plus 12 more bits, at most
    // 8191. A ninth would start at 8192, so the value is refused and the cursor returns to the
    // start of the section.
    c.Put(0x1FF, 9);  // nine escape ones
    c.Put(0, 16);
    AacBits b(c.f, 2);
    Channel ch;
    EXPECT_EQ(ch.Lc(b, 0), StatusAacBadQuantValue);
    EXPECT_EQ(b.Consumed(), sectionStart);
}

struct PulseCase {
    int startSfb;
    // One to four pulses. Each offset counts from the line of the pulse before it, the first from
    // the start of startSfb, and it must fit 5 bits, the amplitude 4.
    std::vector<std::pair<int, int>> pulses;  // offset, amplitude
    ZelStatus status;
    std::vector<std::pair<int, int>> expect;  // line, value
};

class NoiselessPulses : public ::testing::TestWithParam<PulseCase> {};

TEST_P(NoiselessPulses, AppliedToLongWindows) {
    const PulseCase p = GetParam();
    ChannelBits c;
    c.Put(100, 8);
    c.IcsLong(1);
    c.Section(1, 1);
    c.ScaleFactor(0);
    c.Put(1, 1);
    // The stream holds the count minus one in 2 bits, so an empty list would wrap around and
    // cannot be expressed.
    c.Put(uint32_t(p.pulses.size() - 1), 2);
    c.Put(uint32_t(p.startSfb), 6);
    for (auto [off, amp] : p.pulses) {
        c.Put(uint32_t(off), 5);
        c.Put(uint32_t(amp), 4);
    }
    zeltest::Append(c.f, {{0, 1}, {0, 1}});
    c.Codeword(1, {1, -1, 0, 1});  // lines 0..3
    AacBits b(c.f, 4);
    Channel ch;
    EXPECT_EQ(ch.Lc(b, 0), p.status);
    // With long windows the flag is stored before the pulses are checked, so it reads 1 in the
    // refused cases too.
    EXPECT_EQ(ch.info.pulse_data_present, 1);
    for (auto [line, value] : p.expect) EXPECT_EQ(ch.spec[line], value) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoiselessPulses,
    ::testing::Values(
        // On a positive value the amplitude adds, on zero or a negative one it subtracts.
        PulseCase{0, {{0, 3}, {1, 2}, {1, 5}, {2, 4}}, StatusOk, {{0, 4}, {1, -3}, {2, -5}, {4, -4}}},
        // swb 48 starts at 928 (48 kHz): 959, 990, 1021, then 1026 is refused.
        PulseCase{48, {{31, 1}, {31, 2}, {31, 3}, {5, 4}}, StatusAacBadPulseData,
                  {{959, -1}, {990, -2}, {1021, -3}}},
        PulseCase{49, {{0, 1}}, StatusAacBadPulseData, {{0, 0x5A5A5A5A}}},
        PulseCase{52, {{0, 1}}, StatusAacBadPulseData, {{0, 0x5A5A5A5A}}}));

TEST(NoiselessPulses, RefusedWithShortWindowsBeforeTheFlagIsStored) {
    ChannelBits c;
    c.Put(100, 8);
    c.IcsShort(1, 0x7F);
    c.Section(0, 1, true);
    c.Put(1, 1);
    AacBits b(c.f, 0);
    Channel ch;
    EXPECT_EQ(ch.Lc(b, 0), StatusAacBadPulseData);
    EXPECT_EQ(ch.info.pulse_data_present, 0x5A5A5A5A);
}

TEST(NoiselessTools, GainControlRefusedAfterTheTnsData) {
    ChannelBits c;
    c.Put(100, 8);
    c.IcsLong(1);
    c.Section(0, 1);
    // No pulses, then TNS with one filter of length 20 and order 2 and 4-bit coefficients, then
    // the gain control flag. The coefficients are signed: 7 stays 7, and 9 becomes 9 - 16 = -7.
    zeltest::Append(c.f, {{0, 1}, {1, 1}, {1, 2}, {1, 1}, {20, 6}, {2, 5}, {1, 1}, {0, 1},
                          {7, 4}, {9, 4}, {1, 1}});
    AacBits b(c.f, 1);
    Channel ch;
    EXPECT_EQ(ch.Lc(b, 0), StatusAacGainControlUnsupported);
    EXPECT_EQ(b.Consumed(), b.Written());
    EXPECT_EQ(ch.info.tns_data_present, 1);
    EXPECT_EQ(ch.info.tns_n_filt[0], 1);
    EXPECT_EQ(ch.info.tns_order[0], 2);
    EXPECT_EQ(ch.tns[0], 7);
    EXPECT_EQ(ch.tns[1], -7);
    EXPECT_EQ(ch.info.gain_control_data_present, 1);
}

// ---- window guards ----

struct GuardCase {
    const char* name;
    int32_t windowSequence;
    int32_t maxSfb;
    // May hold more than eight entries: the test copies only the first eight but passes on the
    // full count.
    std::vector<int32_t> groups;
    ZelStatus status;
    int forms = 7;  // the forms refusing it (bit 0 LC, 1 MPEG-4 common window, 2 scalable)
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }

class NoiselessWindowGuards : public ::testing::TestWithParam<GuardCase> {};

// The caller's window information (common window, or the scalable main header) is refused
// before the section data when it could not index the output arrays, and by the LC decoder also
// when max_sfb exceeds the band table.
TEST_P(NoiselessWindowGuards, RefusedBeforeAnyOutputChanges) {
    const GuardCase g = GetParam();
    ChannelBits c;
    c.Put(100, 8);
    for (int i = 0; i < 64; ++i) c.Put(0x1, 1);  // data that would otherwise parse as sections
    for (int form = 0; form < 3; ++form) {
        if (((g.forms >> form) & 1) == 0) continue;
        AacBits b(c.f, 0);
        Channel ch;
        ch.ics.window_sequence = g.windowSequence;
        ch.ics.max_sfb = g.maxSfb;
        // The same groups go to both places, because the common-window forms read them from ics
        // and the scalable form from the main header.
        ch.ics.num_window_groups = int32_t(g.groups.size());
        ch.header.num_window_groups = int32_t(g.groups.size());
        for (size_t i = 0; i < g.groups.size() && i < 8; ++i) {
            ch.ics.window_group_length[i] = g.groups[i];
            ch.header.window_group_length[i] = g.groups[i];
        }
        ZelStatus s;
        // The three conditions cover each value of form, so s is set on every pass. A new form
        // needs its own call here and its own bit in GuardCase::forms.
        if (form == 0) s = ch.Lc(b, 1);
        if (form == 1) s = ch.Mp4(b, 0, 0, 1, 0);
        if (form == 2) s = ch.Mp4(b, g.windowSequence, g.maxSfb, 0, 1);
        EXPECT_EQ(s, g.status) << g.name << " form " << form;
        EXPECT_TRUE(ch.OutputsUntouched()) << g.name << " form " << form;
        EXPECT_EQ(b.Consumed(), 8);
    }
}

// Short groups must each be at least 1 and sum to 8, and long windows need a single group of 1.
// "long max_sfb 52" leaves out the scalable form, which takes max_sfb as an argument and refuses
// 52 before it reads the gain, so 8 bits would not be consumed. The last two cases fit the field
// limits but exceed the 49 long and 14 short bands at 48 kHz, which only the LC decoder refuses
// here.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoiselessWindowGuards,
    ::testing::Values(GuardCase{"short max_sfb 16", 2, 16, {8}, StatusAacBadMaxSfb},
                      GuardCase{"groups sum to 7", 2, 4, {3, 4, 0}, StatusAacBadWindowGroups},
                      GuardCase{"groups sum to 9", 2, 4, {4, 5}, StatusAacBadWindowGroups},
                      GuardCase{"nine groups", 2, 4, {1, 1, 1, 1, 1, 1, 1, 1, 1},
                                StatusAacBadWindowGroups},
                      GuardCase{"group of 0", 2, 4, {8, 0}, StatusAacBadWindowGroups},
                      GuardCase{"long with eight groups", 0, 40, {1, 1, 1, 1, 1, 1, 1, 1},
                                StatusAacBadWindowGroups},
                      GuardCase{"long max_sfb 52", 0, 52, {1}, StatusAacBadMaxSfb, 3},
                      GuardCase{"long max_sfb 50", 0, 50, {1}, StatusAacBadMaxSfb, 1},
                      GuardCase{"short max_sfb 15", 2, 15, {8}, StatusAacBadMaxSfb, 1}),
    CaseName<GuardCase>);

// The MPEG-4 decoder takes max_sfb up to the field limits (51 long, 15 short) whatever the band
// table: the section data, scale factors and tools are written, and the spectral data refuses the
// first section that ends beyond the table. The LC decoder refuses the same channel before its
// section data. Output arrays of exactly 120 bands, so an entry beyond is a sanitizer finding.
struct BeyondTableCase {
    const char* name;
    int32_t sfi;
    bool isShort;
    int32_t maxSfb;
    // Seven bits, in which each 0 starts a new group: 0x7F gives one group, 0 gives eight, and
    // 0x5B (1011011) gives three.
    uint32_t grouping;  // short windows
};

void PrintTo(const BeyondTableCase& c, std::ostream* os) { *os << c.name; }

class NoiselessMaxSfbBeyondTheTable : public ::testing::TestWithParam<BeyondTableCase> {};

TEST_P(NoiselessMaxSfbBeyondTheTable, Mp4FailsAtTheSpectralData) {
    const BeyondTableCase t = GetParam();
    const int32_t ws = t.isShort ? 2 : 0;
    int32_t groupLength[8] = {1};
    const int32_t groups =
        t.isShort ? zel::AacDeriveWindowGroups(int32_t(t.grouping), groupLength) : 1;
    // form 0: ics_info from the stream; 1: the caller's common window; 2: a scalable layer.
    for (int form = 0; form < 3; ++form) {
        ChannelBits c;
        c.Put(100, 8);
        if (form == 0 && t.isShort) c.IcsShort(t.maxSfb, t.grouping);
        if (form == 0 && !t.isShort) c.IcsLong(t.maxSfb);
        for (int32_t g = 0; g < groups; ++g) {
            // Each group codes its first band with book 1 and the rest with book 0, so the section
            // that runs past the band table carries no codewords of its own.
            c.Section(1, 1, t.isShort);
            c.Section(0, t.maxSfb - 1, t.isShort);
        }
        // One step per group, as the book 0 bands have none. The sum runs on across groups, giving
        // 100, 101, 102 and so on.
        for (int32_t g = 0; g < groups; ++g) c.ScaleFactor(g == 0 ? 0 : 1);  // 100 + g
        if (form != 2) NoTools(c);
        const int16_t* swb = zel::AacSwbOffsets(t.isShort, t.sfi);
        // Book 1 codes four lines at a time, over the first band of each window in the group: a
        // band of 4 lines in eight windows takes 4 * 8 / 4 = 8 codewords. Only the first group
        // needs them, because decoding stops at its second section.
        for (int i = 0; i < swb[1] * groupLength[0] / 4; ++i) c.Codeword(1, {1, 0, -1, 0});
        AacBits b(c.f, 3);
        Channel ch(t.sfi);
        // Clears the fill, so the window information fields that are not set below are 0 when the
        // caller's common window is used.
        ch.ics = {};
        ch.ics.window_sequence = ws;
        ch.ics.max_sfb = t.maxSfb;
        ch.ics.num_window_groups = groups;
        ch.header.num_window_groups = groups;
        for (int32_t g = 0; g < groups; ++g) {
            ch.ics.window_group_length[g] = groupLength[g];
            ch.header.window_group_length[g] = groupLength[g];
        }
        std::vector<int16_t> sf(120, 0x5A5A);
        std::vector<uint8_t> cb(120, kFill);
        const ZelStatus s = zelsNoiselessDecode_AAC(b.pp(), b.off(), &ch.header, sf.data(), ch.spec,
                                                    cb.data(), ch.tns, &ch.info, form == 2 ? ws : 0,
                                                    form == 2 ? t.maxSfb : 0, form == 1, form == 2, 2);
        ASSERT_EQ(s, StatusBadData) << t.name << " form " << form;
        EXPECT_EQ(b.Consumed(), b.Written()) << t.name << " form " << form;
        EXPECT_EQ(ch.info.num_swb, zel::AacNumSwb(t.isShort, t.sfi));
        for (int32_t g = 0; g < groups; ++g) {
            EXPECT_EQ(ch.info.num_sec[g], 2);
            // Section ends are stored one after another across groups, and with two sections per
            // group the second of group g is at 2 * g + 1.
            EXPECT_EQ(ch.info.sect_end[2 * g + 1], t.maxSfb);
            for (int32_t sfb = 0; sfb < t.maxSfb; ++sfb) {
                // Groups are spaced by max_sfb and not by the size of the band table. With eight
                // groups of 15 bands the last index is 7 * 15 + 14 = 119, the final entry of the
                // vector.
                EXPECT_EQ(cb[size_t(g * t.maxSfb + sfb)], sfb == 0 ? 1 : 0);
                EXPECT_EQ(sf[size_t(g * t.maxSfb + sfb)], sfb == 0 ? 100 + g : 0);
            }
        }
        EXPECT_EQ(ch.info.tns_data_present, form == 2 ? 0x5A5A5A5A : 0);
        for (int i = 0; i < swb[1] * groupLength[0]; ++i) {
            ASSERT_EQ(ch.spec[i], i % 4 == 0 ? 1 : i % 4 == 2 ? -1 : 0) << t.name << " " << i;
        }
        if (form == 0) {  // the same channel through the LC decoder: refused before the sections
            AacBits lc(c.f, 3);
            Channel other(t.sfi);
            EXPECT_EQ(other.Lc(lc, 0), StatusAacBadMaxSfb) << t.name;
            // The gain and the window information have been read, 11 bits for long windows and 15
            // for short ones, because max_sfb has to be known before it can be refused.
            EXPECT_EQ(lc.Consumed(), 8 + (t.isShort ? 15 : 11));
            EXPECT_TRUE(other.OutputsUntouched());
        }
    }
}

// At 48 kHz the tables have 49 long and 14 short bands, so 50 and 15 are the first values beyond
// them. The case with eight groups fills all 120 band entries.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoiselessMaxSfbBeyondTheTable,
    ::testing::Values(BeyondTableCase{"48 kHz long 50", 3, false, 50, 0},
                      BeyondTableCase{"48 kHz long 51", 3, false, 51, 0},
                      BeyondTableCase{"8 kHz long 45", 11, false, 45, 0},
                      BeyondTableCase{"48 kHz short 15", 3, true, 15, 0x7F},
                      BeyondTableCase{"96 kHz short 15, eight groups", 0, true, 15, 0},
                      BeyondTableCase{"64 kHz short 13, three groups", 2, true, 13, 0x5B}),
    CaseName<BeyondTableCase>);

}  // namespace
