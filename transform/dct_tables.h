// Table builders of the DCT records. Values are computed in double precision (one sincos per
// angle where both are needed) and rounded once to float; an angle k phi is (double)k times a
// step phi that is itself a double division. Complex tables are float pairs (re, im).
#ifndef ZELAC_TRANSFORM_DCT_TABLES_H
#define ZELAC_TRANSFORM_DCT_TABLES_H

#include <cstdint>

namespace zel {

// sqrt(2/N) as (float)(sqrt 2 / sqrt N).
float DctOtherScale(int32_t len);
// The gain g of the twiddle tables: sqrt 2/sqrt N forward, sqrt(1/2)/sqrt N inverse.
double DctTwiddleGain(int32_t len, bool forward);

// c[j] = cos(j 2pi/4N), j = 0 .. 4N - 1.
void BuildDctCosineTable(int32_t len, float* dst);

// Power-of-two twiddles, N/2 entries: D[0] = (first, 0), D[k] = g (-cos th_k, sin th_k),
// th_k = k pi/2N.
void BuildDctPow2Twiddles(int32_t len, float first, double gain, float* dst);

// Bluestein twiddles, M entries: D[0] = (first, 0), D[k] = g (cos th_k, sin th_k).
void BuildDctBluesteinTwiddles(int32_t len, int32_t m, float first, double gain, float* dst);

// U[k] = e^(-2 pi i k/P), k < P: sine and cosine for the first eighth (quarter when P is 2 mod
// 4, half when P is odd), the rest by exact symmetry.
void BuildUnitCircleTable(int32_t count, float* dst);

// A[m] = U[m^2 mod 2M] = e^(-i pi m^2/M), m < M, from the unit-circle table of 2M entries.
void BuildDctChirp(int32_t m, const float* unitCircle, float* dst);

// Recombination table C, M entries, phi = 2pi/2M: inverse e^(-i k phi); forward
// (0.5 cos k phi, 0.5 - 0.5 sin k phi) = (e^(-i k phi) + i)/2.
void BuildDctRecombination(int32_t m, bool forward, float* dst);

}  // namespace zel

#endif  // ZELAC_TRANSFORM_DCT_TABLES_H
