// Correctly rounded references from MPFR for the tables built by closed rules.
#ifndef ZELAC_TESTS_VECTOR_MPFR_REFERENCE_H
#define ZELAC_TESTS_VECTOR_MPFR_REFERENCE_H

#include <mpfr.h>

#include <cmath>
#include <cstdint>

namespace zeltest {

// An MPFR number of 256 bits, enough that every rounding below is decided exactly for these
// tables (none of their values lies within 2^-200 of a rounding boundary unless it is exact).
class Big {
public:
    Big() { mpfr_init2(v_, 256); }
    explicit Big(double d) : Big() { mpfr_set_d(v_, d, MPFR_RNDN); }
    ~Big() { mpfr_clear(v_); }
    Big(const Big&) = delete;
    Big& operator=(const Big&) = delete;
    mpfr_ptr get() { return v_; }

    // base^(num/den) * 2^scale2.
    static void Power(Big& out, double base, long num, long den, long scale2 = 0) {
        Big e, b(base);
        mpfr_set_si(e.get(), num, MPFR_RNDN);
        mpfr_div_si(e.get(), e.get(), den, MPFR_RNDN);
        mpfr_pow(out.get(), b.get(), e.get(), MPFR_RNDN);
        mpfr_mul_2si(out.get(), out.get(), scale2, MPFR_RNDN);
    }
    int64_t Floor() { return IntegerPart(MPFR_RNDD); }
    int64_t Ceil() { return IntegerPart(MPFR_RNDU); }
    int64_t Round() {  // half away from zero, as round()
        Big r;
        mpfr_round(r.get(), v_);
        return mpfr_get_sj(r.get(), MPFR_RNDN);
    }
    // The value rounded to nearest (ties to even) on the single-precision grid, subnormals
    // included (positive values only).
    float ToFloatGrid() {
        const long binade = mpfr_get_exp(v_) - 1;
        const long quantum = binade - 23 > -149 ? binade - 23 : -149;
        Big scaled;
        mpfr_mul_2si(scaled.get(), v_, -quantum, MPFR_RNDN);
        mpfr_rint(scaled.get(), scaled.get(), MPFR_RNDN);
        return std::ldexp(static_cast<float>(mpfr_get_sj(scaled.get(), MPFR_RNDN)), quantum);
    }

private:
    int64_t IntegerPart(mpfr_rnd_t mode) {
        Big r;
        mpfr_rint(r.get(), v_, mode);
        return mpfr_get_sj(r.get(), MPFR_RNDN);
    }
    mpfr_t v_;
};

// round / floor / ceil of scale * base^(num/den) (scale a power of two), in one call.
inline int64_t RoundPower(double base, long num, long den, long scale2) {
    Big b;
    Big::Power(b, base, num, den, scale2);
    return b.Round();
}
inline int64_t FloorPower(double base, long num, long den, long scale2) {
    Big b;
    Big::Power(b, base, num, den, scale2);
    return b.Floor();
}

}  // namespace zeltest

#endif  // ZELAC_TESTS_VECTOR_MPFR_REFERENCE_H
