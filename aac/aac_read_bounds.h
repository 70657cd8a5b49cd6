// The most bytes one call of each AAC side-information parser can read from its cursor's byte
// on any data, derived from the syntax maxima (every count at the top of its field) with the
// cursor at bit offset 7. The parsers read only bytes holding the bits they consume.
#ifndef ZELAC_AAC_AAC_READ_BOUNDS_H
#define ZELAC_AAC_AAC_READ_BOUNDS_H

#include <cstdint>

namespace zel {

constexpr int64_t AacBytesSpanned(int64_t startBit, int64_t bits) { return (startBit + bits + 7) / 8; }

// program_config_element before its byte alignment: 31 bits of counts, 14 of mixdown fields,
// 15 front, side and back elements of 5 bits, 3 LFE and 7 data elements of 4, 15 coupling of 5.
constexpr int64_t kAacPceHeadBits = 31 + 14 + 3 * 15 * 5 + 3 * 4 + 7 * 4 + 15 * 5;
// The 8-bit comment count and 255 comment bytes after the alignment.
constexpr int64_t kAacPceCommentBits = 8 + 255 * 8;

// Bits from startBit to the end of a longest element.
constexpr int64_t AacPceEndBit(int64_t startBit) {
    return (startBit + kAacPceHeadBits + 7) / 8 * 8 + kAacPceCommentBits;
}

// adif_id, the copyright identifier, three flags, bitrate and the element count; then 16
// elements each after a 20-bit buffer fullness.
constexpr int64_t AacAdifEndBit() {
    int64_t bit = 32 + 1 + 72 + 3 + 23 + 4;
    for (int i = 0; i < 16; ++i) bit = AacPceEndBit(bit + 20);
    return bit;
}

constexpr int64_t kAacAdtsMaxBytes = 9;
constexpr int64_t kAacAdifMaxBytes = AacAdifEndBit() / 8;
constexpr int64_t kAacPceMaxBytes = AacPceEndBit(7) / 8;
// Tag, align flag, count and escape count, the alignment, 510 bytes.
constexpr int64_t kAacDataStreamMaxBytes = AacBytesSpanned(7, 4 + 1 + 8 + 8) + 510;
// Count and escape count, 269 bytes.
constexpr int64_t kAacFillMaxBytes = AacBytesSpanned(7, 4 + 8 + 269 * 8);
// common_window, short-window ics_info (15 bits), ms_mask_present and 8 x 15 mask flags.
constexpr int64_t kAacChanPairMaxBytes = AacBytesSpanned(7, 1 + 15 + 2 + 8 * 15);
// common_window, long-window ics_info with two LTP blocks (11 + 2 x 55 bits), mask of 51 bands.
constexpr int64_t kAacChanPairMp4MaxBytes = AacBytesSpanned(7, 1 + 11 + 2 * 55 + 2 + 51);

// tns_data: eight short windows of one order-7 filter with 4-bit coefficients, or one long
// window of three order-12 filters.
constexpr int64_t kAacTnsShortMaxBits = 8 * (1 + 1 + 4 + 3 + 1 + 1 + 7 * 4);
constexpr int64_t kAacTnsLongMaxBits = 2 + 1 + 3 * (6 + 5 + 1 + 1 + 12 * 4);
// ltp_data in its short-window form: lag, gain, eight windows with presence bit and difference.
constexpr int64_t kAacLtpShortMaxBits = 11 + 3 + 8 * (1 + 1 + 5);

// Short windows: window fields, grouping, mask of 8 x 15 bands, per channel the TNS and LTP
// presence bits with their data.
constexpr int64_t kAacMainHeaderMaxBytes = AacBytesSpanned(
    7, 2 + 1 + 4 + 7 + 2 + 8 * 15 + 2 * (1 + kAacTnsShortMaxBits + 1 + kAacLtpShortMaxBits));
// Short windows: max_sfb, mask of 4 x 15 bands, two channels of TNS, eight diff_control_lr flags
// per channel (exceeds the long-window form: 6 + 2 + 60 + 2 x (1 + 186) + 2 x 51).
constexpr int64_t kAacExtensionHeaderMaxBytes =
    AacBytesSpanned(7, 4 + 2 + 4 * 15 + 2 * (1 + kAacTnsShortMaxBits) + 2 * 8);

// One channel through either noiseless decoder, eight short windows (longer than one long window
// by 1765 bits): global gain, ics_info, sections of 8 groups of at most 15 bands (7 bits each,
// 6 more for escapes), 120 scale factors of 19 bits, the pulse flag, TNS, gain control flag, and
// 1024 values of codebook 11 at 28 bits each (a 12-bit pair code, two signs, two 21-bit
// escapes); then 18 bits of look-ahead of the last codeword peek. The codeword and sign reads
// refill the four bytes from the cursor's byte (31 bits past the cursor at most); such a read
// comes at least 37 bits before the end of the maximum (a pair's 56-bit share less a code of at
// most 19 bits), so it reaches no further than this.
constexpr int64_t kAacNoiselessMaxBits = 8 + 15 + 8 * (15 * 7 + 6) + 120 * 19 + 1 +
                                         (1 + kAacTnsShortMaxBits) + 1 + 1024 * 28 + 18;
constexpr int64_t kAacNoiselessMaxBytes = AacBytesSpanned(7, kAacNoiselessMaxBits);

}  // namespace zel

#endif  // ZELAC_AAC_AAC_READ_BOUNDS_H
