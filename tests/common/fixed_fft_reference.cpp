// The scalar split-radix FFT: the decomposition walked recursively from its definition (not the
// library's stage-order block walk), each butterfly with the helpers of transform/fixed_arith.h.
#include "tests/common/fixed_fft_reference.h"

#include "transform/fixed_arith.h"

namespace zeltest {
namespace {

using zel::Complex32;
using zel::GetComplex32;
using zel::HighOfProductSum;
using zel::PutComplex32;
using zel::WrapAdd32;
using zel::WrapNeg32;
using zel::WrapShl32;
using zel::WrapSub32;

// t times sqrt(1/2), rounded down: floor(0x5A82799A * wrap(2t) / 2^32).
inline int32_t MulSqrtHalf(int32_t t) { return HighOfProductSum(0x5A82799A, WrapShl32(t, 1), 0, 0); }

// The four table entries of twiddle index k (1 <= k < N/8); each serves butterflies j and Q - j.
struct Twiddle {
    int32_t c1, c3, s1, s3;
};

inline Twiddle TwiddleAt(const int32_t* table, int32_t n, int32_t k) {
    const int32_t sub = n / 8 - 1;
    return {table[k - 1], table[sub + k - 1], table[2 * sub + k - 1], table[3 * sub + k - 1]};
}

enum class Rotation { None, EighthTurn, Direct, Mirrored };

// Butterfly on elements i0, i0 + q, i0 + 2q, i0 + 3q of a block of length 4q.
void Butterfly(int32_t* x, int32_t i0, int32_t q, Rotation rot, const Twiddle& w) {
    const Complex32 x0 = GetComplex32(x, i0), x1 = GetComplex32(x, i0 + q);
    const Complex32 x2 = GetComplex32(x, i0 + 2 * q), x3 = GetComplex32(x, i0 + 3 * q);
    const Complex32 d0 = WrapSub32(x0, x2);
    const Complex32 d1 = WrapSub32(x1, x3);
    PutComplex32(x, i0, WrapAdd32(x0, x2));
    PutComplex32(x, i0 + q, WrapAdd32(x1, x3));

    const int32_t ur = WrapAdd32(d0.re, d1.im), ui = WrapSub32(d0.im, d1.re);  // u = d0 - i d1
    const int32_t vr = WrapSub32(d0.re, d1.im), vi = WrapAdd32(d0.im, d1.re);  // v = d0 + i d1
    Complex32 y2, y3;
    switch (rot) {
        case Rotation::None:
            y2 = {ur, ui};
            y3 = {vr, vi};
            break;
        case Rotation::EighthTurn: {
            const int32_t ra = MulSqrtHalf(ur), rb = MulSqrtHalf(ui);
            const int32_t rc = MulSqrtHalf(WrapAdd32(d1.re, d0.im));
            const int32_t rd = MulSqrtHalf(WrapSub32(d1.im, d0.re));
            y2 = {WrapAdd32(ra, rb), WrapSub32(rb, ra)};
            y3 = {WrapAdd32(rc, rd), WrapSub32(rd, rc)};
            break;
        }
        case Rotation::Direct:
        case Rotation::Mirrored: {
            const int32_t a = WrapShl32(ur, 2);
            const int32_t b = WrapShl32(WrapSub32(d1.re, d0.im), 2);
            const int32_t a3 = WrapShl32(WrapAdd32(d1.re, d0.im), 2);
            const int32_t b3 = WrapShl32(vr, 2);
            const int32_t nc1 = WrapNeg32(w.c1), ns1 = WrapNeg32(w.s1);
            const int32_t nc3 = WrapNeg32(w.c3), ns3 = WrapNeg32(w.s3);
            if (rot == Rotation::Direct) {
                y2 = {HighOfProductSum(w.c1, a, ns1, b), HighOfProductSum(ns1, a, nc1, b)};
                y3 = {HighOfProductSum(w.s3, a3, w.c3, b3), HighOfProductSum(w.c3, a3, ns3, b3)};
            } else {
                y2 = {HighOfProductSum(nc1, b, w.s1, a), HighOfProductSum(ns1, b, nc1, a)};
                y3 = {HighOfProductSum(nc3, a3, ns3, b3), HighOfProductSum(ns3, a3, w.c3, b3)};
            }
            break;
        }
    }
    PutComplex32(x, i0 + 2 * q, y2);
    PutComplex32(x, i0 + 3 * q, y3);
}

// The split-radix decomposition from its definition, recursively: a block of len points at b
// takes its len/4 butterflies, then its first half is a block of len/2 points and each of its last
// two quarters a block of len/4 points; two points take the last sum and difference, one point
// nothing. Blocks touch disjoint elements, so this order gives the same result as any stage order.
void SplitRadixBlock(int32_t* x, int32_t n, int32_t b, int32_t len, const int32_t* twiddles) {
    if (len == 1) return;
    if (len == 2) {
        const Complex32 a = GetComplex32(x, b), c = GetComplex32(x, b + 1);
        PutComplex32(x, b, WrapAdd32(a, c));
        PutComplex32(x, b + 1, WrapSub32(a, c));
        return;
    }
    const int32_t q = len / 4, e = len / 8, stride = n / len;
    const Twiddle none{0, 0, 0, 0};
    Butterfly(x, b, q, Rotation::None, none);
    if (q >= 2) Butterfly(x, b + e, q, Rotation::EighthTurn, none);
    for (int32_t j = 1; j < e; ++j) {
        const Twiddle w = TwiddleAt(twiddles, n, j * stride);
        Butterfly(x, b + j, q, Rotation::Direct, w);
        Butterfly(x, b + q - j, q, Rotation::Mirrored, w);
    }
    SplitRadixBlock(x, n, b, len / 2, twiddles);
    SplitRadixBlock(x, n, b + len / 2, q, twiddles);
    SplitRadixBlock(x, n, b + 3 * q, q, twiddles);
}

void BitReverse(int32_t* x, int32_t order, const uint8_t* bitRevTable) {
    const int32_t h = (int32_t{1} << order) / 2;
    const uint8_t* p = bitRevTable;
    for (; *p != 0; p += 2) {
        const int32_t a = p[0], b = p[1];
        zel::ExchangeComplex32(x, a, b);
        zel::ExchangeComplex32(x, a + 1, h + b);
        zel::ExchangeComplex32(x, h + a, b + 1);
        zel::ExchangeComplex32(x, h + a + 1, h + b + 1);
    }
    // The 0 that ended the pairs stands for index 0; the self-reversed indices follow it.
    do {
        zel::ExchangeComplex32(x, *p + 1, h + *p);
        ++p;
    } while (*p != 0);
}

}  // namespace

void ReferenceFixedComplexFft(int32_t* x, int32_t order, const int32_t* twiddles, const uint8_t* bitRevTable) {
    if (order == 0) return;
    const int32_t n = int32_t{1} << order;
    SplitRadixBlock(x, n, 0, n, twiddles);
    BitReverse(x, order, bitRevTable);
}

}  // namespace zeltest
