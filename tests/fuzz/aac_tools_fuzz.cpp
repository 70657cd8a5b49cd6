// The AAC spectral tools on fuzzed side information: inverse quantisation, M/S and intensity
// stereo, deinterleaving, noise substitution (one channel and the pair form) and the TNS decoder
// and encoder filters.
//
// An input picks the tool, then the window layout (window length, groups and their lengths,
// max_sfb, sampling index: mostly valid, sometimes wild), the per-band codebooks, scale factors,
// M/S flags and TNS fields, and the spectrum. Every array has exactly the entries the call may
// index (g x max_sfb + sfb arrays of groups x max_sfb entries, M/S flags up to 60 (groups - 1) +
// max_sfb, the TNS arrays exactly what the fields consume), so one entry too many is a sanitizer
// finding. The status must be the one the argument order gives; a refusal changes nothing; a
// success changes only what the tool may change, checked against plain references (the closed
// forms of the inverse quantiser and the intensity scale, the M/S butterfly, the transposition).
//
// Seeds: at start-up the target writes one input per tool into its working corpus folder.
// fuzz-runs: 20000
// fuzz-max-len: 4096

#include <cmath>
#include <string>
#include <vector>

#include "aac/aac_band_tables.h"
#include "aac/aac_tns.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/start_up_seeds.h"
#include "zelac.h"

using namespace zelfuzz;

namespace {

// Turns a fuzzer input into arguments for one spectral tool, calls it, and compares the status and
// the buffers with a model computed here. LLVMFuzzerTestOneInput draws the tool, the code variant,
// the buffer offset and a Layout, then passes the same provider to the tool's function, so the
// order of the Consume calls fixes what a stored input means. That function draws plain vectors,
// copies them into Exact buffers, predicts the status from the drawn arguments and makes the call.
// On success it replays the work on the vectors, mostly through ForEachBand, and compares. The
// band tables are indexed unchecked, so the replay must come after the status check.
enum Tool { kQuantInv, kMsStereo, kIsStereo, kDeinterleave, kPns, kMsPns, kTnsDecode, kTnsEncode, kTools };

// A window layout, its arrays and its expected check result.
struct Layout {
    // Any of these may hold a wild value, so the matching Ok() test has to pass before one is used
    // as an index or a size.
    int32_t winLen, groups, maxSfb, sfi;
    std::vector<int32_t> groupLen;  // exactly `groups` entries (none when groups is wild)
    bool isShort() const { return winLen == 128; }
    bool groupsOk() const { return groups >= 1 && groups <= 8; }
    bool sfiOk() const { return sfi >= 0 && sfi <= 11; }
    bool maxSfbOk() const { return maxSfb >= 0 && maxSfb <= 51; }
    // Needs sfiOk(), because sfi indexes the table directly. A window length other than 128, even
    // a wild one, selects the long table.
    const int16_t* swb() const { return isShort() ? zel::AacSwbOffsetShort[sfi] : zel::AacSwbOffsetLong[sfi]; }
    int32_t numSwb() const { return isShort() ? zel::AacNumSwbShort[sfi] : zel::AacNumSwbLong[sfi]; }
    // A long window counts as one window whatever groupLen holds, so a bad length in that array
    // cannot disturb the walk.
    int32_t Windows(int32_t g) const { return isShort() ? groupLen[g] : 1; }
    // Entries of the g x max_sfb + sfb arrays; 0 when the layout is refused before they matter.
    size_t BandEntries() const { return groupsOk() && maxSfbOk() ? static_cast<size_t>(groups * maxSfb) : 0; }
    // Flags sit at a fixed stride of 60 per group, and the last group needs just maxSfb of them: 3
    // groups with maxSfb 10 give 60 * 2 + 10 = 130 entries. As maxSfb is at most 51, groups never
    // overlap.
    size_t MsEntries() const { return groupsOk() && maxSfbOk() ? static_cast<size_t>(60 * (groups - 1) + maxSfb) : 0; }
};

// Call it after groupsOk(): groupLen is left empty for a wild group count, and this loop would
// read past it. A sum below 8 is accepted, so {3, 2} passes and covers 5 * 128 = 640 lines.
bool GroupLengthsOk(const Layout& l) {
    int32_t sum = 0;
    for (int32_t g = 0; g < l.groups; ++g) {
        if (l.groupLen[g] < 1 || l.groupLen[g] > 8) return false;
        sum += l.groupLen[g];
    }
    return sum <= 8;
}

Layout MakeLayout(FuzzedDataProvider& in) {
    Layout l{};
    // About one draw in 32 is an arbitrary length. Once the input is used up,
    // ConsumeIntegralInRange returns its lower bound, so tests of the form "== 0" take the wild
    // branch, and here the length becomes INT32_MIN.
    l.winLen = in.ConsumeIntegralInRange<int>(0, 31) == 0 ? in.ConsumeIntegral<int32_t>() : (in.ConsumeBool() ? 128 : 1024);
    l.sfi = SmallOrWild(in, 0, 11);
    if (l.isShort()) {
        l.groups = SmallOrWild(in, 1, 8);
    } else {
        // Long windows are accepted by the common checks with one group alone, so other counts are
        // drawn rarely, to reach that refusal.
        l.groups = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? SmallOrWild(in, 1, 8) : 1;
    }
    if (l.groupsOk()) {
        int32_t left = 8;
        for (int32_t g = 0; g < l.groups; ++g) {
            int32_t n;
            if (in.ConsumeIntegralInRange<int>(0, 31) == 0) {
                n = in.ConsumeIntegralInRange<int32_t>(-2, 12);
            } else {
                // Holds back one window for each group still to come. With 3 groups the first may
                // take up to 8 - 2 = 6; if it does, 2 are left and the second may take 2 - 1 = 1.
                const int32_t most = left - (l.groups - 1 - g);
                // A wild length earlier in the loop can push `most` below 1, which would be an
                // invalid range for the provider, so the length falls back to 1.
                n = most >= 1 ? in.ConsumeIntegralInRange<int32_t>(1, most) : 1;
            }
            l.groupLen.push_back(n);
            left -= n;
        }
    }
    // The band count is looked up only for a valid sampling index; 51, the upper end of
    // maxSfbOk(), stands in otherwise.
    const int32_t bands = l.sfiOk() ? (l.isShort() ? zel::AacNumSwbShort[l.sfi] : zel::AacNumSwbLong[l.sfi]) : 51;
    l.maxSfb = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? SmallOrWild(in, 0, 51) : in.ConsumeIntegralInRange<int32_t>(0, bands);
    return l;
}

// The result of the common checks of inverse quantisation, M/S and intensity, the tool's own
// check (msOk) between the layout and the band count.
ZelStatus CommonChecks(const Layout& l, bool msOk) {
    // The tests run in the order the tool is expected to apply them, so arguments with two faults
    // must report the earlier one.
    if (l.winLen == 128) {
        if (!l.groupsOk() || !GroupLengthsOk(l)) return StatusAacBadWindowGroups;
    } else if (l.winLen == 1024) {
        // The lengths are not examined for a long window: one group of length -2 still counts as
        // valid.
        if (l.groups != 1) return StatusAacBadWindowGroups;
    } else {
        return StatusAacBadWindowLength;
    }
    // maxSfb is tested twice with the same status: its range here, and the band count of the
    // sampling index at the end, which cannot be looked up before sfi is known to be valid. So
    // maxSfb 51 with sfi 12 reports the sampling index.
    if (!l.maxSfbOk()) return StatusAacBadMaxSfb;
    if (!l.sfiOk()) return StatusAacBadSamplingIndex;
    if (!msOk) return StatusAacBadMsMask;
    return l.numSwb() < l.maxSfb ? StatusAacBadMaxSfb : StatusOk;
}

// Deinterleaving takes short windows only, so 1024 is refused here as a bad window length, ahead
// of any group test.
ZelStatus DeinterleaveChecks(const Layout& l) {
    if (l.winLen != 128) return StatusAacBadWindowLength;
    if (!l.groupsOk() || !GroupLengthsOk(l)) return StatusAacBadWindowGroups;
    if (!l.maxSfbOk()) return StatusAacBadMaxSfb;
    if (!l.sfiOk()) return StatusAacBadSamplingIndex;
    return l.numSwb() < l.maxSfb ? StatusAacBadMaxSfb : StatusOk;
}

// The order differs from CommonChecks: maxSfb comes first and the window length after the sampling
// index.
ZelStatus PnsChecks(const Layout& l) {
    if (!l.maxSfbOk()) return StatusAacBadMaxSfb;
    // The group count is tested for long windows too, but any count from 1 to 8 passes there,
    // where CommonChecks insists on 1.
    if (!l.groupsOk()) return StatusAacBadWindowGroups;
    if (!l.sfiOk()) return StatusAacBadSamplingIndex;
    if (l.winLen != 128 && l.winLen != 1024) return StatusAacBadWindowLength;
    if (l.isShort() && !GroupLengthsOk(l)) return StatusAacBadWindowGroups;
    return l.numSwb() < l.maxSfb ? StatusAacBadMaxSfb : StatusOk;
}

// Calls f(g, sfb, first, count) per group and band in the grouped, interleaved order.
template <typename F>
void ForEachBand(const Layout& l, F&& f) {
    // First spectral line of the current group.
    int32_t start = 0;
    // Noise substitution accepts a long window with several groups, yet there is one window of
    // data, so the walk is held to one group.
    const int32_t groups = l.isShort() ? l.groups : 1;
    for (int32_t g = 0; g < groups; ++g) {
        const int32_t n = l.Windows(g);
        // The windows of a group are interleaved band by band, so offsets and widths scale by n.
        // With 3 windows, a band from offset 4 to 8 starts 12 lines into its group and spans 12.
        // The entry after the last band is read as well.
        for (int32_t sfb = 0; sfb < l.maxSfb; ++sfb) f(g, sfb, start + l.swb()[sfb] * n, (l.swb()[sfb + 1] - l.swb()[sfb]) * n);
        // Moves past the whole group, the lines above maxSfb included: 3 short windows advance by
        // 384.
        start += l.winLen * n;
    }
}

// A copy of data into an exact buffer at the fuzzed distance from a 64-byte boundary, rounded
// down to the element's alignment.
template <typename T>
struct Exact {
    ExactBuffer buf;
    // The contents as handed to the call; Same() compares against this copy, since the buffer
    // itself may have been written.
    std::vector<T> before;
    // An offset of 63 becomes 60 for int32_t and 62 for int16_t, and stays 63 for bytes. Empty
    // vectors skip the memcpy, as their data() may be null.
    Exact(const std::vector<T>& v, size_t offset)
        : buf(v.size() * sizeof(T), offset & ~(alignof(T) - 1)), before(v) {
        if (!v.empty()) std::memcpy(buf.data(), v.data(), v.size() * sizeof(T));
    }
    T* p() const { return buf.as<T>(); }
    T& operator[](size_t i) const { return buf.as<T>()[i]; }
    std::vector<T> now() const {
        std::vector<T> out(before.size());
        if (!out.empty()) std::memcpy(out.data(), buf.data(), out.size() * sizeof(T));
        return out;
    }
    // Also checks the canary in front of the data, so a write before the pointer fails even when
    // the contents are intact.
    bool Same() const { return now() == before && buf.HeadUntouched(); }
};

std::vector<uint8_t> Codebooks(FuzzedDataProvider& in, size_t n) {
    // The list includes the books the checks treat apart: 0, 13 (noise) and 14 and 15 (intensity).
    // One entry in 32 is any byte, which also brings in values above 15.
    static const uint8_t kBooks[] = {0, 1, 2, 5, 8, 11, 13, 14, 15};
    std::vector<uint8_t> cb(n);
    for (uint8_t& c : cb) c = in.ConsumeIntegralInRange<int>(0, 31) == 0 ? in.ConsumeIntegral<uint8_t>() : in.PickValueInArray(kBooks);
    return cb;
}

std::vector<int16_t> Int16s(FuzzedDataProvider& in, size_t n, int32_t lo, int32_t hi) {
    std::vector<int16_t> v(n);
    // lo and hi bound the ordinary values only; about one in 32 may be any int16_t, so users of
    // the result must cope with -32768.
    for (int16_t& x : v) x = in.ConsumeIntegralInRange<int>(0, 31) == 0 ? in.ConsumeIntegral<int16_t>() : static_cast<int16_t>(in.ConsumeIntegralInRange<int32_t>(lo, hi));
    return v;
}

std::vector<int32_t> Spectrum(FuzzedDataProvider& in, int32_t magnitude) {
    std::vector<int32_t> x(1024, 0);
    for (int32_t& v : x) {
        // Leaves the rest of the spectrum zero once the input ends. Without this stop, each
        // remaining line would take the wild branch and become INT32_MIN.
        if (in.remaining_bytes() == 0) break;
        v = in.ConsumeIntegralInRange<int>(0, 63) == 0 ? in.ConsumeIntegral<int32_t>() : in.ConsumeIntegralInRange<int32_t>(-magnitude, magnitude);
    }
    return x;
}

bool IsIntensity(int cb) { return cb == 14 || cb == 15; }

// ---- inverse quantisation ----

void QuantInv(FuzzedDataProvider& in, const Layout& l, size_t off) {
    const std::vector<uint8_t> cbv = Codebooks(in, l.BandEntries());
    const std::vector<int16_t> sfv = Int16s(in, l.BandEntries(), 40, 160);
    std::vector<int32_t> xv = Spectrum(in, in.ConsumeBool() ? 40 : 8191);
    // Plants one value above the 8191 limit, so the refusal in mid-spectrum is reached. It has an
    // effect only if it lands in a band that gets converted.
    if (in.ConsumeIntegralInRange<int>(0, 15) == 0) xv[in.ConsumeIntegralInRange<int>(0, 1023)] = in.ConsumeIntegralInRange<int32_t>(8192, 9000);
    Exact<int32_t> x(xv, off);
    const Exact<uint8_t> cb(cbv, off);
    const Exact<int16_t> sf(sfv, off);
    const Exact<int32_t> gl(l.groupLen, off);
    const ZelStatus expect = CommonChecks(l, true);
    const ZelStatus s = zelsQuantInv_AAC_32s_I(x.p(), sf.p(), l.groups, gl.p(), l.maxSfb, cb.p(), l.sfi, l.winLen);
    FUZZ_CHECK(cb.Same() && sf.Same() && gl.Same());
    if (expect != StatusOk) {
        FUZZ_CHECK(s == expect && x.Same());
        return;
    }
    // Arguments alone cannot tell which of the two statuses is due; the walk below finds out and
    // the check after it settles it.
    FUZZ_CHECK(s == StatusOk || s == StatusAacBadQuantValue);
    // Walk in band order: converted lines match the closed form, others are unchanged; after a
    // magnitude above 8191 nothing is converted.
    const std::vector<int32_t> y = x.now();
    // Marks the lines of converted bands; any line left unmarked must come back unchanged.
    std::vector<bool> touched(1024, false);
    bool failed = false;
    ForEachBand(l, [&](int32_t g, int32_t sfb, int32_t first, int32_t count) {
        const int32_t i = g * l.maxSfb + sfb;
        const int c = cbv[i];
        // These bands are skipped before the magnitude test, so a value above 8191 inside one is
        // no error.
        if (c == 0 || c == 13 || IsIntensity(c)) return;
        const int32_t e = sfv[i] - 100;
        // Rounds e / 4 up: scale factor 105 gives e = 5 and q = 2, while 96 gives e = -4 and q =
        // -1.
        const int32_t q = (e + 3) >> 2;
        for (int32_t k = first; k < first + count; ++k) {
            touched[k] = true;
            if (failed) {
                FUZZ_CHECK(y[k] == xv[k]);
                continue;
            }
            // 64 bits, because negating INT32_MIN would overflow an int32_t.
            const int64_t v = xv[k];
            const int64_t a = v < 0 ? -v : v;
            if (a > 8191) {
                // Lines converted before this one stay converted; this line and all later ones
                // must keep their input value.
                failed = true;
                FUZZ_CHECK(y[k] == xv[k]);
                continue;
            }
            if (v == 0) {
                FUZZ_CHECK(y[k] == 0);
                continue;
            }
            // The small magnitudes stop growing above their largest scale; compare where the
            // closed form applies and fits well inside 32 bits.
            const bool clamped = (a < 4 && q > 25) || (a < 16 && q > 22);
            // The factor 8 means results carry three fraction bits: magnitude 8 at scale factor
            // 100 gives 16 * 8 = 128.
            const double ref = std::pow(static_cast<double>(a), 4.0 / 3) * std::exp2(e / 4.0) * 8;
            if (!clamped && ref < 1073741824.0) {
                const double got = v < 0 ? -static_cast<double>(y[k]) : static_cast<double>(y[k]);
                // The fixed 2 covers rounding of small results, the relative part the precision of
                // large ones. The sign was folded into `got`, so a result of the wrong sign fails
                // once it is large enough.
                FUZZ_CHECK(std::fabs(got - ref) <= 2 + ref * 1e-6);
            }
        }
    });
    // Works in both directions: the error must be reported when a converted band holds a value
    // that is too large, and must not be otherwise.
    FUZZ_CHECK((s == StatusAacBadQuantValue) == failed);
    for (int32_t k = 0; k < 1024; ++k) FUZZ_CHECK(touched[k] || y[k] == xv[k]);
    FUZZ_CHECK(x.buf.HeadUntouched());
}

// ---- M/S and intensity ----

void MsStereo(FuzzedDataProvider& in, const Layout& l, size_t off) {
    const int32_t mask = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? in.ConsumeIntegral<int32_t>() : in.ConsumeIntegralInRange<int32_t>(1, 2);
    // Not const, as it doubles as the model: the walk below edits cbv, lv and rv into the expected
    // output after the buffers have taken their copies.
    std::vector<uint8_t> cbv = Codebooks(in, l.BandEntries());
    std::vector<uint8_t> msv(l.MsEntries());
    // Flags are mostly 0 or 1 but can be any byte; the model counts every non-zero value as set.
    for (uint8_t& m : msv) m = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? in.ConsumeIntegral<uint8_t>() : in.ConsumeIntegralInRange<uint8_t>(0, 1);
    std::vector<int32_t> lv = Spectrum(in, 1 << 20), rv = Spectrum(in, 1 << 20);
    Exact<int32_t> L(lv, off), R(rv, off);
    Exact<uint8_t> cb(cbv, off);
    const Exact<uint8_t> ms(msv, off);
    const Exact<int32_t> gl(l.groupLen, off);
    const ZelStatus expect = CommonChecks(l, mask == 1 || mask == 2);
    const ZelStatus s = zelsDecodeMsStereo_AAC_32s_I(L.p(), R.p(), mask, ms.p(), cb.p(), l.groups, gl.p(), l.maxSfb, l.sfi, l.winLen);
    FUZZ_CHECK(s == expect && ms.Same() && gl.Same());
    if (s != StatusOk) {
        FUZZ_CHECK(L.Same() && R.Same() && cb.Same());
        return;
    }
    ForEachBand(l, [&](int32_t g, int32_t sfb, int32_t first, int32_t count) {
        // A reference, so the swap below lands in cbv and is compared with the tool's codebooks at
        // the end.
        uint8_t& c = cbv[g * l.maxSfb + sfb];
        const bool flagged = msv[60 * g + sfb] != 0;
        if (IsIntensity(c)) {
            // An intensity band keeps its lines. A set flag swaps books 14 and 15, which reverses
            // the sign used by the intensity tool, but only under mask 1; mask 2 leaves the book
            // alone.
            if (mask == 1 && flagged) c = c == 14 ? 15 : 14;
        } else if (c != 13 && (mask == 2 || flagged)) {
            // Mask 2 applies to all bands without looking at the flags. Noise bands (13) are left
            // out under either mask.
            for (int32_t k = first; k < first + count; ++k) {
                // Unsigned arithmetic, since wild lines may overflow and the sum has to wrap: 5
                // and 3 give 8 and 2, and INT32_MAX plus 1 gives INT32_MIN.
                const uint32_t a = static_cast<uint32_t>(lv[k]), b = static_cast<uint32_t>(rv[k]);
                lv[k] = static_cast<int32_t>(a + b);
                rv[k] = static_cast<int32_t>(a - b);
            }
        }
    });
    // Whole vectors are compared, so lines outside the walked bands are shown to be unchanged too.
    FUZZ_CHECK(L.now() == lv && R.now() == rv && cb.now() == cbv);
    FUZZ_CHECK(L.buf.HeadUntouched() && R.buf.HeadUntouched() && cb.buf.HeadUntouched());
}

void IsStereo(FuzzedDataProvider& in, const Layout& l, size_t off) {
    const std::vector<uint8_t> cbv = Codebooks(in, l.BandEntries());
    const std::vector<int16_t> sfv = Int16s(in, l.BandEntries(), -40, 40);
    const std::vector<int32_t> lv = Spectrum(in, 1 << 20), rv = Spectrum(in, 1 << 20);
    const Exact<int32_t> L(lv, off);
    Exact<int32_t> R(rv, off);
    const Exact<uint8_t> cb(cbv, off);
    const Exact<int16_t> sf(sfv, off);
    const Exact<int32_t> gl(l.groupLen, off);
    const ZelStatus expect = CommonChecks(l, true);
    const ZelStatus s = zelsDecodeIsStereo_AAC_32s(L.p(), R.p(), sf.p(), cb.p(), l.groups, gl.p(), l.maxSfb, l.sfi, l.winLen);
    FUZZ_CHECK(s == expect && L.Same() && cb.Same() && sf.Same() && gl.Same());
    const std::vector<int32_t> y = R.now();
    FUZZ_CHECK(R.buf.HeadUntouched());
    if (s != StatusOk) {
        FUZZ_CHECK(y == rv);
        return;
    }
    std::vector<bool> written(1024, false);
    ForEachBand(l, [&](int32_t g, int32_t sfb, int32_t first, int32_t count) {
        const int32_t i = g * l.maxSfb + sfb;
        if (!IsIntensity(cbv[i])) return;
        const int32_t p = sfv[i];
        // Each 4 steps of position halve the gain, and book 14 negates it: L = 1000 at position 4
        // gives 500 under book 15 and -500 under book 14.
        const double gain = (cbv[i] == 15 ? 1.0 : -1.0) * std::exp2(-p / 4.0);
        for (int32_t k = first; k < first + count; ++k) {
            // Set before the skips below, so lines whose value is not compared are also exempt
            // from the unchanged test at the end.
            written[k] = true;
            // The closed form where no intermediate leaves 32 bits: |4 L| and |L 2^(-p/4 + 2)|
            // below 2^31; the products are floored. Positions outside -119..135 need shifts of
            // 32 or more: any result, but no fault.
            const double lk = lv[k];
            if (p < -119 || p > 135) continue;
            // For p >= 0 this admits |L| below 2^29. For p = -8 the factor is 4 * 2^3 = 32, so |L|
            // must be below 2^26.
            if (std::fabs(lk) * 4 * std::exp2(p < 0 ? -p / 4.0 + 1 : 0) >= 2147483648.0) continue;
            FUZZ_CHECK(std::fabs(y[k] - lk * gain) <= 2 + std::fabs(lk * gain) * 1e-8);
        }
    });
    for (int32_t k = 0; k < 1024; ++k) FUZZ_CHECK(written[k] || y[k] == rv[k]);
}

// ---- deinterleaving ----

void Deinterleave(FuzzedDataProvider& in, const Layout& l, size_t off) {
    const std::vector<int32_t> src = Spectrum(in, 1000);
    std::vector<int32_t> dst(1024);
    // A recognisable fill, so a line the tool fails to write shows up. dst serves as the starting
    // contents first and is then turned into the expected output.
    for (int32_t& v : dst) v = 0x5A5A5A5A;
    const Exact<int32_t> S(src, off);
    Exact<int32_t> D(dst, off);
    const Exact<int32_t> gl(l.groupLen, off);
    const ZelStatus s = zelsDeinterleaveSpectrum_AAC_32s(S.p(), D.p(), l.groups, gl.p(), l.maxSfb, l.sfi, l.winLen);
    FUZZ_CHECK(s == DeinterleaveChecks(l) && S.Same() && gl.Same());
    if (s != StatusOk) {
        FUZZ_CHECK(D.Same());
        return;
    }
    // Window w of the group starting at window w0 takes band sfb's w-th run of its group.
    const int16_t* swb = l.swb();
    int32_t w0 = 0;
    for (int32_t g = 0; g < l.groups; ++g) {
        const int32_t n = l.groupLen[g];
        for (int32_t sfb = 0; sfb < l.maxSfb; ++sfb) {
            const int32_t wd = swb[sfb + 1] - swb[sfb];
            for (int32_t w = 0; w < n; ++w) {
                for (int32_t k = 0; k < wd; ++k) dst[128 * (w0 + w) + swb[sfb] + k] = src[128 * w0 + swb[sfb] * n + w * wd + k];
            }
        }
        // From maxSfb up, each window of a group must be cleared, not left as it was.
        for (int32_t w = 0; w < n; ++w)
            for (int32_t k = swb[l.maxSfb]; k < 128; ++k) dst[128 * (w0 + w) + k] = 0;
        w0 += n;
    }
    // When the group lengths add up to less than 8, the windows after the last group must still
    // hold the fill.
    FUZZ_CHECK(D.now() == dst && D.buf.HeadUntouched());
}

// ---- noise substitution ----

uint32_t Step(uint32_t s, int64_t n) {
    // One step per noise line. The arithmetic wraps modulo 2^32, which the unsigned type
    // guarantees.
    for (int64_t i = 0; i < n; ++i) s = s * 1664525u + 1013904223u;
    return s;
}

struct PnsCall {
    // The state after the call, whatever its status, so the caller can also check that a refusal
    // changed nothing.
    std::vector<int32_t> x, ltp;
    uint32_t seed;
    ZelStatus status;
};

// One channel call on exact copies; channel < 0 is the single-channel export.
PnsCall RunPns(const Layout& l, const std::vector<int32_t>& xv, const std::vector<int32_t>& ltpv,
               const std::vector<uint8_t>& cbv, const std::vector<int16_t>& sfv, uint32_t seed, int32_t channel,
               const std::vector<uint8_t>* msv, std::vector<uint32_t>* noiseSeeds, size_t off) {
    // Fresh copies for each run keep one call's output out of the next; noiseSeeds is the one
    // argument handed back to the caller.
    Exact<int32_t> x(xv, off), ltp(ltpv, off);
    const Exact<uint8_t> cb(cbv, off);
    const Exact<int16_t> sf(sfv, off);
    const Exact<int32_t> gl(l.groupLen, off);
    Exact<uint32_t> sd(std::vector<uint32_t>{seed}, off);
    ZelStatus s;
    if (channel < 0) {
        s = zelsDecodePNS_AAC_32s(x.p(), ltp.p(), cb.p(), sf.p(), l.maxSfb, l.groups, gl.p(), l.sfi, l.winLen, sd.p());
    } else {
        // A missing array is passed as a null pointer, which is how the runs without flags or
        // saved seeds are made.
        const Exact<uint8_t>* ms = msv ? new Exact<uint8_t>(*msv, off) : nullptr;
        Exact<uint32_t>* ns = noiseSeeds ? new Exact<uint32_t>(*noiseSeeds, off) : nullptr;
        s = zelsDecodeMsPNS_AAC_32s(x.p(), ltp.p(), cb.p(), sf.p(), l.maxSfb, l.groups, gl.p(), l.sfi, l.winLen, sd.p(),
                                    channel, ms ? ms->p() : nullptr, ns ? ns->p() : nullptr);
        if (ms) FUZZ_CHECK(ms->Same());
        if (ns) {
            FUZZ_CHECK(ns->buf.HeadUntouched());
            // A successful channel 0 call is the only one that may write the saved seeds; channel
            // 1 has to leave them as they were.
            if (s != StatusOk || channel != 0) FUZZ_CHECK(ns->Same());
            *noiseSeeds = ns->now();
        }
        // A failed check aborts the process, so no path returns past these two deletes.
        delete ms;
        delete ns;
    }
    FUZZ_CHECK(cb.Same() && sf.Same() && gl.Same());
    FUZZ_CHECK(x.buf.HeadUntouched() && ltp.buf.HeadUntouched() && sd.buf.HeadUntouched());
    return {x.now(), ltp.now(), sd[0], s};
}

void Pns(FuzzedDataProvider& in, const Layout& l, size_t off, bool pair) {
    const std::vector<uint8_t> cbv = Codebooks(in, l.BandEntries());
    const std::vector<int16_t> sfa = Int16s(in, l.BandEntries(), -10, 90);
    // Half of the inputs reuse channel 0's scale factors, so the exact comparison of repeated
    // noise below applies to many bands rather than to chance matches.
    const std::vector<int16_t> sfb2 = in.ConsumeBool() ? sfa : Int16s(in, l.BandEntries(), -10, 90);
    std::vector<uint8_t> msv(l.MsEntries());
    for (uint8_t& m : msv) m = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? in.ConsumeIntegral<uint8_t>() : in.ConsumeIntegralInRange<uint8_t>(0, 1);
    const uint32_t seed = in.ConsumeIntegral<uint32_t>();
    const std::vector<int32_t> xv = Spectrum(in, 1 << 20);
    // One entry more than there are bands, because band sfb owns entry sfb + 1.
    std::vector<int32_t> ltpv(l.maxSfbOk() ? static_cast<size_t>(l.maxSfb + 1) : 0);
    for (int32_t& v : ltpv) v = in.ConsumeIntegralInRange<int32_t>(0, 2);
    // A channel other than 0 and 1 needs neither the flags nor the saved seeds.
    const int32_t wild = in.ConsumeIntegralInRange<int32_t>(2, 1000);
    const ZelStatus expect = PnsChecks(l);

    // The single-channel export is the baseline that the runs of the pair form are compared with.
    const PnsCall one = RunPns(l, xv, ltpv, cbv, sfa, seed, -1, nullptr, nullptr, off);
    FUZZ_CHECK(one.status == expect);
    if (expect != StatusOk) {
        FUZZ_CHECK(one.x == xv && one.ltp == ltpv && one.seed == seed);
    } else {
        std::vector<bool> noise(1024, false);
        int64_t lines = 0;
        std::vector<int32_t> ltpRef = ltpv;
        ForEachBand(l, [&](int32_t g, int32_t sfb, int32_t first, int32_t count) {
            if (cbv[g * l.maxSfb + sfb] != 13) return;
            // Tests the group count passed in, not the number of groups walked: a long window
            // called with 3 groups keeps its ltp entries.
            if (l.groups == 1) ltpRef[sfb + 1] = 0;
            for (int32_t k = first; k < first + count; ++k) noise[k] = true;
            lines += count;
        });
        for (int32_t k = 0; k < 1024; ++k) FUZZ_CHECK(noise[k] || one.x[k] == xv[k]);
        // The noise values are not modelled, but their number is: bands of 16 and 20 lines must
        // advance the seed by 36 steps.
        FUZZ_CHECK(one.ltp == ltpRef && one.seed == Step(seed, lines));
    }
    if (!pair) {
        // The pair form with such a channel, and null for both arrays, must match the
        // single-channel export in every output.
        const PnsCall other = RunPns(l, xv, ltpv, cbv, sfa, seed, wild, nullptr, nullptr, off);
        FUZZ_CHECK(other.status == one.status && other.x == one.x && other.ltp == one.ltp && other.seed == one.seed);
        return;
    }
    std::vector<uint32_t> saved(l.BandEntries(), 0x5A5A5A5Au);
    // Must run before channel 1: it fills `saved` and yields the seed from which channel 1 goes
    // on.
    const PnsCall c0 = RunPns(l, xv, ltpv, cbv, sfa, seed, 0, nullptr, &saved, off);
    FUZZ_CHECK(c0.status == one.status && c0.x == one.x && c0.ltp == one.ltp && c0.seed == one.seed);
    if (c0.status != StatusOk) return;
    const PnsCall c1 = RunPns(l, xv, ltpv, cbv, sfb2, c0.seed, 1, &msv, &saved, off);
    FUZZ_CHECK(c1.status == StatusOk);
    // Flagged noise bands repeat channel 0's noise (the same energies give the same lines) and
    // leave the seed; the others draw on from it.
    int64_t fresh = 0;
    ForEachBand(l, [&](int32_t g, int32_t sfb, int32_t first, int32_t count) {
        const int32_t i = g * l.maxSfb + sfb;
        if (cbv[i] != 13) return;
        // Exactly 1 is needed here, unlike the non-zero test in MsStereo; a flag of 2 draws fresh
        // noise.
        if (msv[60 * g + sfb] == 1) {
            // Different scale factors give different energies, so the lines are compared only
            // where the two agree.
            if (sfb2[i] == sfa[i]) {
                for (int32_t k = first; k < first + count; ++k) FUZZ_CHECK(c1.x[k] == c0.x[k]);
            }
        } else {
            fresh += count;
        }
    });
    FUZZ_CHECK(c1.seed == Step(c0.seed, fresh));
}

// ---- TNS ----

constexpr ZelStatus kTnsWalkStatuses[] = {StatusAacBadTnsFilterCount, StatusAacBadTnsLength, StatusAacBadTnsOrder,
                                          StatusAacBadTnsCoefRes, StatusAacBadTnsCoef, StatusAacBadTnsDirection};

void Tns(FuzzedDataProvider& in, const Layout& l, size_t off, bool decode) {
    const bool lenOk = l.winLen == 128 || l.winLen == 1024;
    const int32_t windows = l.isShort() ? 8 : 1;
    const int32_t maxFilters = l.isShort() ? 1 : 3, maxOrder = l.isShort() ? 7 : 12;
    // 49 is just a bound for drawing lengths when the table cannot be indexed; such a layout is
    // refused in any case.
    const int32_t numSwb = lenOk && l.sfiOk() ? l.numSwb() : 49;
    // The decoder must accept any profile, so it gets arbitrary ones. The encoder refuses all but
    // 1, so others are rare there.
    const int32_t profile = decode ? in.ConsumeIntegral<int32_t>() : (in.ConsumeIntegralInRange<int>(0, 15) == 0 ? in.ConsumeIntegral<int32_t>() : 1);
    // The fields in stream order, and the status of the walk over them.
    std::vector<int32_t> nf, len, ord, res, dir;
    std::vector<int8_t> coef;
    // Keeps the first fault in stream order. Drawing of filter fields stops there, so a tool that
    // reads on runs off the end of its array.
    ZelStatus walk = StatusOk;
    for (int32_t w = 0; w < windows; ++w) {
        const int32_t n = in.ConsumeIntegralInRange<int>(0, 31) == 0 ? in.ConsumeIntegralInRange<int32_t>(-1, 5) : in.ConsumeIntegralInRange<int32_t>(0, maxFilters);
        nf.push_back(n);
        // nf and res get an entry for every window, even after a fault, while the other arrays
        // hold only what the walk consumes.
        res.push_back(in.ConsumeIntegralInRange<int>(0, 31) == 0 ? in.ConsumeIntegralInRange<int32_t>(0, 6) : in.ConsumeIntegralInRange<int32_t>(3, 4));
        if (walk != StatusOk) continue;
        if (n < 0 || n > maxFilters) {
            walk = StatusAacBadTnsFilterCount;
            continue;
        }
        for (int32_t f = 0; f < n && walk == StatusOk; ++f) {
            const int32_t length = in.ConsumeIntegralInRange<int>(0, 31) == 0 ? in.ConsumeIntegralInRange<int32_t>(-1, 60) : in.ConsumeIntegralInRange<int32_t>(0, numSwb);
            len.push_back(length);
            if (length < 0 || length > numSwb) {
                walk = StatusAacBadTnsLength;
                break;
            }
            const int32_t order = in.ConsumeIntegralInRange<int>(0, 31) == 0 ? in.ConsumeIntegralInRange<int32_t>(-1, 14) : in.ConsumeIntegralInRange<int32_t>(0, maxOrder);
            ord.push_back(order);
            if (order < 0 || order > maxOrder) {
                walk = StatusAacBadTnsOrder;
                break;
            }
            // A filter of order 0 takes a length and an order but no coefficients or direction,
            // and its window's resolution is not tested.
            if (order == 0) continue;
            if (res[w] != 3 && res[w] != 4) {
                walk = StatusAacBadTnsCoefRes;
                break;
            }
            const int32_t lo = res[w] == 3 ? -4 : -8, hi = res[w] == 3 ? 3 : 7;
            for (int32_t m = 0; m < order; ++m) {
                const int8_t c = in.ConsumeIntegralInRange<int>(0, 63) == 0 ? in.ConsumeIntegral<int8_t>() : static_cast<int8_t>(in.ConsumeIntegralInRange<int32_t>(lo, hi));
                coef.push_back(c);
                // The limit is -8..7 for both resolutions, so a wild coefficient of 5 at
                // resolution 3 is no error. The loop goes on after a bad one, so all `order`
                // entries exist.
                if ((c < -8 || c > 7) && walk == StatusOk) walk = StatusAacBadTnsCoef;
            }
            if (walk != StatusOk) break;
            const int32_t d = in.ConsumeIntegralInRange<int>(0, 31) == 0 ? in.ConsumeIntegral<int32_t>() : in.ConsumeIntegralInRange<int32_t>(0, 1);
            dir.push_back(d);
            if (d != 0 && d != 1) walk = StatusAacBadTnsDirection;
        }
    }
    // Faults in the plain arguments win over any fault in the filter fields, so the walk's status
    // counts only when all of them are valid.
    ZelStatus expect;
    if (!lenOk) expect = StatusAacBadWindowLength;
    else if (!decode && profile != 1) expect = StatusAacBadProfile;
    else if (!l.sfiOk()) expect = StatusAacBadSamplingIndex;
    else if (!l.maxSfbOk() || l.numSwb() < l.maxSfb) expect = StatusAacBadMaxSfb;
    else expect = walk;

    const std::vector<int32_t> xv = Spectrum(in, 1 << 16);
    Exact<int32_t> x(xv, off);
    const Exact<int32_t> NF(nf, off), LEN(len, off), ORD(ord, off), RES(res, off), DIR(dir, off);
    const Exact<int8_t> COEF(coef, off);
    const ZelStatus s = decode ? zelsDecodeTNS_AAC_32s_I(x.p(), NF.p(), LEN.p(), ORD.p(), RES.p(), COEF.p(), DIR.p(), l.maxSfb, profile, l.sfi, l.winLen)
                               : zelsEncodeTNS_AAC_32s_I(x.p(), NF.p(), LEN.p(), ORD.p(), RES.p(), COEF.p(), DIR.p(), l.maxSfb, profile, l.sfi, l.winLen);
    FUZZ_CHECK(s == expect);
    FUZZ_CHECK(NF.Same() && LEN.Same() && ORD.Same() && RES.Same() && DIR.Same() && COEF.Same());
    FUZZ_CHECK(x.buf.HeadUntouched());
    // Filters ahead of the faulty one may already have run, so a walk status permits changes below
    // the band limit; any other refusal permits none.
    bool walked = s == StatusOk;
    for (ZelStatus k : kTnsWalkStatuses) walked |= s == k;
    if (!walked) {
        FUZZ_CHECK(x.Same());
        return;
    }
    // Only the lines below the TNS band limit of each window may change.
    const int32_t limit = zel::TnsMaxBands[l.sfi][l.isShort() ? 1 : 0];
    const int32_t top = l.swb()[l.maxSfb < limit ? l.maxSfb : limit];
    const std::vector<int32_t> y = x.now();
    for (int32_t k = 0; k < 1024; ++k) FUZZ_CHECK(k % l.winLen < top || y[k] == xv[k]);
}

// ---- seeds ----

// Two inputs per tool (the data provider takes the tool from the last byte), the other bytes
// counting up so that the fields come out varied.
void MakeSeeds(const std::string& dir) {
    zelfuzz::WritePatternSeeds(dir, kTools, 2, 37, 11, [](int) { return size_t{2048}; });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // libFuzzer calls this hook once, before it reads the corpus, so seeds written here are used
    // in the same run.
    zelfuzz::SeedStartUpFolders(*argc, *argv, MakeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // kTools is 8, which divides 256, so the tools are equally likely. Reordering the enum would
    // change which tool a stored input runs.
    const int tool = in.ConsumeIntegral<uint8_t>() % kTools;
    // Has to be a named object: a temporary would be destroyed at the end of this statement,
    // before the tool runs.
    const VariantScope variant(PickVariant(in, {"zelsQuantInv_AAC_32s_I", "zelsDecodeMsStereo_AAC_32s_I",
        "zelsDecodeIsStereo_AAC_32s", "zelsDeinterleaveSpectrum_AAC_32s", "zelsDecodePNS_AAC_32s",
        "zelsDecodeMsPNS_AAC_32s", "zelsDecodeTNS_AAC_32s_I", "zelsEncodeTNS_AAC_32s_I"}).variant);
    // All buffers of an input share this offset, each rounding it down to its own element's
    // alignment.
    const size_t off = in.ConsumeIntegralInRange<size_t>(0, 63);
    const Layout l = MakeLayout(in);
    switch (tool) {
        case kQuantInv: QuantInv(in, l, off); break;
        case kMsStereo: MsStereo(in, l, off); break;
        case kIsStereo: IsStereo(in, l, off); break;
        case kDeinterleave: Deinterleave(in, l, off); break;
        case kPns: Pns(in, l, off, false); break;
        case kMsPns: Pns(in, l, off, true); break;
        case kTnsDecode: Tns(in, l, off, true); break;
        // Stands for kTnsEncode, the one value left after the modulo.
        default: Tns(in, l, off, false); break;
    }
    return 0;
}
