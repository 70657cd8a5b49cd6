// ics_info: window sequence and shape, band count, window grouping and the prediction fields.
#include "aac/aac_ics_info.h"

#include "aac/aac_bit_reader.h"
#include "aac/aac_tns_ltp.h"

namespace zel {
namespace {

// The fields both forms open with; predictor_data_present starts at 0.
void ReadWindowFields(BitReader& br, IcsInfo* ics) {
    ics->ics_reserved_bit = AacGetField(br, 1);
    ics->window_sequence = AacGetField(br, 2);
    ics->window_shape = AacGetField(br, 1);
    ics->predictor_data_present = 0;
}

void ReadShortWindowFields(BitReader& br, IcsInfo* ics) {
    // Four bits hold at most 15, the largest short band count, so this needs no range check and
    // cannot fail. Whether the sampling rate has that many bands is not tested here.
    ics->max_sfb = AacGetField(br, 4);
    ics->scale_factor_grouping = AacGetField(br, 7);
}

// Long windows: one group of one window.
void SetLongWindowGroup(IcsInfo* ics) {
    ics->num_window_groups = 1;
    ics->window_group_length[0] = 1;
}

// Runs last because it needs the window sequence and, for short windows, the grouping bits. A
// parse that fails returns before this and leaves the earlier groups in place.
void FinishGroups(IcsInfo* ics) {
    if (ics->window_sequence == kAacEightShort) {
        ics->num_window_groups =
            AacDeriveWindowGroups(ics->scale_factor_grouping, ics->window_group_length);
    } else {
        SetLongWindowGroup(ics);
    }
}

// predictor_reset with its group number, then min(max_sfb, predSfbMax) flags; the flags up to
// predSfbMax (at most 41) beyond those read are cleared.
void ReadPredictorReset(BitReader& br, IcsInfo* ics) {
    ics->predictor_reset = AacGetField(br, 1);
    if (ics->predictor_reset) ics->predictor_reset_group_number = AacGetField(br, 5);
}

void ReadPredictionFlags(BitReader& br, IcsInfo* ics, int32_t predSfbMax) {
    // With predSfbMax 40, a max_sfb of 49 reads 40 flags, while a max_sfb of 30 reads 30 and
    // clears the other 10.
    const int32_t n = ics->max_sfb < predSfbMax ? ics->max_sfb : predSfbMax;
    for (int32_t sfb = 0; sfb < n; ++sfb) {
        ics->prediction_used[sfb] = static_cast<uint8_t>(AacGetBits(br, 1));
    }
    for (int32_t sfb = n; sfb < predSfbMax; ++sfb) ics->prediction_used[sfb] = 0;
}

// Long-window max_sfb and predictor_data_present (predictor_reset cleared); false, with nothing
// read after max_sfb, when it is above 51.
bool ReadLongWindowFields(BitReader& br, IcsInfo* ics) {
    ics->max_sfb = AacGetField(br, 6);
    if (ics->max_sfb > kAacMaxSfbLong) return false;
    ics->predictor_data_present = AacGetField(br, 1);
    ics->predictor_reset = 0;
    return true;
}

}  // namespace

int32_t AacDeriveWindowGroups(int32_t grouping, int32_t* groupLength) {
    int32_t g = 0;
    groupLength[0] = 1;
    // Bit 6 was read first and belongs to window 1. Grouping 1100101 gives the lengths 3, 1, 2, 2
    // and returns 4. Each of the seven bits adds one window to the first, so the lengths always
    // add up to 8. Grouping 0 opens eight groups, so groupLength needs eight entries.
    for (int32_t bit = 6; bit >= 0; --bit) {
        if ((grouping >> bit) & 1) {
            ++groupLength[g];
        } else {
            groupLength[++g] = 1;
        }
    }
    return g + 1;
}

ZelStatus AacParseIcsInfo(BitReader& br, IcsInfo* ics, int32_t predSfbMax) {
    ReadWindowFields(br, ics);
    // Short windows carry no prediction fields. predictor_data_present is already 0 then, but
    // predictor_reset keeps its old value.
    if (ics->window_sequence == kAacEightShort) {
        ReadShortWindowFields(br, ics);
    } else {
        if (!ReadLongWindowFields(br, ics)) return StatusAacBadMaxSfb;
        if (ics->predictor_data_present) {
            ReadPredictorReset(br, ics);
            ReadPredictionFlags(br, ics, predSfbMax);
        }
    }
    FinishGroups(ics);
    return StatusOk;
}

ZelStatus AacParseIcsInfoMp4(BitReader& br, MainHeader* holder, IcsInfo* ics, int32_t predSfbMax,
                             int32_t audioObjectType, int32_t commonWindow) {
    ReadWindowFields(br, ics);
    // Both flags are cleared before the first possible return, so LTP data of an earlier call does
    // not appear present after short windows, a failure or object type 1.
    holder->ltp[0].ltp_data_present = 0;
    holder->ltp[1].ltp_data_present = 0;
    if (ics->window_sequence == kAacEightShort) {
        ReadShortWindowFields(br, ics);
    } else {
        if (!ReadLongWindowFields(br, ics)) return StatusAacBadMaxSfb;
        if (ics->predictor_data_present) {
            if (audioObjectType == 1) {
                ReadPredictorReset(br, ics);
                // The limit is tested only where flags are about to be written, so other streams
                // may pass a larger one. By this point the reset fields have been read and stored.
                if (static_cast<uint32_t>(predSfbMax) > kAacMaxPredSfb) {
                    return StatusAacBadPredSfbMax;
                }
                ReadPredictionFlags(br, ics, predSfbMax);
            } else {
                // The LTP parser is handed the holder and not ics, so the values have to be copied
                // before the call. Only this branch updates them in the holder.
                holder->max_sfb = ics->max_sfb;
                holder->window_sequence = ics->window_sequence;
                AacParseOptionalLtpData(br, holder, &holder->ltp[0]);
                // The second channel's data follows the first's in the stream, so the two calls
                // cannot be swapped.
                if (commonWindow != 0) AacParseOptionalLtpData(br, holder, &holder->ltp[1]);
            }
        }
    }
    FinishGroups(ics);
    return StatusOk;
}

}  // namespace zel
