/*
 * Walks one AAC raw data block element by element and collects what the library's parsers yield:
 * channels, data streams, fills and program configs. A single bit cursor passes from the local bit
 * reader, which takes the element identifiers and the tags of audio elements, to the library calls
 * and back, so each step starts where the last one stopped. The walk ends at the END element or at
 * the first failure, which leaves its status and place in the result beside everything gathered
 * until then.
 */
#include "aac_raw_block.h"

namespace zeltest {
namespace {

// Reads n bits (n <= 25) at the cursor without the library, for the element identifiers.
uint32_t ReadBits(uint8_t** pp, int32_t* off, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        // Bits come highest first. With off 6 and n 3, bits 1 and 0 of this byte are taken, the
        // cursor moves on, and bit 7 of the next byte becomes the lowest bit of v.
        v = (v << 1) | ((**pp >> (7 - *off)) & 1u);
        if (++*off == 8) {
            *off = 0;
            ++*pp;
        }
    }
    return v;
}

// off stays within 0 to 7 and counts from the byte's top bit.
struct Cursor {
    uint8_t* p;
    int32_t off;
};

// With commonWin set, ch->ics must already hold the pair's shared window data, because the MP4
// call takes window_sequence and max_sfb from it.
ZelStatus DecodeChannel(Cursor* c, AacChannel* ch, int32_t sfi, const AacDecodeMode& mode,
                        int32_t commonWin) {
    ch->info.sampling_frequency_index = sfi;
    ch->info.pred_sfb_max = 0;
    ch->info.ics_info = &ch->ics;
    if (!mode.mp4) {
        return zelsNoiselessDecoder_LC_AAC(&c->p, &c->off, commonWin, &ch->info, ch->scaleFactor,
                                           ch->quantSpec, ch->sfbCb, ch->tnsCoef);
    }
    return zelsNoiselessDecode_AAC(&c->p, &c->off, &ch->holder, ch->scaleFactor, ch->quantSpec,
                                   ch->sfbCb, ch->tnsCoef, &ch->info, ch->ics.window_sequence,
                                   ch->ics.max_sfb, commonWin, 0, mode.audioObjectType);
}

// Returns true on an error, so callers can leave at once; StatusOk leaves out untouched.
bool Fail(AacRawBlock* out, ZelStatus s, const std::string& where) {
    if (s == StatusOk) return false;
    out->status = s;
    out->failure = where;
    return true;
}

// A single channel, LFE or channel pair element after its identifier.
bool DecodeAudioElement(Cursor* c, int id, int32_t sfi, const AacDecodeMode& mode,
                        AacRawBlock* out) {
    const int tag = static_cast<int>(ReadBits(&c->p, &c->off, 4));
    if (id != kAacCpe) {
        // Appended before decoding, so a channel that fails still stands last in the list.
        AacChannel& ch = out->channels.emplace_back();
        ch.elementId = id;
        ch.tag = tag;
        return !Fail(out, DecodeChannel(c, &ch, sfi, mode, 0), "single channel");
    }
    AacChannel& first = out->channels.emplace_back();
    first.elementId = id;
    first.tag = tag;
    const ZelStatus s =
        mode.mp4 ? zelsDecodeChanPairElt_MP4_AAC(&c->p, &c->off, &first.ics, &first.pair,
                                                 &first.holder, 0, mode.audioObjectType)
                 : zelsDecodeChanPairElt_AAC(&c->p, &c->off, &first.ics, &first.pair, 0);
    if (Fail(out, s, "channel pair")) return false;
    first.commonWindow = first.pair.common_window != 0;
    AacChannel& second = out->channels.emplace_back();
    second.elementId = id;
    second.tag = tag;
    second.indexInPair = 1;
    second.commonWindow = first.commonWindow;
    second.pair = first.pair;
    // The pair parser was given only the first channel's ics, so the second needs this copy before
    // it is decoded.
    if (first.commonWindow) second.ics = first.ics;
    const int32_t common = first.commonWindow ? 1 : 0;
    if (Fail(out, DecodeChannel(c, &first, sfi, mode, common), "pair channel 0")) return false;
    return !Fail(out, DecodeChannel(c, &second, sfi, mode, common), "pair channel 1");
}

}  // namespace

// No length is passed: the caller must provide readable memory as far as the parsers may run.
void DecodeAacRawBlock(const uint8_t* block, int32_t sfi, const AacDecodeMode& mode,
                       AacRawBlock* out) {
    Cursor c{const_cast<uint8_t*>(block), 0};
    // Bounds the walk on data that never yields an END element.
    for (int guard = 0; guard < 64; ++guard) {
        const int id = static_cast<int>(ReadBits(&c.p, &c.off, 3));
        // Recorded before decoding, so after a failed element its identifier is the last entry.
        out->elementOrder.push_back(id);
        switch (id) {
            case kAacSce:
            case kAacCpe:
            case kAacLfe:
                if (!DecodeAudioElement(&c, id, sfi, mode, out)) return;
                break;
            case kAacDse: {
                int32_t tag = 0, cnt = 0;
                std::vector<uint8_t> data(510);
                if (Fail(out, zelsDecodeDatStrElt_AAC(&c.p, &c.off, &tag, &cnt, data.data()),
                         "data stream")) {
                    return;
                }
                // The count is known only after the call, so the buffer is allocated first and
                // trimmed here.
                data.resize(static_cast<size_t>(cnt));
                out->dataStreams.push_back(data);
                break;
            }
            case kAacPce: {
                PrgCfgElt pce;
                if (Fail(out, zelsDecodePrgCfgElt_AAC(&c.p, &c.off, &pce), "program config")) {
                    return;
                }
                out->programConfigs.push_back(pce);
                break;
            }
            case kAacFil: {
                int32_t cnt = 0;
                std::vector<uint8_t> data(269);
                if (Fail(out, zelsDecodeFillElt_AAC(&c.p, &c.off, &cnt, data.data()), "fill")) {
                    return;
                }
                data.resize(static_cast<size_t>(cnt));
                out->fills.push_back(data);
                break;
            }
            case kAacEnd:
                // A partly used last byte counts whole: 10 bytes and 3 bits give 11, exactly 10
                // bytes give 10.
                out->consumedBytes = (c.p - block) + (c.off != 0);
                return;
            default:
                Fail(out, StatusBadData, "coupling channel element (not handled here)");
                return;
        }
    }
    Fail(out, StatusBadData, "no ID_END within 64 elements");
}

}  // namespace zeltest
