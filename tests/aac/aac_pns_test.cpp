// Perceptual noise substitution: the noise table, the generator, band energies, the pair form's
// replay, and the checks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "aac/aac_band_tables.h"
#include "aac/aac_pns.h"
#include "tests/vector/mpfr_reference.h"
#include "zelac.h"

namespace {

// The tests' own model of the generator: one linear congruential step, reduced modulo 2^32 by
// unsigned wrap-around, so state 0 goes to 1013904223. Tests apply it once for each noise line
// they expect and compare the result with the seed handed back, which catches a draw too many or
// too few.
uint32_t Next(uint32_t s) { return s * 1664525u + 1013904223u; }

// One factor is converted to double before the product, because the square of a 32-bit line can
// reach 2^62 and would overflow int. Callers pass one band of one window, the unit to which a
// coded energy applies.
double Energy(const int32_t* x, int n) {
    double e = 0;
    for (int i = 0; i < n; ++i) e += double(x[i]) * x[i];
    return e;
}

// Entry n is 2^64 / (sqrt(n) x 10^10), rounded to the nearest integer. For n = 4 that is 2^64 / (2
// x 10^10) = 922337203.69, stored as 922337204. The formula has no value at n = 0, so that entry
// is pinned to 0 on its own.
TEST(PnsTables, NoiseScaleAgainstMpfr) {
    EXPECT_EQ(zel::PnsNoiseScale.v[0], 0);
    for (int n = 1; n <= 96; ++n) {
        zeltest::Big x, d;
        mpfr_set_ui(x.get(), 1, MPFR_RNDN);
        mpfr_mul_2si(x.get(), x.get(), 64, MPFR_RNDN);
        mpfr_set_ui(d.get(), static_cast<unsigned long>(n), MPFR_RNDN);
        mpfr_sqrt(d.get(), d.get(), MPFR_RNDN);
        mpfr_mul_d(d.get(), d.get(), 1e10, MPFR_RNDN);
        mpfr_div(x.get(), x.get(), d.get(), MPFR_RNDN);
        EXPECT_EQ(zel::PnsNoiseScale.v[n], x.Round()) << n;
    }
    // These literals hold the table even if the reference computation above were changed along
    // with it.
    EXPECT_EQ(zel::PnsNoiseScale.v[1], 1844674407);
    EXPECT_EQ(zel::PnsNoiseScale.v[4], 922337204);
    EXPECT_EQ(zel::PnsNoiseScale.v[96], 188271293);
    EXPECT_EQ(zel::PnsGainQ30[1], 1276901416);  // one below the rounded value, kept
}

// The seed is both input and output: a fill takes one step per line and leaves the last state
// behind, so consecutive bands continue one sequence.
TEST(PnsNoise, GeneratorSteps) {
    int32_t x[4];
    uint32_t seed = 0;
    zel::AacNoiseFill(x, 1, &seed);
    EXPECT_EQ(seed, 1013904223u);
    seed = 12345;
    zel::AacNoiseFill(x, 4, &seed);
    EXPECT_EQ(seed, Next(Next(Next(Next(12345)))));
}

// A line whose energy term is 0 (the generator's state 0) leaves a one-line band silent: the
// normaliser has nothing to scale, and the seed still advances.
TEST(PnsNoise, SilentBandEndsAndStaysZero) {
    // The outputs start at 7, so the zeros read back must have been written by the call rather
    // than left over.
    uint32_t m = 7;
    int32_t k = 7;
    zel::AacNormalize30(0, &m, &k);
    EXPECT_EQ(m, 0u);
    EXPECT_EQ(k, 0);
    uint32_t inv = 1;  // 1664525^-1 mod 2^32 by Newton's iteration
    // The start value 1 is already right modulo 4, since 1664525 leaves remainder 1 there. Each
    // round doubles the number of correct low bits: 2, 4, 8, 16, 32. Four rounds are therefore
    // enough and the fifth changes nothing.
    for (int i = 0; i < 5; ++i) inv *= 2u - 1664525u * inv;
    // Solves s x 1664525 + 1013904223 = 0 modulo 2^32 for s. The assertion that follows proves the
    // solution before the silent case relies on it.
    uint32_t seed = (0u - 1013904223u) * inv;  // its successor is 0
    ASSERT_EQ(Next(seed), 0u);
    // A nonzero start value distinguishes a line set to 0 from a line that was never written.
    int32_t x[1] = {99};
    zel::AacNoiseFill(x, 1, &seed);
    EXPECT_EQ(x[0], 0);
    EXPECT_EQ(seed, 0u);
}

// Band energy 64 x 2^(c/2) in integer units for every band width of the tables and every
// energy 0..83, within 1.5 % (the inverse square root's approximation) plus the truncation of
// the lines.
TEST(PnsNoise, BandEnergyForEveryWidth) {
    // Widths are gathered from the offset tables for all twelve sampling indices, long and short.
    // Repeated widths stay in the list; they are not wasted, because the running seed gives each
    // repetition different noise.
    std::vector<int> widths;
    for (int sfi = 0; sfi < 12; ++sfi) {
        for (int b = 0; b < zel::AacNumSwbLong[sfi]; ++b) {
            widths.push_back(zel::AacSwbOffsetLong[sfi][b + 1] - zel::AacSwbOffsetLong[sfi][b]);
        }
        for (int b = 0; b < zel::AacNumSwbShort[sfi]; ++b) {
            widths.push_back(zel::AacSwbOffsetShort[sfi][b + 1] - zel::AacSwbOffsetShort[sfi][b]);
        }
    }
    uint32_t seed = 4106;
    double worst = 0;
    for (int n : widths) {
        for (int c = 0; c <= 83; ++c) {
            std::vector<int32_t> x(static_cast<size_t>(n));
            zel::AacNoiseFill(x.data(), n, &seed);
            const int64_t gain = zel::AacPnsGain(uint16_t(c));
            // Applies the gain the way a decoder would: the product needs 64 bits, and the shifts
            // drop 38 bits in total. Right shifts of negative products round downwards, so a line
            // can be off by up to one unit, which the tolerance below has to cover.
            for (int32_t& v : x) v = static_cast<int32_t>(((gain * v) >> 32) >> 6);
            const double target = 64 * std::pow(2.0, c / 2.0);
            const double e = Energy(x.data(), n);
            // If each of n lines is off by at most 1, the energy moves by at most 2 x sqrt(n x
            // energy) + n (Cauchy-Schwarz). For width 16 and energy 40 the target is 2^26, so this
            // part is 65536 + 16, small beside the 1.5 % share of about 1006633.
            const double tol = 0.015 * target + 2 * std::sqrt(n * target) + n;
            ASSERT_NEAR(e, target, tol) << "width " << n << " energy " << c;
            // The purely relative error is tracked only from energy 40 up. Below that, cutting the
            // lines to integers dominates: at energy 0 the whole band has a target of just 64.
            if (c >= 40) worst = std::max(worst, std::fabs(e / target - 1));
        }
    }
    EXPECT_LT(worst, 0.015);
    std::cout << "worst relative band energy error (energies 40..83): " << worst << "\n";
}

// A single noise band among ordinary ones. The value 5 marks spectrum lines that must survive, and
// codebook number 13 is what turns a band into noise; the scale factor entry then holds its energy
// instead of a gain.
TEST(PnsExport, SixteenLineBandAtEnergyForty) {
    // 8 kHz long band 13: lines 156..171.
    std::vector<int32_t> spec(1024, 5), ltp(61, 1);
    std::vector<uint8_t> cb(40, 0);
    std::vector<int16_t> sf(40, 0);
    cb[13] = 13;
    sf[13] = 40;
    const int32_t g[1] = {1};
    uint32_t seed = 77;
    ASSERT_EQ(zelsDecodePNS_AAC_32s(spec.data(), ltp.data(), cb.data(), sf.data(), 20, 1, g, 11, 1024, &seed),
              StatusOk);
    // Energy 40 means 64 x 2^(40/2) = 2^6 x 2^20 = 2^26.
    EXPECT_NEAR(Energy(&spec[156], 16) / std::pow(2.0, 26), 1.0, 0.01);
    for (int i = 0; i < 1024; ++i) {
        if (i < 156 || i >= 172) {
            ASSERT_EQ(spec[i], 5) << i;
        }
    }
    // The flag for band b sits at index b + 1, so noise in band 13 clears entry 14 and leaves its
    // neighbour 13 alone. Entry 0 does not belong to a band and stays set.
    EXPECT_EQ(ltp[14], 0);
    EXPECT_EQ(ltp[0], 1);
    EXPECT_EQ(ltp[13], 1);
}

// With codebook 1 throughout, the call must succeed without drawing noise. An unchanged seed
// matters as much as unchanged lines, since later bands would otherwise get a different sequence.
// The groups 2 + 3 + 3 fill the eight short windows.
TEST(PnsExport, NoNoiseBandChangesNothing) {
    std::vector<int32_t> spec(1024, 5), ltp(61, 1);
    std::vector<uint8_t> cb(120, 1);
    std::vector<int16_t> sf(120, 40);
    const int32_t g[3] = {2, 3, 3};
    uint32_t seed = 9;
    ASSERT_EQ(zelsDecodePNS_AAC_32s(spec.data(), ltp.data(), cb.data(), sf.data(), 14, 3, g, 3, 128, &seed),
              StatusOk);
    EXPECT_EQ(seed, 9u);
    EXPECT_EQ(spec, std::vector<int32_t>(1024, 5));
    EXPECT_EQ(ltp, std::vector<int32_t>(61, 1));
}

// Short windows: each window of a group-band is its own noise block of the band's width at
// swb[sfb] x len + w x width in the group, with the group-band's energy; only one-group calls
// clear LTP flags.
TEST(PnsExport, ShortWindowsPerWindowOfEachGroupBand) {
    const int sfi = 3, maxSfb = 12;
    const int32_t g[2] = {3, 5};
    const int16_t* swb = zel::AacSwbOffsetShort[sfi];
    std::vector<int32_t> spec(1024, 0), ltp(61, 1);
    std::vector<uint8_t> cb(2 * maxSfb, 1);
    std::vector<int16_t> sf(2 * maxSfb, 0);
    cb[5] = 13;            // group 0, band 5
    sf[5] = 60;
    // Codebooks and energies are stored group after group with maxSfb entries each, so group 1,
    // band 9 is entry 12 + 9 = 21.
    cb[maxSfb + 9] = 13;   // group 1, band 9
    sf[maxSfb + 9] = 50;
    uint32_t seed = 1;
    ASSERT_EQ(zelsDecodePNS_AAC_32s(spec.data(), ltp.data(), cb.data(), sf.data(), maxSfb, 2, g, sfi, 128,
                                    &seed),
              StatusOk);
    EXPECT_EQ(ltp, std::vector<int32_t>(61, 1));
    uint32_t expectSeed = 1;
    struct Band {
        int start, windows, width, energy;
    };
    for (const Band b : {Band{swb[5] * 3, 3, swb[6] - swb[5], 60},
                         Band{128 * 3 + swb[9] * 5, 5, swb[10] - swb[9], 50}}) {
        for (int w = 0; w < b.windows; ++w) {
            const int32_t* lines = &spec[b.start + w * b.width];
            // Each window is measured alone: energy 60 must give 2^36 per window, not 2^36 shared
            // among the group's three.
            EXPECT_NEAR(Energy(lines, b.width) / (64 * std::pow(2.0, b.energy / 2.0)), 1.0, 0.01);
            for (int i = 0; i < b.width; ++i) expectSeed = Next(expectSeed);
        }
    }
    EXPECT_EQ(seed, expectSeed);
    int nonzero = 0;
    for (int32_t v : spec) nonzero += v != 0;
    // An exact count works in both directions: noise outside the two bands would raise it, and a
    // noise line that came out as 0 would lower it.
    EXPECT_EQ(nonzero, 3 * (swb[6] - swb[5]) + 5 * (swb[10] - swb[9]));
}

// Channel 0 has to be decoded first, because its call fills the seeds array from which channel 1
// restarts the flagged band. Both calls use the same energies, so a replayed band must match line
// for line and not merely in shape.
TEST(PnsExport, PairReplaysChannelZerosNoiseWhereTheMaskIsSet) {
    const int sfi = 4, maxSfb = 30;
    const int32_t g[1] = {1};
    std::vector<uint8_t> cb(maxSfb, 1), ms(480, 0);
    std::vector<int16_t> sf(maxSfb, 0);
    for (int b : {10, 20, 25}) {
        cb[b] = 13;
        sf[b] = 70;
    }
    ms[20] = 1;
    std::vector<uint32_t> seeds(120, 0);
    std::vector<int32_t> l(1024, 0), r(1024, 0), ltp(61, 1);
    uint32_t seed = 555;
    ASSERT_EQ(zelsDecodeMsPNS_AAC_32s(l.data(), ltp.data(), cb.data(), sf.data(), maxSfb, 1, g, sfi, 1024,
                                      &seed, 0, ms.data(), seeds.data()),
              StatusOk);
    const uint32_t afterLeft = seed;
    ASSERT_EQ(zelsDecodeMsPNS_AAC_32s(r.data(), ltp.data(), cb.data(), sf.data(), maxSfb, 1, g, sfi, 1024,
                                      &seed, 1, ms.data(), seeds.data()),
              StatusOk);
    const int16_t* swb = zel::AacSwbOffsetLong[sfi];
    int fresh = 0;
    for (int b : {10, 20, 25}) {
        const bool same = std::equal(&l[swb[b]], &l[swb[b + 1]], &r[swb[b]]);
        EXPECT_EQ(same, b == 20) << b;
        // A replayed band runs from its stored seed and leaves the running one alone, so only the
        // two unflagged bands advance it during the second call.
        if (b != 20) fresh += swb[b + 1] - swb[b];
    }
    uint32_t expect = afterLeft;
    for (int i = 0; i < fresh; ++i) expect = Next(expect);
    EXPECT_EQ(seed, expect);
}

// Most calls break several arguments at once and the status tells which check came first;
// repairing one argument at a time walks down the list. Rejected calls must leave both spectrum
// and seed untouched.
TEST(PnsExport, ChecksInOrder) {
    std::vector<int32_t> spec(1024, 5), ltp(61, 1);
    std::vector<uint8_t> cb(120, 13), ms(480, 1);
    std::vector<int16_t> sf(120, 40);
    std::vector<uint32_t> seeds(120);
    uint32_t seed = 3;
    const int32_t one[1] = {1};
    auto pns = [&](int32_t maxSfb, int32_t groups, const int32_t* len, int32_t sfi, int32_t winLen) {
        return zelsDecodePNS_AAC_32s(spec.data(), ltp.data(), cb.data(), sf.data(), maxSfb, groups, len, sfi,
                                     winLen, &seed);
    };
    EXPECT_EQ(zelsDecodePNS_AAC_32s(spec.data(), ltp.data(), cb.data(), sf.data(), 1, 1, one, 3, 1024, nullptr),
              StatusNullPointer);
    EXPECT_EQ(pns(52, 0, one, 12, 5), StatusAacBadMaxSfb);
    EXPECT_EQ(pns(51, 9, one, 12, 5), StatusAacBadWindowGroups);
    EXPECT_EQ(pns(51, 1, one, 12, 5), StatusAacBadSamplingIndex);
    EXPECT_EQ(pns(51, 1, one, 11, 5), StatusAacBadWindowLength);
    // The lengths add up to 9, one more than the eight short windows of a frame.
    const int32_t bad[2] = {4, 5};
    EXPECT_EQ(pns(51, 2, bad, 11, 128), StatusAacBadWindowGroups);  // lengths after the window length
    EXPECT_EQ(pns(51, 1, one, 11, 1024), StatusAacBadMaxSfb);       // 8 kHz has 40 bands
    EXPECT_EQ(zelsDecodeMsPNS_AAC_32s(spec.data(), ltp.data(), cb.data(), sf.data(), 1, 1, one, 3, 1024, &seed,
                                      0, ms.data(), nullptr),
              StatusNullPointer);
    EXPECT_EQ(zelsDecodeMsPNS_AAC_32s(spec.data(), ltp.data(), cb.data(), sf.data(), 1, 1, one, 3, 1024, &seed,
                                      1, nullptr, seeds.data()),
              StatusNullPointer);
    EXPECT_EQ(spec, std::vector<int32_t>(1024, 5));
    EXPECT_EQ(seed, 3u);
    // Long windows accept several groups (one group of lines) and then keep the LTP flags.
    const int32_t three[3] = {1, 1, 1};
    ASSERT_EQ(pns(2, 3, three, 3, 1024), StatusOk);
    EXPECT_EQ(ltp, std::vector<int32_t>(61, 1));
    EXPECT_NE(spec[0], 5);
    EXPECT_EQ(spec[8], 5);
}

}  // namespace

#include "tests/common/aac_stream_blocks.h"

namespace {

// Default ffmpeg streams (noise substitution, M/S, intensity) through the MPEG-4 noiseless decoder
// and the dequantisation chain: each noise band (each window of it for short windows) carries
// its coded energy, and M/S-flagged noise bands of a pair carry the same noise in both channels.
TEST(PnsRealStreams, NoiseBandsCarryTheirCodedEnergy) {
    int64_t bands = 0, shared = 0;
    double worst = 0;
    struct Case {
        int rate, channels, bitrate;
        bool transients;
    };
    for (const Case c : {Case{44100, 2, 64000, false}, Case{48000, 2, 96000, true}, Case{32000, 1, 48000, false},
                         Case{22050, 2, 48000, true}}) {
        zeltest::AacStreamOptions o;
        o.sampleRate = c.rate;
        o.channels = c.channels;
        o.bitrate = c.bitrate;
        if (c.transients) o.soxEffects = zeltest::TransientSoxEffects(1.0);
        // Declared outside the block callback, so the generator runs on through all blocks of a
        // stream instead of repeating the same noise in each.
        uint32_t seed = 1;
        const auto checkBlock = [&](size_t, const ADTSFrameHeader& h, zeltest::AacRawBlock& block) {
            const int sfi = h.sampling_frequency_index;
            for (size_t i = 0; i < block.channels.size(); ++i) {
                zeltest::AacChannel& a = block.channels[i];
                // The second channel of a pair is handled together with the first, because replay
                // needs both in order.
                if (a.indexInPair != 0) continue;
                const bool pair = a.elementId == zeltest::kAacCpe;
                std::vector<zeltest::AacChannel*> chs = {&a};
                if (pair) chs.push_back(&block.channels[i + 1]);
                for (zeltest::AacChannel* ch : chs) {
                    // Dequantisation works in place and therefore has to precede noise
                    // substitution; run afterwards, it would treat the generated lines as
                    // quantised values.
                    ASSERT_EQ(zelsQuantInv_AAC_32s_I(ch->quantSpec, ch->scaleFactor, ch->ics.num_window_groups,
                                                     ch->ics.window_group_length, ch->ics.max_sfb, ch->sfbCb, sfi,
                                                     ch->ics.window_sequence == 2 ? 128 : 1024),
                              StatusOk);
                }
                // One mask can describe both channels only if they share their window layout.
                // Without a common window, and for single channels, the plain form is used.
                const bool common = pair && a.commonWindow;
                const int mask = a.pair.ms_mask_present;
                // Lives across both passes of the loop below, carrying channel 0's band seeds to
                // channel 1.
                std::vector<uint32_t> noiseSeeds(120);
                for (size_t k = 0; k < chs.size(); ++k) {
                    zeltest::AacChannel* ch = chs[k];
                    const int wl = ch->ics.window_sequence == 2 ? 128 : 1024;
                    int32_t ltp[61];
                    if (common) {
                        ASSERT_EQ(zelsDecodeMsPNS_AAC_32s(ch->quantSpec, ltp, ch->sfbCb, ch->scaleFactor,
                                                          ch->ics.max_sfb, ch->ics.num_window_groups,
                                                          ch->ics.window_group_length, sfi, wl, &seed, int32_t(k),
                                                          &a.pair.ms_used[0][0], noiseSeeds.data()),
                                  StatusOk);
                    } else {
                        ASSERT_EQ(zelsDecodePNS_AAC_32s(ch->quantSpec, ltp, ch->sfbCb, ch->scaleFactor,
                                                        ch->ics.max_sfb, ch->ics.num_window_groups,
                                                        ch->ics.window_group_length, sfi, wl, &seed),
                                  StatusOk);
                    }
                }
                for (zeltest::AacChannel* ch : chs) {
                    const IcsInfo& ci = ch->ics;
                    const bool isShort = ci.window_sequence == 2;
                    const int winLen = isShort ? 128 : 1024;
                    const int16_t* swb = isShort ? zel::AacSwbOffsetShort[sfi] : zel::AacSwbOffsetLong[sfi];
                    int start = 0;
                    for (int g = 0; g < ci.num_window_groups; ++g) {
                        // A long block has one set of lines whatever its group count, so the
                        // number of windows is forced to 1.
                        const int n = isShort ? ci.window_group_length[g] : 1;
                        for (int sfb = 0; sfb < ci.max_sfb; ++sfb) {
                            const int idx = g * ci.max_sfb + sfb;
                            const int energy = ch->scaleFactor[idx];
                            if (ch->sfbCb[idx] != 13 || energy < 0 || energy > 83) continue;
                            const int width = swb[sfb + 1] - swb[sfb];
                            for (int w = 0; w < n; ++w) {
                                const int32_t* lines = &ch->quantSpec[start + swb[sfb] * n + w * width];
                                const double target = 64 * std::pow(2.0, energy / 2.0);
                                const double e = Energy(lines, width);
                                ASSERT_NEAR(e, target, 0.015 * target + 2 * std::sqrt(width * target) + width)
                                    << "energy " << energy << " width " << width;
                                if (energy >= 40) worst = std::max(worst, std::fabs(e / target - 1));
                                ++bands;
                            }
                            // The pair's M/S-flagged noise bands: the same noise, scaled per channel.
                            if (ch == chs[0] && common && mask == 1 && a.pair.ms_used[g][sfb] &&
                                chs[1]->sfbCb[idx] == 13) {
                                const int32_t* l = &a.quantSpec[start + swb[sfb] * n];
                                const int32_t* r = &chs[1]->quantSpec[start + swb[sfb] * n];
                                double lr = 0, ll = 0, rr = 0;
                                for (int k = 0; k < width * n; ++k) {
                                    lr += double(l[k]) * r[k];
                                    ll += double(l[k]) * l[k];
                                    rr += double(r[k]) * r[k];
                                }
                                // The normalised correlation is 1 for exact scaled copies,
                                // whatever the two energies are. Weak bands are left out, because
                                // cutting their lines to integers disturbs the shape; a single
                                // window passes from about energy 28, where 64 x 2^14 = 1048576.
                                if (ll > 1e6 && rr > 1e6) {
                                    EXPECT_GT(lr / std::sqrt(ll * rr), 0.9999);
                                    ++shared;
                                }
                            }
                        }
                        start += winLen * n;
                    }
                }
            }
        };
        ASSERT_TRUE(zeltest::ForEachAacRawBlock(o, {true, 2}, checkBlock));
    }
    // Guards against a run that passes because the streams held hardly any noise bands.
    EXPECT_GT(bands, 1000);
    std::cout << "noise bands checked " << bands << ", shared by M/S " << shared
              << ", worst relative energy error (energies 40..83) " << worst << "\n";
}

}  // namespace
