// The 13-tap prototypes of the parametric-stereo hybrid analysis (ISO/IEC 14496-3), stored as taps
// 0..6 (the filters are symmetric about tap 6). Source: typed; every value equals, in single
// precision, its copy in the installed libavcodec's and libfaad's data.
#ifndef ZELAC_QMF_PS_HYBRID_PROTOTYPES_H
#define ZELAC_QMF_PS_HYBRID_PROTOTYPES_H

namespace zel {

// Rows by configuration: 0 real 2-band (20-band set), 1 complex 4-band (34-band set), 2 complex
// 8-band (20-band set), 3 complex 8-band (34-band set), 4 complex 12-band (34-band set).
extern const float PsHybridPrototypes[5][7];

// Sub-band count Q of each configuration.
constexpr int kPsHybridBands[5] = {2, 4, 8, 8, 12};

}  // namespace zel

#endif  // ZELAC_QMF_PS_HYBRID_PROTOTYPES_H
