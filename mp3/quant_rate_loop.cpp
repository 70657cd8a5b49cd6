// The global step search of one granule and channel: quantise, split into big-values, count1 and
// zero regions, choose the tables, count the bits and measure the noise; lower the step in halving
// strides while bits are left and a band is too noisy, then raise it by one until the bits fit.
#include <algorithm>

#include "mp3/huffman_encode.h"
#include "mp3/quantize.h"

namespace zel {
namespace {

constexpr int32_t kLines = kQuantLines_MP3;

class StepSearch {
public:
    StepSearch(const int32_t* mag, int32_t* q, GranuleSideInfo_MP3* g, GranuleQuantWork_MP3* w,
               const int8_t* sf, const int32_t* limit, const int16_t* table, int32_t* scratch)
        : mag_(mag), q_(q), g_(g), w_(w), sf_(sf), limit_(limit), table_(table), scratch_(scratch),
          short_(g->block_type == 2) {}

    // Quantises every band at the current step; returns the largest value.
    int32_t Quantise() const {
        const int32_t bands = short_ ? 39 : 22;
        for (int32_t k = 0; k < bands; ++k) {
            int32_t first, width;
            if (short_) {
                const int32_t b = k / 3;
                width = table_[b + 1] - table_[b];
                first = 3 * table_[b] + (k % 3) * width;
            } else {
                first = table_[k], width = table_[k + 1] - table_[k];
            }
            QuantizeRunMP3(mag_ + first, q_ + first, width, QuantBandStepMP3(*g_, sf_, w_->step, k));
        }
        return *std::max_element(q_, q_ + kLines);
    }

    // Values no table can code (a step held at its top with very large scale factors) are kept at
    // the largest codable one.
    void ClipToCodable() const {
        for (int32_t i = 0; i < kLines; ++i) q_[i] = std::min(q_[i], kQuantMaxValue_MP3);
    }

    // Partition, regions and tables of the values as they stand, into the side information; the
    // Huffman bits.
    int32_t Count() const {
        const int32_t bigLines = Partition();
        SetRegions(bigLines);
        return TablesAndBits(bigLines);
    }

    int32_t Noise() const {
        return QuantSfbDistortionMP3(mag_, q_, g_, sf_, w_->step, w_->bandNoise, w_->bandAllowed,
                                     limit_, table_, scratch_);
    }

    // Drops the highest nonzero values until the bits fit the target (or nothing is left).
    int32_t TrimTo(int32_t bits, int32_t target) const {
        int32_t top = kLines;
        while (bits > target) {
            while (top > 0 && q_[top - 1] == 0) --top;
            if (top == 0) break;
            q_[top - 1] = 0;
            bits = Count();
        }
        return bits;
    }

private:
    // Zero pairs from the top, then quadruples of values at most 1; big_values and count1Lines.
    // Returns the lines of the big-values regions.
    int32_t Partition() const {
        int32_t rzero = kLines;
        while (rzero >= 2 && q_[rzero - 2] == 0 && q_[rzero - 1] == 0) rzero -= 2;
        int32_t quads = 0;
        if (rzero > 3) {
            for (int32_t j = rzero; quads < rzero / 4; j -= 4, ++quads)
                if (q_[j - 4] > 1 || q_[j - 3] > 1 || q_[j - 2] > 1 || q_[j - 1] > 1) break;
        }
        const int32_t bigLines = rzero - 4 * quads;
        g_->big_values = bigLines / 2;
        w_->count1Lines = 4 * quads;
        return bigLines;
    }

    void SetRegions(int32_t bigLines) const {
        int32_t r0 = 0, r1 = 0;
        // A short block (also one whose switching flag is clear) takes the switched layout, which
        // reads no long boundaries.
        const bool switched = g_->window_switching_flag != 0 || short_;
        if (bigLines > 0 && !switched) {
            const int16_t* l = table_;
            int32_t i = 0;
            while (i < 22 && l[i] < bigLines) ++i;
            r0 = RegionSplitTable_MP3[i][0], r1 = RegionSplitTable_MP3[i][1];
            while (r0 > 0 && l[r0 + 1] > bigLines) --r0;
            while (r1 > 0 && l[r0 + r1 + 2] > bigLines) --r1;
        } else if (bigLines > 0) {
            r0 = g_->block_type == 2 ? 8 : 7, r1 = g_->block_type == 2 ? 12 : 13;
        }
        g_->region0_count = r0, g_->region1_count = r1;
        int32_t end0 = 36, end1 = bigLines;
        if (g_->block_type == 0 && !switched) end0 = table_[r0 + 1], end1 = table_[r0 + r1 + 2];
        end0 = std::min(end0, bigLines), end1 = std::min(end1, bigLines);
        w_->regionLines[0] = end0;
        w_->regionLines[1] = end1 - end0;
        w_->regionLines[2] = bigLines - end1;
    }

    int32_t TablesAndBits(int32_t bigLines) const {
        int32_t bits = 0, start = 0;
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t len = w_->regionLines[k];
            // An empty region at the end of the lines has no start value: table 0.
            const int32_t t = start < kLines ? QuantCountBitsMP3(q_ + start, len) : 0;
            g_->table_select[k] = t;
            if (t != 0 && len >= 1) bits += QuantRegionBitsMP3(q_ + start, len, t);
            start += len;
        }
        const int32_t count1 = w_->count1Lines;
        if (count1 == 0) {
            g_->count1table_select = 1;
            return bits;
        }
        const int64_t a = CountCount1MP3(q_ + bigLines, count1, 0);
        const int64_t b = CountCount1MP3(q_ + bigLines, count1, 1);
        g_->count1table_select = a < b ? 0 : 1;
        return bits + static_cast<int32_t>(std::min(a, b));
    }

    const int32_t* mag_;
    int32_t* q_;
    GranuleSideInfo_MP3* g_;
    GranuleQuantWork_MP3* w_;
    const int8_t* sf_;
    const int32_t* limit_;
    const int16_t* table_;
    int32_t* scratch_;
    bool short_;
};

}  // namespace

int32_t QuantRateLoopMP3(const int32_t* pMag, int32_t* pQuant, GranuleSideInfo_MP3* pSideInfo,
                         GranuleQuantWork_MP3* pWork, const int8_t* pScaleFactor,
                         const int32_t* pLimit, const int16_t* pBandTable, int32_t* pScratch) {
    const StepSearch s(pMag, pQuant, pSideInfo, pWork, pScaleFactor, pLimit, pBandTable, pScratch);
    int32_t& step = pWork->step;
    const int32_t target = pWork->targetBits;
    bool inRange = step >= kQuantStepMin_MP3 && step <= kQuantStepMax_MP3;
    step = std::clamp(step, kQuantStepMin_MP3, kQuantStepMax_MP3);

    int32_t delta = 8, dir = 0, same = 0, bits = 0;
    bool first = true, counted = false;
    for (;;) {
        // Evaluate the step as it stands (after a raise its values and bits are already there).
        if (!counted) {
            while (s.Quantise() > kQuantMaxValue_MP3) {
                if (step == kQuantStepMax_MP3) {
                    s.ClipToCodable();
                    break;
                }
                ++step;
                inRange = false;
            }
            bits = s.Count();
        }
        counted = false;
        const int32_t noise = s.Noise();
        const int32_t lastBits = bits;
        if (bits == target) break;
        if (first) dir = bits > target ? 1 : 0, first = false;
        if (bits < target) {
            if ((bits >= pWork->minBits && noise == 0) || !inRange || dir == 1) break;
            if (step <= kQuantStepMin_MP3) break;
            step = std::max(step - delta, kQuantStepMin_MP3);
            if (delta > 1) delta /= 2;
            dir = 0;
            continue;
        }
        // Raise by one; at the top step the bits are made to fit below.
        if (step == kQuantStepMax_MP3) break;
        ++step;
        if (s.Quantise() > kQuantMaxValue_MP3) continue;
        bits = s.Count();
        if (bits <= target && dir == 0) break;
        same = bits == lastBits ? same + 1 : 0;
        if (same > 8) break;
        dir = 1;
        counted = true;
    }
    bits = s.TrimTo(bits, target);
    pWork->huffmanBits = bits;
    return bits;
}

}  // namespace zel
