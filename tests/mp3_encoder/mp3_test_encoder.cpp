// The Layer III test encoder: per frame the model, the filterbanks, joint stereo, quantisation
// and packing, all through the exports.
#include "tests/mp3_encoder/mp3_test_encoder.h"

#include <algorithm>
#include <cstring>

#include "zelac.h"

namespace zeltest {
namespace {

// Turns PCM into a Layer III stream one frame at a time. The constructor pads the input and sets
// up the header and reservoir, then Run calls EncodeFrame per frame: block types come first, then
// the spectrum, joint stereo, quantisation and bit packing. Heads and main data are collected
// apart and joined only at the end, because a frame's main data may start in the slots of earlier
// frames. The report gathers the first failure, the checks and the bit counts, and the first
// failure stops the encoding.
constexpr int kGranule = 576;
constexpr int kFrame = 1152;
constexpr int kBitrates[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

// Index 0 is skipped, so it is never returned. A rate outside the table falls back to index 9,
// which is 128 kb/s.
int BitrateIndex(int kbps) {
    for (int i = 1; i < 15; ++i)
        if (kBitrates[i] == kbps) return i;
    return 9;
}

// The order is that of the header field, not ascending: 44100 gives 0, 48000 gives 1 and 32000
// gives 2. Any other rate also gives 0.
int RateIndex(int rate) { return rate == 48000 ? 1 : rate == 32000 ? 2 : 0; }

// CRC-16 of the standard (polynomial 0x8005, start 0xFFFF) over bytes, most significant bit first.
uint16_t Crc16(uint16_t crc, const uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        for (int b = 7; b >= 0; --b) {
            const bool in = ((data[i] >> b) & 1) != 0;
            // The top bit has to be read before the shift drops it; the polynomial is applied when
            // it differs from the incoming data bit.
            const bool top = (crc & 0x8000) != 0;
            crc = static_cast<uint16_t>(crc << 1);
            if (in != top) crc ^= 0x8005;
        }
    }
    return crc;
}

// The Huffman code bits of a granule-channel: the least bit count that the Huffman encoder accepts
// (it refuses a count below the codes' own bits and pads above it).
int HuffmanCodeBits(const int32_t* ix, const FrameHeader_MP3& h, const GranuleSideInfo_MP3& g, int count1,
                    int hufSize) {
    std::vector<uint8_t> scratch(4096 / 8 + 16);
    // Bisection with every count below lo refused. With hufSize 100 and codes of 70 bits, 50 is
    // refused (lo 51), 75 is accepted (hi 75), and the range closes on 70. If no smaller count is
    // accepted, hufSize itself comes back.
    int lo = 0, hi = hufSize;  // hi is accepted
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        // The encoder advances the pointer and bit offset, so each trial starts again at the front
        // of the scratch buffer.
        uint8_t* p = scratch.data();
        int32_t offset = 0;
        if (zelsHuffmanEncode_MP3_32s1u(ix, &p, &offset, &h, &g, count1, mid) == StatusOk) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return hi;
}

class Encoder {
public:
    Encoder(const std::vector<int16_t>& pcm, const Mp3EncoderConfig& c, Mp3EncodeReport* r)
        : c_(c), r_(r), nch_(c.mode == 3 ? 1 : 2) {
        // Enough frames for the input and the filterbank delay; zeros after the input and before
        // it (the analysis window's history).
        const int samples = static_cast<int>(pcm.size()) / c.channels;
        // For 44100 samples this gives 45700 / 1152 + 1 = 40 frames, or 46080 samples per channel,
        // leaving at least 1600 samples for the delay.
        frames_ = (samples + 1600) / kFrame + 1;
        const size_t padded = static_cast<size_t>(frames_) * kFrame + 1600;
        interleaved_.assign(padded * nch_, 0);
        // The 480 extra zeros lead the channel: with the first 32 samples they make up the 512
        // samples of the first analysis window.
        for (int ch = 0; ch < nch_; ++ch) chan_[ch].assign(padded + 480, 0);
        for (int i = 0; i < samples; ++i) {
            for (int ch = 0; ch < nch_; ++ch) {
                // A mono input coded in a two-channel mode is copied to both channels; a stereo
                // input in mono mode keeps only its first channel.
                const int16_t v = pcm[static_cast<size_t>(i) * c.channels + std::min(ch, c.channels - 1)];
                interleaved_[static_cast<size_t>(i) * nch_ + ch] = v;
                chan_[ch][i + 480] = v;
            }
        }
        std::memset(&psyState_, 0, sizeof psyState_);
        header_.ID = 1;
        header_.layer = 1;
        // The header bit is inverted: 0 announces a CRC.
        header_.protection_bit = c.crc ? 0 : 1;
        header_.bitrate_index = BitrateIndex(c.kbps);
        header_.sampling_frequency = RateIndex(c.rate);
        header_.mode = c.mode;
        header_.original_copy = 1;
        // The reservoir is initialised from the header, so this has to follow the bit rate,
        // sampling rate and mode fields above.
        Check(zelsBitReservoirInit_MP3(&resv_, &header_), "BitReservoirInit");
    }

    std::vector<uint8_t> Run() {
        // A failure ends the loop, so the stream then holds only the frames completed before it.
        for (int f = 0; f < frames_ && r_->firstError == 0; ++f) EncodeFrame(f);
        std::vector<uint8_t> out;
        size_t slot = 0;
        for (const Frame& fr : frameBytes_) {
            out.insert(out.end(), fr.head.begin(), fr.head.end());
            out.insert(out.end(), slots_.begin() + slot, slots_.begin() + slot + fr.slots);
            slot += fr.slots;
        }
        return out;
    }

private:
    struct Frame {
        std::vector<uint8_t> head;  // header, CRC and side information
        size_t slots;               // main-data bytes of this frame
    };

    void Check(ZelStatus s, const char* where) {
        // Only the first failure is kept, since later ones may merely follow from it.
        if (s != StatusOk && r_->firstError == 0) r_->firstError = s, r_->errorAt = where;
    }

    // Frame size with the padding that keeps the mean bit rate (44.1 kHz).
    int FrameBytes() {
        // Call this once per frame, as rest_ carries the fraction over. At 128 kb/s and 44.1 kHz,
        // 18432000 / 44100 is 417 with remainder 42300: the first frame has 417 bytes, then 84600
        // exceeds the rate, so the second has 418 and leaves 40500.
        const int64_t num = int64_t{144000} * c_.kbps;
        rest_ += static_cast<int>(num % c_.rate);
        header_.padding_bit = 0;
        if (rest_ >= c_.rate) rest_ -= c_.rate, header_.padding_bit = 1;
        return static_cast<int>(num / c_.rate) + header_.padding_bit;
    }

    // Needs the block types already in side. Granules run in time order because overlap_ carries
    // each channel's state from one to the next. Results go to block gr * nch_ + ch of xr_, the
    // order that all later steps use.
    void Analyse(int f, GranuleSideInfo_MP3* side) {
        for (int gr = 0; gr < 2; ++gr) {
            for (int ch = 0; ch < nch_; ++ch) {
                int32_t sb[kGranule];
                for (int t = 0; t < 18; ++t) {
                    const int16_t* window = chan_[ch].data() + f * kFrame + gr * kGranule + 32 * t;
                    Check(zelsAnalysisPQMF_MP3_16s32s(window, sb + 32 * t, 1), "AnalysisPQMF");
                }
                const GranuleSideInfo_MP3& g = side[gr * nch_ + ch];
                Check(zelsMDCTFwd_MP3_32s(sb, xr_ + kGranule * (gr * nch_ + ch), g.block_type, 0, &header_,
                                          overlap_[ch]),
                      "MDCTFwd");
            }
        }
    }

    void EncodeFrame(int f) {
        const int frameBytes = FrameBytes();
        const int sideBytes = nch_ == 1 ? 17 : 32;
        const int headBytes = 4 + (c_.crc ? 2 : 0) + sideBytes;
        // Only the bytes after the header, CRC and side information carry main data: a 417-byte
        // stereo frame without CRC leaves 381 bytes, or 3048 bits.
        const int32_t meanBits = (frameBytes - headBytes) * 8;

        GranuleSideInfo_MP3 side[4] = {};
        PsyGranuleResult_MP3 psy[4] = {};
        int32_t isBound[6] = {};
        // Cleared for each frame so that the previous frame's stereo decision does not linger; it
        // is read back after the joint stereo calls.
        header_.mode_extension = 0;
        Check(zelsPsychoacousticModelTwo_MP3_16s(interleaved_.data() + static_cast<size_t>(f) * kFrame * nch_, psy,
                                                 isBound, side, &header_, &psyState_, 0,
                                                 reinterpret_cast<uint8_t*>(psyWork_.data())),
              "PsychoacousticModel");
        // The model must have run first, because the MDCT takes its block types from side.
        Analyse(f, side);
        int8_t sf[4][40] = {};
        if (c_.mode == 1) {
            for (int gr = 0; gr < 2; ++gr)
                Check(zelsJointStereoEncode_MP3_32s_I(xr_ + kGranule * 2 * gr, xr_ + kGranule * (2 * gr + 1),
                                                      reinterpret_cast<uint8_t*>(sf[2 * gr + 1]), &header_,
                                                      side + 2 * gr, isBound + 3 * gr),
                      "JointStereoEncode");
        }
        const bool intensity = c_.mode == 1 && (header_.mode_extension & 1) != 0;
        r_->msFrames += c_.mode == 1 && (header_.mode_extension & 2) != 0;
        r_->intensityFrames += intensity;

        int32_t scfsi[8] = {};
        for (int ch = 0; ch < nch_ && c_.scfsi; ++ch) {
            const bool longBoth = side[ch].block_type != 2 && side[nch_ + ch].block_type != 2;
            // Reuse needs long blocks in both granules. Under intensity stereo the right channel
            // is left out, as its scale-factor row was handed to the joint stereo step.
            if (!longBoth || (intensity && ch == 1)) continue;
            for (int k = 0; k < 4; ++k) scfsi[4 * ch + k] = 1;
            r_->scfsiGroups += 4;
        }

        // Read before the quantiser updates the reservoir: this value later gives main_data_begin
        // and the place where the main data starts.
        const int32_t heldBefore = resv_.bitsHeld;
        int32_t count1[4] = {}, hufSize[4] = {};
        Check(zelsQuantize_MP3_32s_I(xr_, &sf[0][0], scfsi, count1, hufSize, &header_, side, psy, &psyState_,
                                     &resv_, meanBits, isBound, qWork_),
              "Quantize");
        if (r_->firstError != 0) return;
        // The count must be whole bytes because main_data_begin is counted in bytes.
        if (resv_.bitsHeld < 0 || resv_.bitsHeld > resv_.maxBits || resv_.bitsHeld % 8 != 0) r_->reservoirOk = false;

        // Quantisation works in place, so xr_ now holds the quantised integers rather than the
        // spectrum.
        r_->lines.insert(r_->lines.end(), xr_, xr_ + 2 * nch_ * kGranule);
        r_->scaleFactors.insert(r_->scaleFactors.end(), &sf[0][0], &sf[0][0] + 2 * nch_ * 40);

        Mp3FrameBits bits;
        bits.meanBits = meanBits, bits.heldBefore = heldBefore, bits.heldAfter = resv_.bitsHeld;

        // Main data of the frame.
        std::vector<uint8_t> md(static_cast<size_t>(frameBytes) + 1024, 0);
        // p and offset form one bit cursor through all granule-channels, which are packed without
        // byte alignment between them. Its position is bytes times 8 plus offset, so 3 bytes and
        // offset 5 mean bit 29.
        uint8_t* p = md.data();
        int32_t offset = 0;
        int64_t total = 0;
        for (int i = 0; i < 2 * nch_; ++i) {
            r_->maxPart23 = std::max(r_->maxPart23, side[i].part2_3_length);
            r_->maxGlobalGain = std::max(r_->maxGlobalGain, side[i].global_gain);
            r_->shortBlocks += side[i].block_type == 2;
            const int64_t before = (p - md.data()) * 8 + offset;
            Check(zelsPackScaleFactors_MP3_8s1u(sf[i], &p, &offset, &header_, &side[i], scfsi + 4 * (i % nch_),
                                                i / nch_, i % nch_),
                  "PackScaleFactors");
            const int64_t mid = (p - md.data()) * 8 + offset;
            Check(zelsHuffmanEncode_MP3_32s1u(xr_ + kGranule * i, &p, &offset, &header_, &side[i], count1[i], hufSize[i]),
                  "HuffmanEncode");
            const int64_t after = (p - md.data()) * 8 + offset;
            if (after - mid != hufSize[i] || after - before != side[i].part2_3_length) r_->hufSizeOk = false;
            total += side[i].part2_3_length;
            // hufSize is a valid upper bound for the search because the encoder has just been
            // given that count; the excess over the result is stuffing.
            const int code = HuffmanCodeBits(xr_ + kGranule * i, header_, side[i], count1[i], hufSize[i]);
            bits.part23 += side[i].part2_3_length;
            bits.scaleFactorBits += static_cast<int>(mid - before);
            bits.codeBits += code;
            bits.stuffing += hufSize[i] - code;
        }
        r_->bits.push_back(bits);
        // Stuffing that no part2_3_length can hold is dropped; the frame's last byte is then
        // completed with zeros (ancillary bits).
        const size_t mdBytes = static_cast<size_t>((total + 7) / 8);

        // Header, CRC and side information.
        std::vector<uint8_t> sideBuf(64, 0);
        uint8_t* sp = sideBuf.data();
        Check(zelsPackSideInfo_MP3(side, &sp, heldBefore / 8, 0, scfsi, &header_), "PackSideInfo");
        std::vector<uint8_t> head(8, 0);
        uint8_t* hp = head.data();
        if (c_.crc) {
            // The CRC covers the last two header bytes and the side information, so a trial header
            // is packed to obtain those bytes. This must come after the side information is packed
            // and before the final header, which carries the result.
            FrameHeader_MP3 probe = header_;
            probe.protection_bit = 0;
            uint8_t tmp[8] = {};
            uint8_t* tp = tmp;
            Check(zelsPackFrameHeader_MP3(&probe, &tp), "PackFrameHeader");
            uint16_t crc = Crc16(0xFFFF, tmp + 2, 2);
            crc = Crc16(crc, sideBuf.data(), static_cast<size_t>(sideBytes));
            header_.crc_check = crc;
        }
        Check(zelsPackFrameHeader_MP3(&header_, &hp), "PackFrameHeader");
        // Trimmed to what the packer wrote, so the side information follows directly after the
        // header and any CRC.
        head.resize(static_cast<size_t>(hp - head.data()));
        head.insert(head.end(), sideBuf.begin(), sideBuf.begin() + sideBytes);

        // Main data from main_data_begin bytes before this frame's own slots.
        const size_t own = static_cast<size_t>(frameBytes - headBytes);
        // Must be computed before slots_ grows. With 1000 bytes present and 800 bits held, the
        // data starts at byte 900; after adding 381 bytes, 400 bytes of main data end at 1300 and
        // leave 81 for later frames.
        const size_t start = slots_.size() - static_cast<size_t>(heldBefore / 8);
        slots_.resize(slots_.size() + own, 0);
        if (start + mdBytes > slots_.size()) {
            r_->mainDataFits = false;
        } else {
            std::copy(md.begin(), md.begin() + mdBytes, slots_.begin() + start);
        }
        frameBytes_.push_back({head, own});
        ++r_->frames;
    }

    Mp3EncoderConfig c_;
    Mp3EncodeReport* r_;
    int nch_;
    int frames_ = 0;
    // Remainder of the frame-size division, kept below the sampling rate between frames.
    int rest_ = 0;
    std::vector<int16_t> interleaved_;
    std::vector<int16_t> chan_[2];
    FrameHeader_MP3 header_{};
    PsyModelState_MP3 psyState_;
    BitReservoir_MP3 resv_{};
    // Stored as 32-bit words so that the byte pointer given to the model is aligned to them.
    std::vector<uint32_t> psyWork_ = std::vector<uint32_t>(25152 / 4 + 64);
    int32_t overlap_[2][kGranule] = {};
    // Up to four blocks of 576, first the spectrum and then, in place, the quantised values.
    int32_t xr_[4 * kGranule] = {};
    int32_t qWork_[2 * kGranule] = {};
    // Main-data bytes of all frames end to end, without heads, so data can run across frame
    // borders. Bytes that no frame fills stay zero.
    std::vector<uint8_t> slots_;
    std::vector<Frame> frameBytes_;
};

}  // namespace

// The report must be non-null and fresh, since counters and vectors are added to, not reset. Check
// firstError before using the stream, as a failure just shortens it.
std::vector<uint8_t> EncodeMp3(const std::vector<int16_t>& pcm, const Mp3EncoderConfig& config,
                               Mp3EncodeReport* report) {
    Encoder e(pcm, config, report);
    return e.Run();
}

}  // namespace zeltest
