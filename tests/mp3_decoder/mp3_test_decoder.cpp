// The Layer III test decoder.
#include "tests/mp3_decoder/mp3_test_decoder.h"

#include <emmintrin.h>

#include <cstring>

namespace zeltest {

// Per channel: IMDCT overlap and subband count, and the synthesis state of the back end.
struct Mp3TestDecoder::Channel {
    // Carried from one granule to the next by the inverse MDCT, so granules must be decoded in
    // stream order.
    int32_t overlap[576] = {};
    int32_t prevSubbands = 0;
    // vbuf and vpos serve the fixed back end only, synth the float one only.
    int32_t vbuf[512] = {};
    int32_t vpos = 0;
    SynthesisFilterState_PQMF_MP3_32f* synth = nullptr;
};

// Both channels are set up before the stream is known; a mono stream simply leaves the second one
// idle.
Mp3TestDecoder::Mp3TestDecoder(Mp3Backend backend) : backend_(backend) {
    for (int ch = 0; ch < 2; ++ch) {
        Channel* c = new Channel();
        if (backend_ == Mp3Backend::kFloat) zelsSynthesisFilterInitAlloc_PQMF_MP3_32f(&c->synth);
        channels_.push_back(c);
    }
}

Mp3TestDecoder::~Mp3TestDecoder() {
    for (Channel* c : channels_) {
        if (c->synth != nullptr) zelsSynthesisFilterFree_PQMF_MP3_32f(c->synth);
        delete c;
    }
}

namespace {

// Writes to error only on failure, so the caller can return at once with the failing function's
// name and status.
bool Check(ZelStatus st, const char* what, std::string* error) {
    if (st == StatusOk) return true;
    *error = std::string(what) + " returned " + std::to_string(st);
    return false;
}

// Distance in bits from base: a pointer 3 bytes further on with offset 5 gives 29.
int64_t BitPosition(const uint8_t* base, const uint8_t* p, int32_t offset) {
    return 8 * (p - base) + offset;
}

}  // namespace

// Takes one channel's granule as 18 time slots of 32 subband values; each slot yields 32 samples.
// The output must already be resized, because the samples are written in place.
void Mp3TestDecoder::Synthesise(int ch, int nch, const int32_t* y, Mp3Pcm* out, size_t first) {
    Channel& c = *channels_[ch];
    for (int t = 0; t < 18; ++t) {
        // Here first counts samples per channel. With first 576, slot 2, two channels and ch 1,
        // the index is (576 + 64) * 2 + 1 = 1281.
        const size_t at = (first + 32 * t) * nch + ch;
        if (backend_ == Mp3Backend::kFixed) {
            zelsSynthPQMF_MP3_32s16s(y + 32 * t, &out->pcm16[at], c.vbuf, &c.vpos, nch);
        } else {
            // Q24 to float: the int-to-float rounding, then an exact scaling by 2^-24.
            alignas(16) float in[32];
            const __m128 scale = _mm_set1_ps(1.0f / 16777216.0f);
            for (int sb = 0; sb < 32; sb += 4) {
                // An unaligned load, since y has no 16-byte alignment guarantee; in has one, which
                // the aligned store needs.
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 32 * t + sb));
                _mm_store_ps(in + sb, _mm_mul_ps(_mm_cvtepi32_ps(v), scale));
            }
            zelsSynthesisFilter_PQMF_MP3_32f(in, &out->pcm[at], c.synth, nch);
        }
    }
}

// Works in two passes: the bits of all channels are read first, then requantized together, and
// only then does each channel go through the inverse MDCT and synthesis. The cursor and offset are
// left at the start of the next granule.
bool Mp3TestDecoder::DecodeGranule(const FrameHeader_MP3& h, GranuleSideInfo_MP3* si,
                                   const int32_t* scfsi, int gr, uint8_t** cursor, int32_t* offset,
                                   Mp3Pcm* out, std::string* error) {
    const int nch = h.mode == 3 ? 1 : 2;
    // The Huffman decoder writes all 576 values of each channel it decodes; a mono granule's
    // second half is never read.
    int32_t xr[2 * 576];
    // Filled per channel by the Huffman decoder, then handed to the requantizer and the inverse
    // MDCT.
    int32_t bound[2] = {0, 0};
    uint8_t* const base = *cursor;
    for (int ch = 0; ch < nch; ++ch) {
        GranuleSideInfo_MP3& rec = si[gr * nch + ch];
        const int64_t start = BitPosition(base, *cursor, *offset);
        // Granule 1 reads into granule 0's record, so bands with scfsi set keep their values; the
        // flags passed are the channel's four.
        if (!Check(zelsUnpackScaleFactors_MP3_1u8s(cursor, offset, scaleFactors_[ch], &rec,
                                                   scfsi + 4 * ch, &h, gr, ch),
                   "zelsUnpackScaleFactors_MP3_1u8s", error))
            return false;
        const int64_t scaleBits = BitPosition(base, *cursor, *offset) - start;
        // part2_3_length covers scale factors and Huffman data together: 500 bits with 74 for
        // scale factors leave 426.
        const int32_t hufSize = static_cast<int32_t>(rec.part2_3_length - scaleBits);
        if (hufSize < 0) {
            *error = "scale factors longer than part2_3_length";
            return false;
        }
        if (!Check(zelsHuffmanDecode_MP3_1u32s(cursor, offset, xr + 576 * ch, &bound[ch], &rec, &h,
                                               hufSize),
                   "zelsHuffmanDecode_MP3_1u32s", error))
            return false;
        // The next channel starts where part2_3_length ends, wherever the Huffman decoder stopped.
        // Start 5 and length 500 give bit 505, which is byte 63, offset 1.
        const int64_t end = start + rec.part2_3_length;
        *cursor = base + end / 8;
        *offset = static_cast<int32_t>(end % 8);
    }
    int32_t scratch[576];
    // One call for all channels, because joint stereo needs both spectra at once.
    if (!Check(zelsReQuantize_MP3_32s_I(xr, bound, &scaleFactors_[0][0], &si[gr * nch], &h,
                                        scratch),
               "zelsReQuantize_MP3_32s_I", error))
        return false;
    // Taken before the resize, so it marks where this granule begins. One back end fills only one
    // of the two vectors, so the sum is the length of the one in use, provided out is not shared
    // between back ends.
    const size_t first = out->pcm16.size() + out->pcm.size();
    const size_t samples = 576 * static_cast<size_t>(nch);
    if (backend_ == Mp3Backend::kFixed) {
        out->pcm16.resize(out->pcm16.size() + samples);
    } else {
        out->pcm.resize(out->pcm.size() + samples);
    }
    for (int ch = 0; ch < nch; ++ch) {
        const GranuleSideInfo_MP3& rec = si[gr * nch + ch];
        Channel& c = *channels_[ch];
        int32_t y[576];
        if (!Check(zelsMDCTInv_MP3_32s(xr + 576 * ch, y, c.overlap, bound[ch], &c.prevSubbands,
                                       rec.block_type, rec.mixed_block_flag),
                   "zelsMDCTInv_MP3_32s", error))
            return false;
        // first counts the samples of all channels, hence the division: 2304 in stereo is sample
        // 1152 of each channel.
        Synthesise(ch, nch, y, out, first / nch);
    }
    return true;
}

bool Mp3TestDecoder::DecodeFrame(const uint8_t* frame, const std::vector<uint8_t>& mainData,
                                 Mp3Pcm* out, std::string* error) {
    uint8_t* p = const_cast<uint8_t*>(frame);
    FrameHeader_MP3 h{};
    if (!Check(zelsUnpackFrameHeader_MP3(&p, &h), "zelsUnpackFrameHeader_MP3", error)) return false;
    GranuleSideInfo_MP3 si[4] = {};
    // mainDataBegin is not needed further on: mainData holds this frame's main data from its first
    // byte, where the cursor starts.
    int32_t mainDataBegin = 0, privateBits = 0, scfsi[8] = {};
    if (!Check(zelsUnpackSideInfo_MP3(&p, si, &mainDataBegin, &privateBits, scfsi, &h),
               "zelsUnpackSideInfo_MP3", error))
        return false;
    static const int kRates[2][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}};
    out->channels = h.mode == 3 ? 1 : 2;
    // The row follows the ID bit, 0 for the lower rates and 1 for MPEG-1; the remainder keeps the
    // column within the table.
    out->rate = kRates[h.ID & 1][h.sampling_frequency % 3];
    const int nGr = h.ID == 1 ? 2 : 1;
    // The readers may look a few bytes past the data: keep zeros there. One buffer serves every
    // frame.
    mainData_.resize(mainData.size() + 16);
    if (!mainData.empty()) std::memcpy(mainData_.data(), mainData.data(), mainData.size());
    // Cleared for every frame, because the reused buffer can still hold bytes of a longer earlier
    // frame here.
    std::memset(mainData_.data() + mainData.size(), 0, 16);
    uint8_t* cursor = mainData_.data();
    int32_t offset = 0;
    // Cursor and offset run on from granule 0 to granule 1, which may also reuse granule 0's scale
    // factors.
    for (int gr = 0; gr < nGr; ++gr)
        if (!DecodeGranule(h, si, scfsi, gr, &cursor, &offset, out, error)) return false;
    return true;
}

// mainData needs an entry for every frame, in the same order. Samples are appended to out, and
// those of earlier frames stay there after a failure. Overlap and filter state live in the object,
// so a second call continues from the first.
bool Mp3TestDecoder::Decode(const std::vector<uint8_t>& stream,
                            const std::vector<Mp3FrameView>& frames,
                            const std::vector<std::vector<uint8_t>>& mainData, Mp3Pcm* out,
                            std::string* error) {
    // The largest frame, 1152 samples in two channels; mono and single-granule frames need less.
    const size_t perFrame = 2 * 1152;
    if (backend_ == Mp3Backend::kFixed) {
        out->pcm16.reserve(out->pcm16.size() + perFrame * frames.size());
    } else {
        out->pcm.reserve(out->pcm.size() + perFrame * frames.size());
    }
    for (size_t f = 0; f < frames.size(); ++f)
        if (!DecodeFrame(&stream[frames[f].offset], mainData[f], out, error)) {
            *error += " in frame " + std::to_string(f);
            return false;
        }
    return true;
}

}  // namespace zeltest
