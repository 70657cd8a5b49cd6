// A program configuration element for tests: its fields as bits and the record they give.
#ifndef ZELAC_TESTS_AAC_AAC_PCE_FIELDS_H
#define ZELAC_TESTS_AAC_AAC_PCE_FIELDS_H

#include <gtest/gtest.h>

#include <string>

#include "tests/aac/aac_bits.h"
#include "zelac.h"

namespace zeltest {

struct PceSpec {
    int tag = 5, objectType = 1, samplingIndex = 3;
    // The counts must fit their fields: up to 15 for front, side, back and cc, 3 for lfe and 7 for
    // assoc. A larger value would not survive the trip through the bits, and ExpectPce would
    // compare against the wrong number.
    int front = 2, side = 1, back = 1, lfe = 1, assoc = 1, cc = 1;
    bool mixdowns = false;  // all three mixdown options present
    std::string comment = "zel";
};

// Element i of a list gets the flag i & 1 and the tag (i + salt) & 15.
inline void AppendPce(AacFields& f, const PceSpec& s) {
    Append(f, {{uint32_t(s.tag), 4}, {uint32_t(s.objectType), 2}, {uint32_t(s.samplingIndex), 4},
               {uint32_t(s.front), 4}, {uint32_t(s.side), 4}, {uint32_t(s.back), 4},
               {uint32_t(s.lfe), 2}, {uint32_t(s.assoc), 3}, {uint32_t(s.cc), 4}});
    if (s.mixdowns) {
        // The values 9, 10 and 3 and the final surround flag are repeated in ExpectPce, so both
        // places must change together. Without mixdowns only the three presence flags are written,
        // all 0.
        Append(f, {{1, 1}, {9, 4}, {1, 1}, {10, 4}, {1, 1}, {3, 2}, {1, 1}});
    } else {
        Append(f, {{0, 1}, {0, 1}, {0, 1}});
    }
    // The lists have different salts, so a tag stored in the wrong list shows up as a mismatch.
    // Front element 1 gets flag 1 and tag 2, while side element 1 gets tag 3. The mask keeps long
    // lists within 4 bits: 14 + 6 = 20 becomes 4.
    auto list = [&](int count, bool flags, int salt) {
        for (int i = 0; i < count; ++i) {
            if (flags) f.push_back({uint32_t(i & 1), 1});
            f.push_back({uint32_t((i + salt) & 15), 4});
        }
    };
    list(s.front, true, 1);
    list(s.side, true, 2);
    list(s.back, true, 3);
    // The lfe and assoc lists carry tags alone; a flag bit here would shift all the fields behind
    // it.
    list(s.lfe, false, 4);
    list(s.assoc, false, 5);
    list(s.cc, true, 6);
    // The comment starts on a byte boundary, so this entry has kAlign in place of a bit width. The
    // length after it is 8 bits, which limits the comment to 255 characters.
    f.push_back({0, kAlign});
    f.push_back({uint32_t(s.comment.size()), 8});
    for (char c : s.comment) f.push_back({uint8_t(c), 8});
}

inline void ExpectPce(const PrgCfgElt& e, const PceSpec& s) {
    EXPECT_EQ(e.element_instance_tag, s.tag);
    EXPECT_EQ(e.object_type, s.objectType);
    EXPECT_EQ(e.sampling_frequency_index, s.samplingIndex);
    EXPECT_EQ(e.num_front_channel_elements, s.front);
    EXPECT_EQ(e.num_side_channel_elements, s.side);
    EXPECT_EQ(e.num_back_channel_elements, s.back);
    EXPECT_EQ(e.num_lfe_channel_elements, s.lfe);
    EXPECT_EQ(e.num_assoc_data_elements, s.assoc);
    EXPECT_EQ(e.num_valid_cc_elements, s.cc);
    EXPECT_EQ(e.mono_mixdown_present, s.mixdowns);
    // Absent options must read as 0, so a record that was not initialised before the call still
    // has to come out with these fields cleared.
    EXPECT_EQ(e.mono_mixdown_element_number, s.mixdowns ? 9 : 0);
    EXPECT_EQ(e.stereo_mixdown_present, s.mixdowns);
    EXPECT_EQ(e.stereo_mixdown_element_number, s.mixdowns ? 10 : 0);
    EXPECT_EQ(e.matrix_mixdown_idx_present, s.mixdowns);
    EXPECT_EQ(e.matrix_mixdown_idx, s.mixdowns ? 3 : 0);
    EXPECT_EQ(e.pseudo_surround_enable, s.mixdowns ? 1 : 0);
    // Only entries below the count are compared; what the record holds beyond them is left open.
    for (int i = 0; i < s.front; ++i) {
        EXPECT_EQ(e.front_element_is_cpe[i], i & 1);
        EXPECT_EQ(e.front_element_tag_select[i], (i + 1) & 15);
    }
    for (int i = 0; i < s.side; ++i) {
        EXPECT_EQ(e.side_element_is_cpe[i], i & 1);
        EXPECT_EQ(e.side_element_tag_select[i], (i + 2) & 15);
    }
    for (int i = 0; i < s.back; ++i) {
        EXPECT_EQ(e.back_element_is_cpe[i], i & 1);
        EXPECT_EQ(e.back_element_tag_select[i], (i + 3) & 15);
    }
    for (int i = 0; i < s.lfe; ++i) EXPECT_EQ(e.lfe_element_tag_select[i], (i + 4) & 15);
    for (int i = 0; i < s.assoc; ++i) EXPECT_EQ(e.assoc_data_element_tag_select[i], (i + 5) & 15);
    for (int i = 0; i < s.cc; ++i) {
        EXPECT_EQ(e.cc_element_is_ind_sw[i], i & 1);
        EXPECT_EQ(e.valid_cc_element_tag_select[i], (i + 6) & 15);
    }
    EXPECT_EQ(e.comment_field_bytes, int(s.comment.size()));
    // The string is built from an explicit length, so the comment data needs no terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.comment_field_data), s.comment.size()),
              s.comment);
}

}  // namespace zeltest

#endif  // ZELAC_TESTS_AAC_AAC_PCE_FIELDS_H
