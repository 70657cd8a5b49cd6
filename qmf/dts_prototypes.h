// The two 512-tap prototypes of the DTS 32-band synthesis bank, in the bank's stored order
// (see dts_prototypes.cpp): filter type 0 non-perfect, type 1 perfect reconstruction.
#ifndef ZELAC_QMF_DTS_PROTOTYPES_H
#define ZELAC_QMF_DTS_PROTOTYPES_H

namespace zel {

extern const float DtsPrototypeNonPerfect[512];
extern const float DtsPrototypePerfect[512];

// Table index of prototype coefficient m.
constexpr int DtsPrototypeIndex(int m) {
    return 32 * (m / 32) + (m % 32 < 16 ? m % 32 : 47 - m % 32);
}

}  // namespace zel

#endif  // ZELAC_QMF_DTS_PROTOTYPES_H
