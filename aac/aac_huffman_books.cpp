// The lookup tables of the AAC codebooks, built when the library loads.
#include "aac/aac_huffman_books.h"

#include <cstdlib>
#include <vector>

#include "aac/aac_huffman_codes.h"

namespace zel {
namespace {

class BookStore {
public:
    BookStore() {
        Build(AacScaleFactorCodes, 121, &scaleFactor_, &mem_[0]);
        for (int32_t cb = 1; cb <= 11; ++cb) {
            Build(AacCodebookTable[cb].codes, AacCodebookTable[cb].count, &spectral_[cb],
                  &mem_[cb]);
            BuildValues(AacCodebookTable[cb], &values_[cb]);
            spectral_[cb].values = values_[cb].data();
        }
    }
    const AacHuffmanBook& ScaleFactor() const { return scaleFactor_; }
    const AacHuffmanBook& Spectral(int32_t cb) const { return spectral_[cb]; }

private:
    // Two levels: 9 bits, then the rest of the longest code (19 at most).
    static void Build(const AacHuffmanCode* codes, int32_t n, AacHuffmanBook* book,
                      std::vector<uint8_t>* mem) {
        std::vector<VLCCodeEntry> entries(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            entries[i] = {i, static_cast<int32_t>(codes[i].code), codes[i].length};
        }
        const int32_t levels[2] = {9, 10};
        int32_t size = 0;
        if (VLCDecodeSpecSize(entries.data(), n, levels, 2, nullptr, &size) != StatusOk) {
            std::abort();  // the typed books are checked by tests; a broken one cannot decode
        }
        mem->assign(static_cast<size_t>(size), 0);
        if (VLCDecodeSpecBuild(entries.data(), n, levels, 2, nullptr, mem->data(), 0) !=
            StatusOk) {
            std::abort();
        }
        book->record = VLCRecordAt(mem->data());
        book->maxLen = book->record->maxLen;
    }

    // Index idx of a book is the number whose digits in base lav + 1 (unsigned) or 2 lav + 1
    // (signed, offset by lav) are the values, the first value most significant.
    static void BuildValues(const AacCodebook& book, std::vector<AacCodewordValues>* values) {
        const int32_t base = book.isUnsigned ? book.lav + 1 : 2 * book.lav + 1;
        const int32_t shift = book.isUnsigned ? 0 : book.lav;
        values->assign(static_cast<size_t>(book.count), AacCodewordValues{});
        for (int32_t i = 0; i < book.count; ++i) {
            AacCodewordValues& out = (*values)[static_cast<size_t>(i)];
            int32_t idx = i;
            for (int32_t j = book.dimension - 1; j >= 0; --j) {
                out.v[j] = static_cast<int8_t>(idx % base - shift);
                idx /= base;
                if (book.isUnsigned && out.v[j] != 0) ++out.signBits;
            }
        }
    }

    std::vector<uint8_t> mem_[12];
    std::vector<AacCodewordValues> values_[12];
    AacHuffmanBook scaleFactor_{nullptr, 0, nullptr};
    AacHuffmanBook spectral_[13] = {};
};

const BookStore kBooks;

}  // namespace

const AacHuffmanBook& AacScaleFactorBook() { return kBooks.ScaleFactor(); }
const AacHuffmanBook& AacSpectralBook(int32_t codebook) { return kBooks.Spectral(codebook); }

}  // namespace zel
