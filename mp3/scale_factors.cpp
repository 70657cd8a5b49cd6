// Layer III scale factors of one granule and channel (part 2 of the main data), read and written
// at a bitstream cursor.
//
// Layouts in the 40-value buffer: long blocks [sfb] for bands 0..20; short blocks [3 * sfb + w];
// mixed blocks the long bands 0..7 (LSF 0..5) then the short bands 3..11 three windows each. The
// reader loads only the bytes that hold the scale-factor bits.
#include "frame/export_impls.h"
#include "mp3/frame_fields.h"
#include "mp3/put_bits_mp3.h"
#include "mp3/sfb_tables.h"
#include "vlc/bit_reader.h"

namespace zel {
namespace {

constexpr int32_t kLsfMaxCompress = 511;

// A run of `count` consecutive values of one length: read, or written from the caller's values.
struct ScfRun {
    int32_t first, count, slen;
};

// Values are fetched six at a time (at most 30 bits, lengths being at most 5) and split.
void ReadRun(BitReader& br, int8_t* sf, const ScfRun& run) {
    const int32_t end = run.first + run.count;
    if (run.slen == 0) {
        for (int32_t i = run.first; i < end; ++i) sf[i] = 0;
        return;
    }
    const uint32_t mask = (1u << run.slen) - 1;
    for (int32_t i = run.first; i < end;) {
        const int32_t n = end - i < 6 ? end - i : 6;
        const uint32_t bits = br.Read(n * run.slen);
        for (int32_t k = 0; k < n; ++k)
            sf[i + k] = static_cast<int8_t>((bits >> ((n - 1 - k) * run.slen)) & mask);
        i += n;
    }
}

void WriteRun(BitWriterMP3& w, const int8_t* sf, const ScfRun& run) {
    if (run.slen == 0) return;
    for (int32_t i = run.first; i < run.first + run.count; ++i)
        w.Put(static_cast<uint8_t>(sf[i]), run.slen);
}

void ZeroFill(int8_t* sf, int32_t first, int32_t count) {
    for (int32_t i = first; i < first + count; ++i) sf[i] = 0;
}

// The MPEG-1 runs of a granule and channel, in stream order, and the first of the three
// zero-filled positions (or -1 for a long block, whose position 21 alone is cleared). A long
// block's runs are the four scfsi groups; a group that granule 1 reuses has count 0.
struct Mpeg1Runs {
    ScfRun run[4];
    int32_t zeroFrom;
};

Mpeg1Runs Mpeg1RunsOf(const GranuleSideInfo_MP3& g, const int32_t* pScfsi, bool granule1) {
    const int32_t s1 = ScfSlen1_MP3[g.scalefac_compress];
    const int32_t s2 = ScfSlen2_MP3[g.scalefac_compress];
    if (g.block_type == 2) {
        if (g.mixed_block_flag != 0) return {{{0, 17, s1}, {17, 18, s2}, {35, 0, 0}, {35, 0, 0}}, 35};
        return {{{0, 18, s1}, {18, 18, s2}, {36, 0, 0}, {36, 0, 0}}, 36};
    }
    Mpeg1Runs r{};
    for (int32_t k = 0; k < 4; ++k) {
        const bool reused = granule1 && (pScfsi[k] & 1) != 0;
        const int32_t count = reused ? 0 : kScfsiGroupStart_MP3[k + 1] - kScfsiGroupStart_MP3[k];
        r.run[k] = {kScfsiGroupStart_MP3[k], count, k < 2 ? s1 : s2};
    }
    r.zeroFrom = -1;
    return r;
}

// The LSF runs (the four partitions) and the zero fill after them.
struct LsfRuns {
    ScfRun run[4];
    int32_t zeroFrom;
    int32_t preflag;
};

LsfRuns LsfRunsOf(int32_t scalefacCompress, int32_t column, bool intensityRight) {
    const LsfScfLayout layout = LsfScfLayoutOf(scalefacCompress, intensityRight);
    LsfRuns r{};
    int32_t pos = 0;
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t count = LsfSfbPartition_MP3[layout.row][column][k];
        r.run[k] = {pos, count, layout.slen[k]};
        pos += count;
    }
    r.zeroFrom = pos;
    r.preflag = layout.preflag;
    return r;
}

// Column of the LSF partition table: 0 long, 1 short, 2 mixed (by the flag's low bit, the bit
// the reader keeps).
int32_t LsfColumn(const GranuleSideInfo_MP3& g) {
    return g.block_type == 2 ? 1 + (g.mixed_block_flag & 1) : 0;
}

// Header and side-information checks shared by both directions.
ZelStatus CheckFields(const FrameHeader_MP3& h, const GranuleSideInfo_MP3& g) {
    if (h.ID == 1) return AboveU(g.scalefac_compress, 15) ? StatusBadSideInfo : StatusOk;
    if (AboveU(g.scalefac_compress, kLsfMaxCompress)) return StatusBadSideInfo;
    if (AboveU(h.mode_extension, 3)) return StatusBadFrameHeader;
    return StatusOk;
}

}  // namespace

ZelStatus zelsUnpackScaleFactors_MP3_1u8s(uint8_t** ppBitStream, int32_t* pOffset,
                                          int8_t* pDstScaleFactor, GranuleSideInfo_MP3* pSideInfo,
                                          const int32_t* pScfsi,
                                          const FrameHeader_MP3* pFrameHeader, int32_t granule,
                                          int32_t channel) {
    if (ppBitStream == nullptr || pOffset == nullptr || pDstScaleFactor == nullptr ||
        pSideInfo == nullptr || pScfsi == nullptr || pFrameHeader == nullptr ||
        *ppBitStream == nullptr)
        return StatusNullPointer;
    if (AboveU(*pOffset, 7) || AboveU(granule, 1) || AboveU(channel, 1)) return StatusBadArgument;
    const ZelStatus s = CheckFields(*pFrameHeader, *pSideInfo);
    if (s != StatusOk) return s;

    GranuleSideInfo_MP3& g = *pSideInfo;
    int8_t* sf = pDstScaleFactor;
    BitReader br(*ppBitStream, *pOffset);
    if (pFrameHeader->ID == 1) {
        const Mpeg1Runs r = Mpeg1RunsOf(g, pScfsi, granule == 1);
        for (const ScfRun& run : r.run) ReadRun(br, sf, run);
        if (r.zeroFrom < 0)
            sf[21] = 0;
        else
            ZeroFill(sf, r.zeroFrom, 3);
    } else {
        if (g.block_type == 2) g.mixed_block_flag &= 1;
        const bool intensityRight = IsIntensityRight_MP3(*pFrameHeader, channel);
        const LsfRuns r = LsfRunsOf(g.scalefac_compress, LsfColumn(g), intensityRight);
        g.preflag = r.preflag;
        for (const ScfRun& run : r.run) {
            ReadRun(br, sf, run);
            if (!intensityRight || run.slen == 0) continue;
            // An intensity position at its partition's largest value is illegal: marked negative.
            const int8_t illegal = static_cast<int8_t>((1 << run.slen) - 1);
            for (int32_t i = run.first; i < run.first + run.count; ++i)
                if (sf[i] == illegal) sf[i] = static_cast<int8_t>(-illegal);
        }
        ZeroFill(sf, r.zeroFrom, 3);
    }
    br.Store(ppBitStream, pOffset);
    return StatusOk;
}

ZelStatus zelsPackScaleFactors_MP3_8s1u(const int8_t* pScaleFactor, uint8_t** ppBitStream,
                                        int32_t* pOffset, const FrameHeader_MP3* pFrameHeader,
                                        GranuleSideInfo_MP3* pSideInfo, const int32_t* pScfsi,
                                        int32_t granule, int32_t channel) {
    if (pScaleFactor == nullptr || ppBitStream == nullptr || *ppBitStream == nullptr ||
        pOffset == nullptr || pFrameHeader == nullptr || pSideInfo == nullptr || pScfsi == nullptr)
        return StatusNullPointer;
    if (AboveU(*pOffset, 7)) return StatusBadArgument;
    const ZelStatus s = CheckFields(*pFrameHeader, *pSideInfo);
    if (s != StatusOk) return s;

    GranuleSideInfo_MP3& g = *pSideInfo;
    BitWriterMP3 w(*ppBitStream, *pOffset);
    if (pFrameHeader->ID == 1) {
        const Mpeg1Runs r = Mpeg1RunsOf(g, pScfsi, granule != 0);
        for (const ScfRun& run : r.run) WriteRun(w, pScaleFactor, run);
    } else {
        const bool intensityRight = IsIntensityRight_MP3(*pFrameHeader, channel);
        const LsfRuns r = LsfRunsOf(g.scalefac_compress, LsfColumn(g), intensityRight);
        g.preflag = r.preflag;
        for (const ScfRun& run : r.run) WriteRun(w, pScaleFactor, run);
    }
    w.Finish(ppBitStream, pOffset);
    return StatusOk;
}

}  // namespace zel
