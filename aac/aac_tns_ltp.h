// tns_data and ltp_data, shared by the channel parsers, the scalable headers and the noiseless
// decoders.
#ifndef ZELAC_AAC_AAC_TNS_LTP_H
#define ZELAC_AAC_AAC_TNS_LTP_H

#include <cstdint>

#include "vlc/bit_reader.h"
#include "zelac.h"

namespace zel {

// The LTP gains in Q14, indexed by the coded 3-bit ltp_coef.
extern const int16_t LtpCoefQ14[8];

// tns_data of one channel into the TnsBlock-shaped arrays (8 entries each, coef 60): one long
// window (at most 3 filters of order 12) or eight short ones (one filter each, order 7).
// StatusAacBadTnsOrder for a long-window order above 12, that order stored, nothing more read.
ZelStatus AacParseTnsData(BitReader& br, int32_t windowSequence, int32_t* n_filt,
                          int32_t* coef_res, int32_t* length, int32_t* order, int32_t* direction,
                          int8_t* coef);

// ltp_data into *ltp (whose ltp_data_present the caller has set); the holder's window_sequence
// chooses the short-window form and its max_sfb bounds the long-window band flags.
void AacParseLtpData(BitReader& br, const MainHeader* holder, LtpBlock* ltp);

// ltp_data_present into *ltp, then ltp_data when it is set.
void AacParseOptionalLtpData(BitReader& br, const MainHeader* holder, LtpBlock* ltp);

}  // namespace zel

#endif  // ZELAC_AAC_AAC_TNS_LTP_H
