// Vector-quantisation codebooks and searches.
//
// GetSize must follow the size rule over the whole int32 range; Init into exactly its bytes at a
// fuzzed byte offset must build what InitAlloc builds. The searches and the reconstruction run
// on codebooks in exact-size caller memory with exact-size arrays, on data that mixes NaN,
// infinities, FLT_MAX and denormals, with division lengths, candidate counts and indices beyond
// the limits a caller keeps. Their results must be well formed; on tame data the selections
// must be optimal within rounding (double-precision distances), and the reconstruction must
// equal a float reference bit for bit.
// fuzz-runs: 200000
#include <cfloat>
#include <cmath>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "vlc/vq_codebook.h"

using namespace zelfuzz;

namespace {

// Tame data draws uniformly from [-100, 100]. Otherwise one of twelve cases is drawn: 0 to 7 give
// special values, and 8 to 11 fall through to the default, so about a third of the wild elements
// are still ordinary numbers.
float Element(FuzzedDataProvider& in, bool tame) {
    if (tame) return in.ConsumeFloatingPointInRange<float>(-100.0f, 100.0f);
    switch (in.ConsumeIntegralInRange<int>(0, 11)) {
        case 0: return NAN;
        case 1: return INFINITY;
        case 2: return -INFINITY;
        case 3: return FLT_MAX;
        case 4: return -FLT_MAX;
        case 5: return FLT_MIN / 8;  // denormal
        case 6: return -0.0f;
        case 7: {
            // Any 32 bits are taken as a float, which reaches NaN payloads and exponents the fixed
            // cases leave out. The copy through memcpy avoids an aliasing violation.
            const uint32_t bits = in.ConsumeIntegral<uint32_t>();
            float f;
            std::memcpy(&f, &bits, 4);
            return f;
        }
        default: return in.ConsumeFloatingPointInRange<float>(-100.0f, 100.0f);
    }
}

// The fuzzer's own copy of a codebook beside the library's. rows holds height rows of length
// floats, one after another, and is the reference for every later check. book points to the start
// of the memory mem owns, so that memory is released by deleting mem, after the codebook itself
// has been freed.
struct Book {
    int32_t length = 1, height = 1;
    std::vector<float> rows;
    ExactBuffer* mem = nullptr;
    VQCodeBook* book = nullptr;
};

// Bitwise equality, except that any two NaNs match whatever their payload. Unlike ==, it tells -0
// from +0.
bool SameFloat(float a, float b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, 4) == 0;
}

// GetSize over any length and height, against the size rule in 128 bits.
void CheckGetSize(int32_t length, int32_t height) {
    // 64 bits would not do: with both dimensions near 2^31 the product is about 7.4e19, above the
    // int64 limit of 9.2e18. For length 1 and height 1 the rule gives 352 + 1744 = 2096. The signs
    // are tested separately because two negative dimensions can give a positive product.
    const __int128 want = (__int128{16} * length + 336) * height + 1744;
    const bool ok = length >= 1 && height >= 1 && want <= INT32_MAX;
    // The sentinel -5 shows that a refused call leaves the output size alone.
    int32_t size = -5;
    FUZZ_CHECK(zelsVQCodeBookGetSize_32f(length, height, &size) == (ok ? StatusOk : StatusBadSize));
    FUZZ_CHECK(size == (ok ? static_cast<int32_t>(want) : -5));
    if (!ok) {  // refused before any allocation or write
        VQCodeBook* book = nullptr;
        // One float is enough for any refused dimensions, since the call has to return before it
        // reads a row.
        const float row[1] = {0};
        FUZZ_CHECK(zelsVQCodeBookInitAlloc_32f(row, &book, length, height) == StatusBadSize &&
                   !book);
        uint8_t mem[64];
        std::memset(mem, kCanary, sizeof mem);
        FUZZ_CHECK(zelsVQCodeBookInit_32f(row, &book, length, height,
                                          reinterpret_cast<VQCodeBook*>(mem)) == StatusBadSize &&
                   !book);
        for (uint8_t b : mem) FUZZ_CHECK(b == kCanary);
    }
}

int32_t WildDimension(FuzzedDataProvider& in) { return in.ConsumeIntegral<int32_t>(); }

// Builds a codebook with Init at a fuzzed byte offset and compares it with InitAlloc's.
void BuildBook(Book& b, size_t memOffset) {
    // Expects length, height and rows to be set already. It leaves mem and book in b for the
    // caller to release, while the InitAlloc twin lives only inside this function.
    int32_t size = 0;
    FUZZ_CHECK(zelsVQCodeBookGetSize_32f(b.length, b.height, &size) == StatusOk);
    b.mem = new ExactBuffer(static_cast<size_t>(size), memOffset);
    VQCodeBook* mem = b.mem->as<VQCodeBook>();
    FUZZ_CHECK(zelsVQCodeBookInit_32f(b.rows.data(), &b.book, b.length, b.height, mem) == StatusOk);
    FUZZ_CHECK(b.book == mem && b.mem->HeadUntouched());
    VQCodeBook* alloc = nullptr;
    FUZZ_CHECK(zelsVQCodeBookInitAlloc_32f(b.rows.data(), &alloc, b.length, b.height) == StatusOk &&
               alloc);
    const zel::VQCodeBookFields f = zel::LoadFields(mem), g = zel::LoadFields(alloc);
    // Both books must describe the same dimensions and differ in the allocated flag, which is 0
    // for caller memory and 1 for memory the library obtained.
    FUZZ_CHECK(f.height == b.height && f.length == b.length && f.valid == 1 && f.allocated == 0);
    FUZZ_CHECK(g.height == b.height && g.length == b.length && g.valid == 1 && g.allocated == 1);
    const auto* lo = reinterpret_cast<const uint8_t*>(mem);
    const auto* hi = lo + size;
    for (int32_t i = 0; i < b.height; ++i) {
        // Rows must start on a 64-byte boundary of the real address, even when the block itself
        // starts at an odd one. The padding in front of them therefore depends on memOffset, and
        // the rows must still end inside the size GetSize reported.
        const auto* row = reinterpret_cast<const uint8_t*>(f.rows[i]);
        FUZZ_CHECK(row >= lo && row + 4 * b.length <= hi &&
                   (reinterpret_cast<uintptr_t>(row) & 63) == 0);
        // Compared as bytes, so NaN payloads and the sign of zero have to survive the copy.
        FUZZ_CHECK(std::memcmp(f.rows[i], &b.rows[size_t(i) * b.length], 4 * size_t(b.length)) ==
                   0);
        FUZZ_CHECK(std::memcmp(g.rows[i], &b.rows[size_t(i) * b.length], 4 * size_t(b.length)) ==
                   0);
        if (memOffset == 0) {  // same placement: the same layout byte for byte
            FUZZ_CHECK(reinterpret_cast<const uint8_t*>(f.rows[i]) - lo ==
                       reinterpret_cast<const uint8_t*>(g.rows[i]) -
                           reinterpret_cast<const uint8_t*>(alloc));
        }
    }
    // The four work arrays hold one 4-byte entry per row of the codebook, and each must fit wholly
    // inside the block.
    for (const void* p :
         {static_cast<const void*>(f.distances), static_cast<const void*>(f.candDistances),
          static_cast<const void*>(f.candIndices), static_cast<const void*>(f.signFlags)}) {
        FUZZ_CHECK(p >= lo && static_cast<const uint8_t*>(p) + 4 * b.height <= hi);
    }
    FUZZ_CHECK(zelsVQCodeBookFree_32f(alloc) == StatusOk);
}

// One set of arguments shared by all the checks. src and weights hold the divisions back to back,
// total elements in all, and a negative length counts as zero elements. nDiv and nCand may be zero
// or negative, so each check clamps them before sizing an array.
struct Search {
    int32_t nDiv = 0, nCand = 1, nBooks = 2;
    std::vector<int32_t> lengths;
    std::vector<float> src, weights;
    bool tame = false;
    int64_t total = 0;  // elements over all divisions
};

// In double even the square of FLT_MAX, about 1.2e77, stays finite.
double Sq(double v) {
    return v * v;
}

// Σ w (c - s x)^2 over n elements and its rounding scale Σ w (|c| + |x|)^2.
double Dist(const float* c, const float* x, const float* w, int32_t n, double s, double* scale) {
    // s is 1 for the vector as it stands and -1 for its inverse. With c = 3, x = 2 and w = 1, d is
    // 1 for s = 1 and 25 for s = -1, while the scale is 25 for both. The scale ignores
    // cancellation, so it still bounds the float rounding error when d is close to zero.
    double d = 0, m = 0;
    for (int32_t k = 0; k < n; ++k) {
        d += w[k] * Sq(c[k] - s * x[k]);
        m += w[k] * Sq(std::fabs(c[k]) + std::fabs(x[k]));
    }
    if (scale) *scale = m;
    return d;
}

void CheckPreliminary(const Search& s, Book& b, FuzzedDataProvider& in) {
    std::vector<int32_t> polarity(static_cast<size_t>(s.nDiv > 0 ? s.nDiv : 0));
    // Only the value 1 lets the search invert a vector. The checks below expect 2 and -1 to act
    // like 0.
    for (auto& p : polarity) p = in.PickValueInArray({0, 1, 1, 2, -1});
    // The sign tests come before the conversion to size_t, where a negative count would turn into
    // a huge one.
    const size_t slots = s.nDiv > 0 && s.nCand > 0 ? size_t(s.nDiv) * s.nCand : 0;
    ExactBuffer idx(4 * slots), sign(4 * slots);
    ExactBuffer src(4 * size_t(s.total)), w(4 * size_t(s.total)), len(4 * s.lengths.size()),
        pol(4 * polarity.size());
    // The comma operator puts both copies under the one condition, so neither runs when there are
    // no elements.
    if (s.total)
        std::memcpy(src.data(), s.src.data(), 4 * s.total),
            std::memcpy(w.data(), s.weights.data(), 4 * s.total);
    if (!s.lengths.empty()) std::memcpy(len.data(), s.lengths.data(), 4 * s.lengths.size());
    if (!polarity.empty()) std::memcpy(pol.data(), polarity.data(), 4 * polarity.size());
    FUZZ_CHECK(zelsVQPreliminarySelect_32f(src.as<float>(), w.as<float>(), s.nDiv,
                                           len.as<int32_t>(), idx.as<int32_t>(), sign.as<int32_t>(),
                                           s.nCand, pol.as<int32_t>(), b.book) == StatusOk);
    if (slots == 0) return;
    const float* x = s.src.data();
    const float* wt = s.weights.data();
    const int32_t* I = idx.as<int32_t>();
    const int32_t* S = sign.as<int32_t>();
    for (int32_t d = 0; d < s.nDiv; ++d) {
        const int32_t n = s.lengths[d] > 0 ? s.lengths[d] : 0;
        // The distance covers only the elements that both the division and a codebook row have.
        // With n = 10 and rows of 6, six elements count, yet x and wt still move on by 10 at the
        // end of the loop.
        const int32_t m = n < b.length ? n : b.length;
        std::vector<double> best(size_t(b.height));
        double tol = 1e-30;
        for (int32_t j = 0; j < b.height; ++j) {
            double scale;
            const double minus = Dist(&b.rows[size_t(j) * b.length], x, wt, m, 1, &scale);
            const double plus = Dist(&b.rows[size_t(j) * b.length], x, wt, m, -1, nullptr);
            // Where inversion is allowed, a row counts with the nearer of its two signs: c = -5
            // against x = 5 with weight 1 gives 100 as it stands and 0 inverted.
            best[j] = polarity[d] == 1 ? std::min(minus, plus) : minus;
            // The tolerance follows the largest scale of any row, because an error in any row's
            // distance can change the order. A single tame element contributes at most 10 * 200^2
            // = 400000, which allows 4. The 1e-30 start keeps it above zero when all the scales
            // vanish.
            tol = std::max(tol, 1e-5 * scale);
        }
        std::vector<double> sorted = best;
        std::sort(sorted.begin(), sorted.end());
        const int32_t kept = s.nCand < b.height ? s.nCand : b.height;
        std::vector<bool> seen(size_t(b.height));
        for (int32_t k = 0; k < s.nCand; ++k) {
            // Lists are stored division after division with nCand slots each: division 2, slot 1
            // of lists of 4 is entry 9.
            const int32_t j = I[size_t(d) * s.nCand + k];
            const int32_t flag = S[size_t(d) * s.nCand + k];
            FUZZ_CHECK(j >= 0 && j < b.height && (flag == 0 || flag == 1));
            if (polarity[d] != 1) FUZZ_CHECK(flag == 0);
            // When all the rows fit in the list, they must appear in index order with zeros after
            // them, whatever their distances: height 3 with 5 slots gives 0, 1, 2, 0, 0. This
            // holds for wild data too, so it is tested before the tame condition.
            if (b.height <= s.nCand) {
                FUZZ_CHECK(j == (k < b.height ? k : 0));
                continue;
            }
            if (!s.tame) continue;  // NaN and huge distances never enter: the list may repeat
            FUZZ_CHECK(!seen[j]);
            seen[j] = true;
            // Each candidate is held against the kept-th smallest distance, so the order inside
            // the list is left open and near ties may go either way.
            FUZZ_CHECK(best[j] <= sorted[kept - 1] + tol);
            if (polarity[d] == 1) {
                const double minus = Dist(&b.rows[size_t(j) * b.length], x, wt, m, 1, nullptr);
                const double plus = Dist(&b.rows[size_t(j) * b.length], x, wt, m, -1, nullptr);
                // A set flag claims that the inverted vector is at least as near, a clear flag the
                // opposite. Within tol both answers pass.
                FUZZ_CHECK(flag == 1 ? plus <= minus + tol : minus <= plus + tol);
            }
        }
        x += n;
        wt += n;
    }
}

// Candidate lists fuzzed (indices outside the books included), then the pair selection.
void CheckMain(const Search& s, Book* books, FuzzedDataProvider& in) {
    const size_t slots = s.nDiv > 0 && s.nCand > 0 ? size_t(s.nDiv) * s.nCand : 0;
    std::vector<int32_t> cand[2], csign[2];
    for (int b = 0; b < 2; ++b) {
        for (size_t i = 0; i < slots; ++i) {
            // About one index in sixteen comes from -3 to 40, which can lie outside a book of at
            // most 10 rows. The rest are valid.
            cand[b].push_back(in.ConsumeIntegralInRange<int>(0, 15) == 0
                                  ? in.ConsumeIntegralInRange<int32_t>(-3, 40)
                                  : in.ConsumeIntegralInRange<int32_t>(0, books[b].height - 1));
            csign[b].push_back(in.ConsumeIntegralInRange<int32_t>(0, 1));
        }
    }
    const int32_t nd = s.nDiv > 0 ? s.nDiv : 0;
    ExactBuffer oi0(4 * nd), oi1(4 * nd), os0(4 * nd), os1(4 * nd);
    const int32_t* pc[2] = {cand[0].data(), cand[1].data()};
    const int32_t* ps[2] = {csign[0].data(), csign[1].data()};
    int32_t* pi[2] = {oi0.as<int32_t>(), oi1.as<int32_t>()};
    int32_t* po[2] = {os0.as<int32_t>(), os1.as<int32_t>()};
    VQCodeBook* pb[3] = {books[0].book, books[1].book, books[2].book};
    ExactBuffer src(4 * size_t(s.total)), w(4 * size_t(s.total));
    if (s.total)
        std::memcpy(src.data(), s.src.data(), 4 * s.total),
            std::memcpy(w.data(), s.weights.data(), 4 * s.total);
    FUZZ_CHECK(zelsVQMainSelect_32f(src.as<float>(), w.as<float>(), s.lengths.data(), s.nDiv,
                                    s.nCand, pc, ps, pi, po, pb, s.nBooks) == StatusOk);
    // Without slots, or with fewer than two books, the call succeeds and writes nothing.
    if (slots == 0 || s.nBooks < 2) {
        FUZZ_CHECK(oi0.Untouched() && os0.Untouched());
        return;
    }
    const float* x = s.src.data();
    const float* wt = s.weights.data();
    // The pair always comes from books 0 and 1, but their sum is divided by the full book count,
    // so with nBooks = 3 it is scaled by a third.
    const double N = s.nBooks;
    for (int32_t d = 0; d < s.nDiv; ++d) {
        const int32_t n = s.lengths[d] > 0 ? s.lengths[d] : 0;
        const int32_t m = std::min({n, books[0].length, books[1].length});
        // Distance of candidate pair (i, j); false when a candidate lies outside its book.
        auto pairDist = [&](size_t i, size_t j, double* scale, double* dist) -> bool {
            const int32_t a = cand[0][i], c = cand[1][j];
            if (a < 0 || a >= books[0].height || c < 0 || c >= books[1].height) return false;
            const float* c0 = &books[0].rows[size_t(a) * books[0].length];
            const float* c1 = &books[1].rows[size_t(c) * books[1].length];
            // Flag 0 becomes the factor 1 and flag 1 the factor -1. With x = 3, c0 = 2, c1 = 4 and
            // N = 2, two clear flags give a distance of 0, and setting only the first gives (3 -
            // 1)^2 = 4 at unit weight.
            const double s0 = 1 - 2 * csign[0][i], s1 = 1 - 2 * csign[1][j];
            double dd = 0, sc = 0;
            for (int32_t k = 0; k < m; ++k) {
                dd += wt[k] * Sq(x[k] - (s1 * c1[k] + s0 * c0[k]) / N);
                sc += wt[k] * Sq(std::fabs(x[k]) + (std::fabs(c0[k]) + std::fabs(c1[k])) / N);
            }
            *scale = sc;
            *dist = dd;
            return true;
        };
        const size_t base = size_t(d) * s.nCand;
        double best = 0, tol = 1e-30, chosen = 0;
        bool any = false, found = false;
        for (size_t i = base; i < base + s.nCand; ++i) {
            for (size_t j = base; j < base + s.nCand; ++j) {
                double sc = 0, dd = 0;
                if (!pairDist(i, j, &sc, &dd)) continue;
                tol = std::max(tol, 1e-5 * sc);
                if (!any || dd < best) best = dd;
                any = true;
                // The output names an index and a sign per book, not a slot, so the chosen pair is
                // found by comparing all four values. Duplicate candidates match more than once,
                // with the same distance.
                if (cand[0][i] == pi[0][d] && csign[0][i] == po[0][d] && cand[1][j] == pi[1][d] &&
                    csign[1][j] == po[1][d]) {
                    chosen = !found || dd < chosen ? dd : chosen;
                    found = true;
                }
            }
        }
        if (!any) {  // no pair inside the books: the first pair is stored
            FUZZ_CHECK(pi[0][d] == cand[0][base] && pi[1][d] == cand[1][base]);
        } else if (s.tame) {
            // On tame data the stored values must form one of the offered pairs and be as near as
            // the best one within rounding. Wild data carries no such demand, since NaN distances
            // have no order.
            FUZZ_CHECK(found && chosen <= best + tol);
        }
        x += n;
        wt += n;
    }
}

// This search gets no candidate lists from the caller. Its choices are checked for range and sign
// rules only, not for optimality, even on tame data.
void CheckIndexSelect(const Search& s, Book* books, FuzzedDataProvider& in) {
    const int32_t nd = s.nDiv > 0 ? s.nDiv : 0;
    // The book count is clamped to 1 to 3 because pb has three entries. A count of 1 remains as
    // the case in which nothing is chosen.
    const int32_t nb = s.nBooks < 1 ? 1 : s.nBooks > 3 ? 3 : s.nBooks;
    std::vector<int32_t> polarity[3];
    for (auto& p : polarity) {
        p.resize(size_t(nd));
        for (auto& v : p) v = in.PickValueInArray({0, 1, 1, 2});
    }
    ExactBuffer oi[3] = {ExactBuffer(4 * nd), ExactBuffer(4 * nd), ExactBuffer(4 * nd)};
    ExactBuffer os[3] = {ExactBuffer(4 * nd), ExactBuffer(4 * nd), ExactBuffer(4 * nd)};
    const int32_t* pp[3] = {polarity[0].data(), polarity[1].data(), polarity[2].data()};
    int32_t* pi[3] = {oi[0].as<int32_t>(), oi[1].as<int32_t>(), oi[2].as<int32_t>()};
    int32_t* po[3] = {os[0].as<int32_t>(), os[1].as<int32_t>(), os[2].as<int32_t>()};
    VQCodeBook* pb[3] = {books[0].book, books[1].book, books[2].book};
    ExactBuffer src(4 * size_t(s.total)), w(4 * size_t(s.total));
    if (s.total)
        std::memcpy(src.data(), s.src.data(), 4 * s.total),
            std::memcpy(w.data(), s.weights.data(), 4 * s.total);
    FUZZ_CHECK(zelsVQIndexSelect_32f(src.as<float>(), w.as<float>(), s.nDiv, s.lengths.data(),
                                     s.nCand, pp, pi, po, pb, nb) == StatusOk);
    FUZZ_CHECK(oi[2].Untouched() && os[2].Untouched());  // only books 0 and 1 get choices
    if (nd == 0 || s.nCand < 1 || nb < 2) {
        FUZZ_CHECK(oi[0].Untouched() && os[0].Untouched());
        return;
    }
    for (int b = 0; b < 2; ++b) {
        for (int32_t d = 0; d < nd; ++d) {
            FUZZ_CHECK(pi[b][d] >= 0 && pi[b][d] < books[b].height);
            FUZZ_CHECK(po[b][d] == 0 || po[b][d] == 1);
            if (polarity[b][d] != 1) FUZZ_CHECK(po[b][d] == 0);
        }
    }
}

// Reconstruction against the same float operations in plain code.
void CheckReconstruction(const Search& s, Book* books, FuzzedDataProvider& in) {
    const int32_t nd = s.nDiv > 0 ? s.nDiv : 0;
    // Unlike in the index search, zero books stay possible here, and the output must then be left
    // untouched.
    const int32_t nb = s.nBooks < 0 ? 0 : s.nBooks > 3 ? 3 : s.nBooks;
    std::vector<int32_t> idx[3], sg[3];
    for (int b = 0; b < 3; ++b) {
        for (int32_t d = 0; d < nd; ++d) {
            idx[b].push_back(in.ConsumeIntegralInRange<int>(0, 15) == 0
                                 ? in.ConsumeIntegralInRange<int32_t>(-2, 40)
                                 : in.ConsumeIntegralInRange<int32_t>(0, books[b].height - 1));
            // Here the sign is a multiplier, not a flag, so 0 silences a book and 2 doubles it.
            // INT32_MIN converts to float exactly, as -2^31.
            sg[b].push_back(in.PickValueInArray({1, -1, 1, -1, 0, 2, INT32_MIN}));
        }
    }
    const int32_t* pi[3] = {idx[0].data(), idx[1].data(), idx[2].data()};
    const int32_t* ps[3] = {sg[0].data(), sg[1].data(), sg[2].data()};
    VQCodeBook* pb[3] = {books[0].book, books[1].book, books[2].book};
    ExactBuffer dst(4 * size_t(s.total));
    FUZZ_CHECK(zelsVQReconstruction_32f(pi, ps, s.lengths.data(), s.nDiv, nb, dst.as<float>(),
                                        pb) == StatusOk);
    if (nb < 1) {
        FUZZ_CHECK(dst.Untouched());
        return;
    }
    // The sum is multiplied by a rounded reciprocal. Dividing by 3 instead could differ in the
    // last bit and fail the exact comparison.
    const float scale = 1.0f / static_cast<float>(nb);
    const float* out = dst.as<float>();
    for (int32_t d = 0; d < nd; ++d) {
        const int32_t n = s.lengths[d] > 0 ? s.lengths[d] : 0;
        std::vector<float> ref(size_t(n), 0.0f);
        for (int b = 0; b < nb; ++b) {
            const int32_t j = idx[b][d];
            const bool in = j >= 0 && j < books[b].height;
            // An index outside the book contributes nothing, and elements past the end of a row
            // keep what the other books gave them, or zero.
            const int32_t count = in ? std::min(n, books[b].length) : 0;
            const float sign = static_cast<float>(sg[b][d]);
            for (int32_t k = 0; k < count; ++k) {
                const float v = sign * books[b].rows[size_t(j) * books[b].length + k];
                // Book 0 is stored rather than added to the initial zero, because 0 + -0 is +0 and
                // would lose the sign of a negative zero.
                ref[k] = b == 0 ? v : ref[k] + v;
            }
        }
        for (int32_t k = 0; k < n; ++k) FUZZ_CHECK(SameFloat(out[k], ref[k] * scale));
        out += n;
    }
}

}  // namespace

// Each run draws its arguments, builds three codebooks, passes them through all four checks under
// a single code variant and frees them. Nothing is carried over to the next run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const VariantScope variant(PickVariant(in, {"zelsVQCodeBookGetSize_32f", "zelsVQCodeBookInit_32f",
        "zelsVQCodeBookInitAlloc_32f", "zelsVQCodeBookFree_32f", "zelsVQPreliminarySelect_32f",
        "zelsVQMainSelect_32f", "zelsVQIndexSelect_32f", "zelsVQReconstruction_32f"}).variant);
    CheckGetSize(WildDimension(in), WildDimension(in));
    // Full-range dimensions are mostly refused, so this narrower range also reaches accepted sizes
    // and the limit itself: at length 70000, height 1916 still fits in int32 and 1917 does not.
    CheckGetSize(in.ConsumeIntegralInRange<int32_t>(-2, 70000),
                 in.ConsumeIntegralInRange<int32_t>(-2, 70000));

    Search s;
    s.tame = in.ConsumeBool();
    Book books[3];
    for (auto& b : books) {
        b.length = in.ConsumeIntegralInRange<int32_t>(1, 12);
        b.height = in.ConsumeIntegralInRange<int32_t>(1, 10);
        b.rows.resize(size_t(b.length) * b.height);
        for (auto& v : b.rows) v = Element(in, s.tame);
        BuildBook(b, in.ConsumeIntegralInRange<size_t>(0, 63));
    }
    s.nDiv = SmallOrWild(in, 0, 4);
    // Only the upper side is limited, to keep the arrays small. Negative counts pass through to
    // the calls.
    if (s.nDiv > 6) s.nDiv = 6;
    s.nCand = SmallOrWild(in, 1, 12);
    if (s.nCand > 16) s.nCand = 16;
    s.nBooks =
        in.ConsumeIntegralInRange<int>(0, 7) == 0 ? in.ConsumeIntegralInRange<int32_t>(-1, 3) : 2;
    for (int32_t d = 0; d < s.nDiv; ++d) {
        const int32_t n = in.ConsumeIntegralInRange<int>(0, 15) == 0
                              ? in.ConsumeIntegralInRange<int32_t>(-3, 16)
                              : in.ConsumeIntegralInRange<int32_t>(0, 12);
        s.lengths.push_back(n);
        s.total += n > 0 ? n : 0;
    }
    if (s.lengths.empty()) s.lengths.push_back(0);  // never a null length array
    for (int64_t k = 0; k < s.total; ++k) {
        s.src.push_back(Element(in, s.tame));
        // Tame weights are never negative. Otherwise terms of the rounding scale could cancel and
        // the tolerance would no longer bound the error.
        s.weights.push_back(s.tame ? in.ConsumeFloatingPointInRange<float>(0.0f, 10.0f)
                                   : Element(in, false));
    }
    CheckPreliminary(s, books[in.ConsumeIntegralInRange<int>(0, 2)], in);
    CheckMain(s, books, in);
    CheckIndexSelect(s, books, in);
    CheckReconstruction(s, books, in);
    for (auto& b : books) {
        // Freeing a codebook in caller memory only marks it invalid, so its fields can still be
        // read here. The memory goes afterwards, with mem.
        FUZZ_CHECK(zelsVQCodeBookFree_32f(b.book) == StatusOk &&
                   zel::LoadFields(b.book).valid == 0);
        delete b.mem;
    }
    return 0;
}
