// Split factors of the polyphase cosine transforms, built at load time.
#include "mp3/polyphase_dct.h"

#include <cmath>

namespace zel {
namespace {

constexpr double kPi = 3.141592653589793;

template <typename T>
LeeFactorTable<T> BuildLeeFactors() {
    LeeFactorTable<T> t{};
    for (int n = 2; n <= 32; n *= 2)
        for (int k = 0; k < n / 2; ++k)
            t[n / 2 - 1 + k] = static_cast<T>(0.5 / std::cos((2 * k + 1) * kPi / (2 * n)));
    return t;
}

}  // namespace

const LeeFactorTable<double> LeeFactors64f = BuildLeeFactors<double>();
const LeeFactorTable<float> LeeFactors32f = BuildLeeFactors<float>();

}  // namespace zel
