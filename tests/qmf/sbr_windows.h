// The prototype windows the SBR bank tests pass: all 640 taps (64-band synthesis) or the 320
// even taps c(2i) (the 32-band banks).
#ifndef ZELAC_TESTS_QMF_SBR_WINDOWS_H
#define ZELAC_TESTS_QMF_SBR_WINDOWS_H

#include <vector>

#include "qmf/sbr_prototype.h"

namespace sbrtest {

inline std::vector<float> FullPrototype() {
    return std::vector<float>(zel::SbrQmfPrototype, zel::SbrQmfPrototype + 640);
}

inline std::vector<float> EvenPrototype() {
    std::vector<float> w(320);
    for (int i = 0; i < 320; ++i) w[i] = zel::SbrQmfPrototype[2 * i];
    return w;
}

}  // namespace sbrtest

#endif  // ZELAC_TESTS_QMF_SBR_WINDOWS_H
