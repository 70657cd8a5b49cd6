// The Layer III psychoacoustic model: per granule and channel the spectra, thresholds, block
// type and band ratios; per frame the mid/side and intensity decisions. Ratios and PE of an
// analysed granule are reported with the next one.
#include "mp3/psy_model.h"

#include <cstddef>
#include <cstring>

#include "frame/export_impls.h"
#include "mp3/frame_fields.h"
#include "mp3/psy_fft.h"
#include "vector/memory_kernels.h"

namespace zel {
namespace {

// Analyses the one or two granules of a frame and reports block types, ratios and entropies along
// with the stereo decisions. AnalyseGranule takes each granule through spectra, energies,
// thresholds, entropy, block type and ratios in one work buffer whose regions are reused, so its
// steps cannot be reordered freely. The entry function then fills the results for granule 0 from
// the saved state and for granule 1 from the analysis of granule 0, and saves the last analysis
// for the next call. Frames of a stream must therefore be passed in order with the same state.
static_assert(sizeof(PsyGranuleResult_MP3) == 148, "record layout");
static_assert(sizeof(IsSfbBound_MP3) == 24, "record layout");
static_assert(sizeof(PsyChannelState_MP3) == 1816, "record layout");
static_assert(sizeof(PsyModelState_MP3) == 7264, "record layout");
// Offsets are pinned as well as sizes, so swapping fields without changing the total still stops
// the build.
static_assert(offsetof(PsyChannelState_MP3, nbPrev2) == 504, "record layout");
static_assert(offsetof(PsyChannelState_MP3, shortThrLast) == 1008, "record layout");
static_assert(offsetof(PsyChannelState_MP3, specPrev1) == 1344, "record layout");
static_assert(offsetof(PsyChannelState_MP3, specPrev2) == 1392, "record layout");
static_assert(offsetof(PsyChannelState_MP3, magPrev1) == 1440, "record layout");
static_assert(offsetof(PsyChannelState_MP3, magPrev2) == 1464, "record layout");
static_assert(offsetof(PsyChannelState_MP3, peLast) == 1488, "record layout");
static_assert(offsetof(PsyChannelState_MP3, pendingBlockType) == 1492, "record layout");
static_assert(offsetof(PsyChannelState_MP3, ratiosLong) == 1496, "record layout");
static_assert(offsetof(PsyChannelState_MP3, ratiosShort) == 1656, "record layout");

// Work buffer, by lifetime (bytes). Whole call: the ratios of its granules. From the long
// energies to the ratios: e and cb. Per granule, first the spectra and unpredictabilities;
// once the long energies are formed, nb, ecb and ct over the long spectra; once the short
// energies are formed, eS and ecbS over the dead long spectra and thrS over the short spectra.
constexpr int32_t kRatioWords = 36;
constexpr int32_t kWorkRatios = 0;
// The ratios take 2 granules * 4 blocks * 2 (long, short) * 36 words * 4 bytes = 2304 bytes.
constexpr int32_t kWorkE = kWorkRatios + 2 * 4 * 2 * kRatioWords * 4;
constexpr int32_t kWorkCb = kWorkE + 4 * kPsyLongBlock * 8;
constexpr int32_t kWorkShortSpec = kWorkCb + 4 * kPsyLongBlock * 8;
constexpr int32_t kWorkOverlay = kWorkShortSpec + 2 * 3 * kPsyShortSpecWords * 4;
constexpr int32_t kWorkLongSpec = kWorkOverlay;
constexpr int32_t kWorkCw = kWorkLongSpec + 2 * kPsyLongSpecWords * 4;
constexpr int32_t kWorkEnd = kWorkCw + 2 * 513 * 4;
// nb starts on the long spectra, so PsyLongEnergyMP3 must have finished reading them before the
// long thresholds are formed.
constexpr int32_t kWorkNb = kWorkOverlay;
constexpr int32_t kWorkEcb = kWorkNb + 4 * kPsyLongBlock * 8;
constexpr int32_t kWorkCt = kWorkEcb + 4 * kPsyLongBlock * 8;
// The short energies start at ecb and not at nb: ecb and ct are finished with by then, but Ratios
// still reads nb at the end of the granule.
constexpr int32_t kWorkES = kWorkEcb;
constexpr int32_t kWorkEcbS = kWorkES + 4 * kPsyShortBlock * 8;
constexpr int32_t kWorkThrS = kWorkShortSpec;
static_assert(kWorkCt + 4 * kPsyLongBlock * 8 <= kWorkEnd, "long thresholds fit the overlay");
static_assert(kWorkEcbS + 4 * kPsyShortBlock * 8 <= kWorkEnd, "short spreading fits the overlay");
static_assert(kWorkThrS + 4 * kPsyShortBlock * 8 <= kWorkOverlay, "short thresholds fit");
static_assert(kWorkEnd <= 25152, "work buffer peak");

// Rows follow the bit-rate index and columns sampling_frequency (0..2), both selected in
// WriteIsBounds. Intensity is used for indices below 9, so the last row reached is 8 - 3 = 5 for
// long blocks.
const int32_t IsSfbBoundTable_MP3[6][3] = {{6, 6, 7},    {8, 8, 8},    {10, 10, 10},
                                           {13, 12, 13}, {15, 15, 16}, {18, 18, 18}};

// Typed views into the caller's buffer, which it does not own. Ratio records are ordered by
// granule, block, then long before short: g = 1, block 2, short is record (1 * 4 + 2) * 2 + 1 =
// 13, at word 468.
struct Work {
    uint8_t* base;
    int32_t* Words(int32_t offset) const { return reinterpret_cast<int32_t*>(base + offset); }
    U64Array Slots(int32_t offset) const { return U64Array(base + offset); }
    int32_t* LongSpec(int32_t ch) const { return Words(kWorkLongSpec) + kPsyLongSpecWords * ch; }
    int32_t* ShortSpec(int32_t ch) const {
        return Words(kWorkShortSpec) + 3 * kPsyShortSpecWords * ch;
    }
    int32_t* Cw(int32_t ch) const { return Words(kWorkCw) + 513 * ch; }
    int32_t* Ratios(int32_t g, int32_t block, int32_t isShort) const {
        return Words(kWorkRatios) + ((g * 4 + block) * 2 + isShort) * kRatioWords;
    }
};

// Blocks 0 and 1 are the channels. Joint stereo adds blocks 2 and 3 for mid and side, so nBlocks
// is 4 there and equals nch otherwise.
struct Frame {
    int32_t nch, nGr, nBlocks;
    bool joint;
    const PsyParamRow_MP3* row;
};

// Windowed samples (x w) >> 15 of `count` frames from `first`, one channel of nch.
void WindowSamples(const int16_t* pcm, int32_t nch, int32_t ch, int32_t first, const int16_t* w,
                   int32_t count, int16_t* out) {
    // With window values of 0..32767 the shifted product stays within -32767..32767, so the
    // narrowing cast loses nothing.
    for (int32_t n = 0; n < count; ++n)
        out[n] = static_cast<int16_t>((int32_t{pcm[(first + n) * nch + ch]} * w[n]) >> 15);
}

void ChannelSpectra(const int16_t* pcm, const Frame& f, int32_t g, int32_t ch, const Work& work,
                    PsyModelState_MP3* state) {
    int16_t x[1024];
    // The long window covers frames 576g to 576g + 1023, so a call with two granules reads 1600
    // frames per channel.
    WindowSamples(pcm, f.nch, ch, 576 * g, PsyHannWindow1024.data(), 1024, x);
    PsyRealFft1024(x, work.LongSpec(ch));
    PsyUnpredLongMP3(work.LongSpec(ch), &state->block[ch], work.Cw(ch));
    int32_t* shortSpec = work.ShortSpec(ch);
    for (int32_t w = 0; w < 3; ++w) {
        // The three short windows start 256, 384 and 512 frames into the granule's span and cover
        // frames 256..767, centred on frame 512 like the long window.
        WindowSamples(pcm, f.nch, ch, 576 * g + 256 + 128 * w, PsyHannWindow256.data(), 256, x);
        PsyRealFft256(x, shortSpec + kPsyShortSpecWords * w);
    }
    // The windows are handed over latest first, and the result goes to the same array as the long
    // pass, so this call has to stay after it.
    PsyUnpredShortMP3(shortSpec + 2 * kPsyShortSpecWords, shortSpec + kPsyShortSpecWords, shortSpec,
                      work.Cw(ch));
}

// An attack: high PE, or a short window's energy far above another's.
bool Attack(U64Array eS, int32_t n, int32_t pe) {
    int64_t energy[3];
    for (int32_t w = 0; w < 3; ++w) {
        uint64_t sum = 0;
        for (int32_t b = 0; b < n; ++b) sum += eS[kPsyShortSlots * w + b];
        energy[w] = static_cast<int64_t>(sum);
    }
    int64_t hi = energy[0], lo = energy[0];
    for (int64_t e : energy) {
        hi = e > hi ? e : hi;
        lo = e < lo ? e : lo;
    }
    // A ratio above 40 suffices alone; one between 8 and 40 also needs pe above 800. Window
    // energies 100, 900 and 200 give 900 > 8 * 100, so pe = 850 makes an attack and pe = 700 does
    // not. Three zero energies pass neither energy test, because the comparisons are strict.
    return pe > 1000 || hi > 40 * lo || (hi > 8 * lo && pe > 800);
}

// Block type of this granule and the pending type of the next from the pending type and attack.
void NextBlockType(int32_t* pending, bool attack, int32_t* blockType) {
    // Rows are the pending type, columns the attack flag. Starting from pending 0, the flags no,
    // yes, no, no give types 0, 1, 2, 3 and return to pending 0. A type 2 granule is thus entered
    // through type 1, or directly from pending 3 when a new attack comes.
    static const int32_t kType[4][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}};
    static const int32_t kNext[4][2] = {{0, 2}, {0, 2}, {3, 2}, {0, 2}};
    // The mask keeps the row index in 0..3 whatever the state holds.
    const int32_t p = *pending & 3;
    *blockType = kType[p][attack];
    *pending = kNext[p][attack];
}

void Ratios(const Work& work, const Frame& f, int32_t g) {
    const PsyParamRow_MP3& row = *f.row;
    for (int32_t k = 0; k < f.nBlocks; ++k) {
        int32_t* longOut = work.Ratios(g, k, 0);
        // The long call handles 21 bands, but all 36 words are later copied to the result and the
        // state, so the remainder must be cleared. Short ratios need no clearing: 12 bands * 3
        // windows make 36.
        std::memset(longOut, 0, kRatioWords * sizeof(int32_t));
        PsySfbRatioMP3(work.Slots(kWorkE) + kPsyLongBlock * k,
                       work.Slots(kWorkNb) + kPsyLongBlock * k, longOut, row.longSfbWeight,
                       row.longSfbPart, 21, 1);
        // Short ratios are interleaved by window through the start w and the stride 3: band 4 of
        // window 2 lands at word 4 * 3 + 2 = 14.
        for (int32_t w = 0; w < 3; ++w) {
            const int32_t slot = kPsyShortBlock * k + kPsyShortSlots * w;
            PsySfbRatioMP3(work.Slots(kWorkES) + slot, work.Slots(kWorkThrS) + slot,
                           work.Ratios(g, k, 1) + w, row.shortSfbWeight, row.shortSfbPart, 12, 3);
        }
    }
}

// One granule: spectra, energies, thresholds, PE, block types and ratios.
void AnalyseGranule(const int16_t* pcm, const Frame& f, int32_t g, const Work& work,
                    PsyModelState_MP3* state, int32_t* pending, int32_t (*pe)[4],
                    int32_t (*blockType)[2]) {
    const PsyParamRow_MP3& row = *f.row;
    // All channels come first, since the energy steps below take the spectra of both channels
    // together.
    for (int32_t ch = 0; ch < f.nch; ++ch) ChannelSpectra(pcm, f, g, ch, work, state);
    const int32_t* spec[2] = {work.LongSpec(0), work.LongSpec(1)};
    const int32_t* cw[2] = {work.Cw(0), work.Cw(1)};
    PsyLongEnergyMP3(spec, cw, work.Slots(kWorkE), work.Slots(kWorkCb), f.nch, f.joint,
                     row.longBounds, row.nLong);
    // pending still holds the types left by the previous granule here; NextBlockType may update
    // them only after this call.
    PsyLongThresholdMP3(work.Slots(kWorkE), work.Slots(kWorkCb), work.Slots(kWorkEcb),
                        work.Slots(kWorkCt), work.Slots(kWorkNb), row, state, pending, f.nBlocks);
    // Row g + 1 receives this granule's entropy, because row 0 holds the value carried over from
    // the last call.
    for (int32_t k = 0; k < f.nBlocks; ++k)
        pe[g + 1][k] = PsyPerceptualEntropyMP3(work.Slots(kWorkE) + kPsyLongBlock * k,
                                               work.Slots(kWorkNb) + kPsyLongBlock * k,
                                               row.longBounds, row.nLong);
    const int32_t* shortSpec[2] = {work.ShortSpec(0), work.ShortSpec(1)};
    PsyShortEnergyMP3(shortSpec, work.Slots(kWorkES), f.nch, f.joint, row.shortBounds, row.nShort);
    // The thresholds overwrite the short spectra, which the energy step above has just read for
    // the last time.
    PsyShortThresholdMP3(work.Slots(kWorkES), work.Slots(kWorkEcbS), work.Slots(kWorkThrS), row,
                         state, f.nBlocks);
    // One flag serves all channels, so an attack in either switches both, and channels that start
    // with equal pending types keep equal block types.
    bool attack = false;
    for (int32_t ch = 0; ch < f.nch; ++ch)
        attack |= Attack(work.Slots(kWorkES) + kPsyShortBlock * ch, row.nShort, pe[g + 1][ch]);
    for (int32_t ch = 0; ch < f.nch; ++ch) NextBlockType(&pending[ch], attack, &blockType[g][ch]);
    Ratios(work, f, g);
}

// Mid/side needs joint mode and equal block types of both channels in every granule. It compares
// entropy rows 0 to nGr - 1, the rows being reported, and leaves out the newest row. A tie chooses
// mid/side, so all-zero entropies do too.
bool MidSideChosen(const Frame& f, const int32_t (*pe)[4], const int32_t (*blockType)[2]) {
    if (!f.joint) return false;
    int64_t lr = 0, ms = 0;
    for (int32_t g = 0; g < f.nGr; ++g) {
        if (blockType[g][0] != blockType[g][1]) return false;
        lr += int64_t{pe[g][0]} + pe[g][1];
        ms += int64_t{pe[g][2]} + pe[g][3];
    }
    return lr >= ms;
}

void WriteSideInfo(GranuleSideInfo_MP3* si, int32_t blockType) {
    si->window_switching_flag = blockType != 0;
    si->block_type = blockType;
    si->mixed_block_flag = 0;
}

void WriteIsBounds(const FrameHeader_MP3& h, const Frame& f, const int32_t (*blockType)[2],
                   int32_t* bound) {
    const int32_t sf = h.sampling_frequency;
    // Bit rates below the table's rows take its first row.
    const int32_t longRow = h.bitrate_index > 3 ? h.bitrate_index - 3 : 0;
    // A bitrate_index of 8 gives long row 5 and short row 2; with sampling_frequency 0 the bounds
    // are 18 and 10.
    const int32_t shortRow = h.bitrate_index > 6 ? h.bitrate_index - 6 : 0;
    // Each granule owns three words. Type 2 fills all three, one per window; other types write the
    // first and leave the other two untouched. Channel 0's type decides for the granule.
    for (int32_t g = 0; g < f.nGr; ++g) {
        if (blockType[g][0] == 2) {
            for (int32_t w = 0; w < 3; ++w) bound[3 * g + w] = IsSfbBoundTable_MP3[shortRow][sf];
        } else {
            bound[3 * g] = IsSfbBoundTable_MP3[longRow][sf];
        }
    }
}

}  // namespace

ZelStatus zelsPsychoacousticModelTwo_MP3_16s(const int16_t* pSrc, PsyGranuleResult_MP3* pPsyInfo,
                                             int32_t* pIsSfbBound, GranuleSideInfo_MP3* pSideInfo,
                                             FrameHeader_MP3* pFrameHeader,
                                             PsyModelState_MP3* pState, int32_t /*reserved*/,
                                             uint8_t* pWork) {
    if (pSrc == nullptr || pFrameHeader == nullptr || pSideInfo == nullptr || pPsyInfo == nullptr ||
        pState == nullptr || pWork == nullptr || pIsSfbBound == nullptr)
        return StatusNullPointer;
    const FrameHeader_MP3& h = *pFrameHeader;
    // sampling_frequency indexes the parameter rows and the bound table, so it is checked before
    // use. Both early returns come before the state or an output is written.
    if (AboveU(h.sampling_frequency, 2) || AboveU(h.mode, 3)) return StatusBadFrameHeader;

    Frame f{};
    f.nch = ChannelCount_MP3(h);
    f.nGr = h.ID == 1 ? 2 : 1;
    f.joint = h.mode == 1;
    f.nBlocks = f.joint ? 4 : f.nch;
    f.row = &PsyParamRows_MP3[h.sampling_frequency];
    const Work work{pWork};

    int32_t pending[2] = {pState->block[0].pendingBlockType, pState->block[1].pendingBlockType};
    // Row 0 is the last analysis of the previous call and row g + 1 that of granule g. Reporting
    // row g for granule g gives the one-granule delay.
    int32_t pe[3][4] = {};
    int32_t blockType[2][2] = {};
    for (int32_t k = 0; k < 4; ++k) pe[0][k] = pState->block[k].peLast;
    for (int32_t g = 0; g < f.nGr; ++g) {
        AnalyseGranule(pSrc, f, g, work, pState, pending, pe, blockType);
        for (int32_t ch = 0; ch < f.nch; ++ch)
            WriteSideInfo(&pSideInfo[g * f.nch + ch], blockType[g][ch]);
    }

    const bool ms = MidSideChosen(f, pe, blockType);
    for (int32_t g = 0; g < f.nGr; ++g)
        for (int32_t ch = 0; ch < f.nch; ++ch) {
            const int32_t k = ch + (ms ? 2 : 0);
            const bool isShort = blockType[g][ch] == 2;
            // The block type chosen now picks between the delayed long and short ratios. It was
            // unknown when they were computed, which is why both sets are kept.
            const int32_t* ratio =
                g == 0 ? (isShort ? pState->block[k].ratiosShort : pState->block[k].ratiosLong)
                       : work.Ratios(0, k, isShort);
            PsyGranuleResult_MP3& out = pPsyInfo[g * f.nch + ch];
            CopyBytes(ratio, out.ratio, sizeof out.ratio);
            out.pe = pe[g][k];
        }
    // This must follow the result loop, since it overwrites the saved ratios that granule 0 reads.
    // Blocks from nBlocks upward keep their old values.
    for (int32_t k = 0; k < f.nBlocks; ++k) {
        PsyChannelState_MP3& st = pState->block[k];
        st.peLast = pe[f.nGr][k];
        CopyBytes(work.Ratios(f.nGr - 1, k, 0), st.ratiosLong, kRatioWords * sizeof(int32_t));
        CopyBytes(work.Ratios(f.nGr - 1, k, 1), st.ratiosShort, kRatioWords * sizeof(int32_t));
    }
    for (int32_t ch = 0; ch < f.nch; ++ch) pState->block[ch].pendingBlockType = pending[ch];

    const bool is = f.nch == 2 && h.bitrate_index < 9;
    // Bit 1 carries mid/side and bit 0 intensity, so both together give 3. Without intensity
    // pIsSfbBound is not written.
    pFrameHeader->mode_extension = (ms ? 2 : 0) + (is ? 1 : 0);
    if (is) WriteIsBounds(h, f, blockType, pIsSfbBound);
    return StatusOk;
}

}  // namespace zel
