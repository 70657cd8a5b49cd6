// Every spectral section of real mono streams decoded twice at the same bits: by the AAC
// codeword decoder and by the library's VLC decoders with specifications built from the same
// typed codes (plain for signed quadruples, tuples for unsigned ones, the AAC escape-form pair
// decoders for books 5 to 11). Values and end positions must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "aac/aac_bit_reader.h"
#include "aac/aac_huffman_codes.h"
#include "aac/aac_ics_info.h"
#include "aac/aac_band_tables.h"
#include "aac/aac_noiseless.h"
#include "aac/aac_tns_ltp.h"
#include "tests/common/aac_streams.h"
#include "zelac.h"

namespace {

// The VLC decoder of one book and how its output maps to the AAC values.
class VlcBook {
public:
    // Builds the reference decoder from the codewords themselves, with one entry per index i whose
    // value comes from Value(i). Decode must undo that packing, so the two change together.
    // Failures are reported with EXPECT because gtest's fatal assertions cannot be used in a
    // constructor.
    explicit VlcBook(int cb) : cb_(cb), book_(zel::AacCodebookTable[cb]) {
        std::vector<VLCCodeEntry> t(static_cast<size_t>(book_.count));
        for (int i = 0; i < book_.count; ++i) {
            t[i] = {Value(i), int32_t(book_.codes[i].code), book_.codes[i].length};
        }
        // The two entries add up to 16, the length of the longest spectral codeword (book 3).
        const int32_t levels[2] = {8, 8};
        if (UsesTuples()) {
            // Must match the shifts in Value: quadruple elements are at most 2 and fit 2 bits,
            // while pair elements reach 16 in book 11 and need 5.
            const int32_t elementBits = book_.dimension == 4 ? 2 : 5;
            EXPECT_EQ(zelsVLCDecodeUTupleInitAlloc_32s(t.data(), book_.count, levels, 2,
                                                       book_.dimension, elementBits, &tuple_),
                      StatusOk);
        } else {
            EXPECT_EQ(zelsVLCDecodeInitAlloc_32s(t.data(), book_.count, levels, 2, &plain_),
                      StatusOk);
        }
    }
    // The object owns its specification. The constructor fills one of the two pointers and the
    // other stays null. A copy would share that pointer, so the books are held by pointer.
    ~VlcBook() {
        if (plain_) zelsVLCDecodeFree_32s(plain_);
        if (tuple_) zelsVLCDecodeUTupleFree_32s(tuple_);
    }

    // count values at the cursor.
    ZelStatus Decode(uint8_t** pp, int32_t* off, int count, std::vector<int32_t>* out) const {
        // count must be a multiple of the book's dimension. Sections satisfy this because band
        // widths are multiples of 4.
        std::vector<int16_t> v(static_cast<size_t>(count));
        ZelStatus s;
        // For books 1 and 2 the decoder returns codeword indices, and the four values are their
        // base-3 digits minus 1.
        if (cb_ <= 2) {
            std::vector<int16_t> idx(static_cast<size_t>(count / 4));
            s = zelsVLCDecodeBlock_1u16s(pp, off, idx.data(), count / 4, plain_);
            for (int q = 0; q < count / 4; ++q) {
                int rest = idx[q];
                // The last digit comes out first, so the quadruple is filled from its end. Index 5
                // has the digits 0, 0, 1, 2 and gives -1, -1, 0, 1; index 40 gives four zeros.
                for (int j = 3; j >= 0; --j) {
                    v[4 * q + j] = int16_t(rest % 3 - 1);
                    rest /= 3;
                }
            }
        } else if (cb_ <= 4) {
            s = zelsVLCDecodeUTupleBlock_1u16s(pp, off, v.data(), count, tuple_);
        } else if (cb_ <= 6) {
            // Books 5 and 6 are signed pairs, so they go through the plain specification with the
            // packed values of Value.
            s = zelsVLCDecodeEscBlock_AAC_1u16s(pp, off, v.data(), count, plain_);
        } else {
            s = zelsVLCDecodeUTupleEscBlock_AAC_1u16s(pp, off, v.data(), count, tuple_);
        }
        // Widened to 32 bits so that the result compares directly with the AAC decoder's output.
        out->assign(v.begin(), v.end());
        return s;
    }

private:
    // True for books 3, 4 and 7 to 11. The branches of Decode rely on the same split when they
    // pick plain_ or tuple_.
    bool UsesTuples() const { return book_.isUnsigned; }
    // The table value of index i: the index (books 1, 2), the packed pair x 256 + y + 128
    // (books 5, 6) or the packed unsigned elements.
    int32_t Value(int i) const {
        if (cb_ <= 2) return i;
        // Adding 128 keeps the low byte positive (124 to 132), so x can be taken from the upper
        // bits even when y is negative. Index 0 is the pair -4, -4 and gives -1024 - 4 + 128 =
        // -900.
        if (!book_.isUnsigned) return (i / 9 - 4) * 256 + (i % 9 - 4) + 128;
        if (book_.dimension == 4) {
            // Each base-3 digit gets its own 2-bit field, first element on top. Index 50 has the
            // digits 1, 2, 1, 2 and packs to 64 + 32 + 4 + 2 = 102.
            return ((i / 27) << 6) | ((i / 9 % 3) << 4) | ((i / 3 % 3) << 2) | (i % 3);
        }
        // Elements run from 0 to lav, so the index is a two-digit number in base lav + 1. In book
        // 11 the base is 17, and index 288 is the pair 16, 16, packed as 528.
        const int m = book_.lav + 1;
        return ((i / m) << 5) | (i % m);
    }

    int cb_;
    const zel::AacCodebook& book_;
    VLCDecodeSpec* plain_ = nullptr;
    VLCDecodeUTupleSpec* tuple_ = nullptr;
};

// Walks one single channel element up to its spectral data with the internal stages; false when
// the element is not a plain single channel.
bool ReachSpectralData(zel::BitReader& br, IcsInfo* ics, NoiselessChannelInfo* ch,
                       int16_t* sf, uint8_t* sfbCb, int8_t* tns) {
    // The fields are read strictly in bitstream order, each step starting where the one before
    // stopped. After false the reader stands somewhere inside the element and is of no more use
    // for this frame.
    if (zel::AacGetBits(br, 3) != 0) return false;  // ID_SCE
    br.Skip(4);
    // Comes before the ICS information in the element, and is needed later as the start value of
    // the scale factors.
    ch->global_gain = zel::AacGetField(br, 8);
    if (zel::AacParseIcsInfo(br, ics, 0) != StatusOk) return false;
    // The sections have to be known before the scale factors, whose parser takes their codebooks
    // and end bands.
    if (zel::AacParseSectionData(br, ics->max_sfb, ics->window_sequence, ics->num_window_groups,
                                 ch->sect_cb, ch->sect_end, ch->num_sec, sfbCb) != StatusOk) {
        return false;
    }
    if (zel::AacParseScaleFactors(br, sf, ch->global_gain, ics->num_window_groups, ch->num_sec,
                                  ch->sect_cb, ch->sect_end) != StatusOk) {
        return false;
    }
    if (zel::AacGetBits(br, 1) != 0) return false;  // ffmpeg writes no pulses
    // The flag bit is consumed in either case; the TNS fields follow only when it is set.
    if (zel::AacGetBits(br, 1) != 0 &&
        zel::AacParseTnsData(br, ics->window_sequence, ch->tns_n_filt, ch->tns_coef_res,
                             ch->tns_length, ch->tns_order, ch->tns_direction, tns) != StatusOk) {
        return false;
    }
    // The last flag announces gain control data, which is not parsed here. When it is 0, the
    // reader stands on the first spectral codeword.
    return zel::AacGetBits(br, 1) == 0;
}

TEST(SpectralCrossCheck, EverySectionAgreesWithTheVlcDecoders) {
    // Slot 0 stays null so that a codebook number indexes the vector directly.
    std::vector<VlcBook*> books(12, nullptr);
    for (int cb = 1; cb <= 11; ++cb) books[cb] = new VlcBook(cb);
    // Counts compared sections per codebook, so that a book the streams never use fails the test
    // instead of passing unseen.
    std::array<int64_t, 12> sections{};
    struct Case {
        int rate, bitrate;
        bool transients;
    };
    for (const Case c : {Case{48000, 128000, true}, Case{44100, 64000, false},
                         Case{8000, 24000, false}, Case{96000, 200000, false},
                         Case{22050, 40000, true}}) {
        zeltest::AacStreamOptions o;
        o.sampleRate = c.rate;
        o.channels = 1;
        o.bitrate = c.bitrate;
        o.seconds = 0.6;
        // Without noise substitution and intensity stereo, bands are not handed to codebooks that
        // carry no codewords.
        o.ffmpegArgs = {"-aac_pns", "0", "-aac_is", "0"};
        if (c.transients) o.soxEffects = zeltest::TransientSoxEffects(o.seconds);
        zeltest::AacStream s;
        ASSERT_TRUE(zeltest::MakeAacStream(o, &s));
        // Padding for decoders that read ahead at the end of the last frame. It is added before
        // any pointer into the vector is taken, since the insertion may move the bytes.
        s.bytes.insert(s.bytes.end(), 8, 0);
        // A rate absent from the table would give 12, one past the last row of the band tables.
        const int sfi = int(std::find(zeltest::kAacSampleRates, zeltest::kAacSampleRates + 12, c.rate) -
                            zeltest::kAacSampleRates);
        for (const zeltest::AdtsFrame& f : s.frames) {
            // The raw data block starts after the 7 bytes of an ADTS header without CRC.
            zel::BitReader br(s.bytes.data() + f.offset + 7, 0);
            IcsInfo ics{};
            NoiselessChannelInfo ch{};
            // 120 entries hold 8 groups of 15 short bands, which also covers the 51 bands of the
            // longest long-window layout.
            int16_t sf[120];
            uint8_t sfbCb[120];
            int8_t tns[60];
            if (!ReachSpectralData(br, &ics, &ch, sf, sfbCb, tns)) continue;
            const bool isShort = ics.window_sequence == 2;
            const int16_t* swb = isShort ? zel::AacSwbOffsetShort[sfi] : zel::AacSwbOffsetLong[sfi];
            // Runs on across the groups, because sect_cb and sect_end list the sections of one
            // group after another.
            int sec = 0;
            for (int g = 0; g < ics.num_window_groups; ++g) {
                // Restarts at 0 in each group, because section ends are band numbers within the
                // group.
                int q = 0;
                for (int i = 0; i < ch.num_sec[g]; ++i, ++sec) {
                    const int cb = ch.sect_cb[sec];
                    const int end = swb[ch.sect_end[sec]] * ics.window_group_length[g];
                    const int count = end - q;
                    q = end;
                    // Codebook 0 and those above 11 have no codewords in the stream. q has already
                    // moved on, so the next section still gets its proper length.
                    if (cb < 1 || cb > 11 || count == 0) continue;
                    // The reference decoder advances a copy of the cursor, leaving br at the start
                    // of the section for the AAC decoder.
                    uint8_t* p = const_cast<uint8_t*>(br.BytePointer());
                    int32_t off = br.BitOffset();
                    std::vector<int32_t> ref;
                    ASSERT_EQ(books[cb]->Decode(&p, &off, count, &ref), StatusOk) << cb;
                    std::vector<int32_t> got(static_cast<size_t>(count));
                    // This call also moves br to the next section, so it has to run for each
                    // section that has codewords.
                    ASSERT_EQ(zel::AacDecodeSpectralCodewords(br, got.data(), count, cb), StatusOk);
                    ASSERT_EQ(got, ref) << "codebook " << cb;
                    // Equal values are not enough: a decoder that consumed a different number of
                    // bits would misread what follows.
                    ASSERT_EQ(br.BytePointer(), p);
                    ASSERT_EQ(br.BitOffset(), off);
                    ++sections[cb];
                }
            }
        }
    }
    for (int cb = 1; cb <= 11; ++cb) {
        EXPECT_GT(sections[cb], 0) << "codebook " << cb << " not covered";
        delete books[cb];
    }
}

}  // namespace
