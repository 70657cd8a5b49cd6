// Both noiseless decoders on random bytes, all ones and bit-flipped real channel data, at every
// start offset, in buffers that end at an unreadable page exactly the documented read bound after
// the cursor's byte (ASan sees any read beyond).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "aac/aac_read_bounds.h"
#include "tests/common/aac_streams.h"
#include "tests/common/guarded_buffer.h"
#include "zelac.h"

namespace {

using zeltest::GuardedBuffer;

constexpr int64_t kBound = zel::kAacNoiselessMaxBytes;

struct Outputs {
    IcsInfo ics{};
    NoiselessChannelInfo info{};
    MainHeader header{};
    int16_t sf[120];
    int32_t spec[1024];
    uint8_t cb[120];
    int8_t tns[60];
};

// Runs the decoder form on the bytes at offset off; checks the cursor stays within the bound.
void Decode(const std::vector<uint8_t>& bytes, int32_t off, int form, int32_t sfi, std::mt19937& rng) {
    GuardedBuffer buf(bytes, GuardedBuffer::kEndAtGuard);
    Outputs o;
    o.info.sampling_frequency_index = sfi;
    o.info.ics_info = &o.ics;
    uint8_t* p = buf.data();
    int32_t offset = off;
    ZelStatus s;
    switch (form) {
        case 0:  // LC, own ics_info
            s = zelsNoiselessDecoder_LC_AAC(&p, &offset, 0, &o.info, o.sf, o.spec, o.cb, o.tns);
            break;
        case 1: {  // LC, a common window of random (possibly inconsistent) groups
            o.ics.window_sequence = int32_t(rng() % 4);
            o.ics.max_sfb = int32_t(rng() % 64);
            o.ics.num_window_groups = int32_t(rng() % 10);
            for (int32_t& g : o.ics.window_group_length) g = int32_t(rng() % 9);
            s = zelsNoiselessDecoder_LC_AAC(&p, &offset, 1, &o.info, o.sf, o.spec, o.cb, o.tns);
            break;
        }
        case 2:  // MPEG-4, own ics_info, LTP data for object type 4
            s = zelsNoiselessDecode_AAC(&p, &offset, &o.header, o.sf, o.spec, o.cb, o.tns, &o.info,
                                        0, 0, 0, 0, int32_t(rng() % 2 ? 2 : 4));
            break;
        default: {  // MPEG-4 scalable: windows from the arguments and the main header
            o.header.num_window_groups = int32_t(rng() % 10);
            for (int32_t& g : o.header.window_group_length) g = int32_t(rng() % 9);
            s = zelsNoiselessDecode_AAC(&p, &offset, &o.header, o.sf, o.spec, o.cb, o.tns, &o.info,
                                        int32_t(rng() % 4), int32_t(rng() % 52), 0, 1, 2);
            break;
        }
    }
    (void)s;
    EXPECT_GE(offset, 0);
    EXPECT_LE(offset, 7);
    EXPECT_LE((p - buf.data()) + (offset != 0), kBound);
}

TEST(NoiselessRobustness, RandomAndAllOnes) {
    std::mt19937 rng(4104);
    std::vector<uint8_t> bytes(static_cast<size_t>(kBound));
    for (int form = 0; form < 4; ++form) {
        for (int32_t off = 0; off < 8; ++off) {
            std::fill(bytes.begin(), bytes.end(), 0xFF);
            Decode(bytes, off, form, int32_t(rng() % 12), rng);
            for (int trial = 0; trial < 60; ++trial) {
                for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
                Decode(bytes, off, form, int32_t(rng() % 12), rng);
            }
        }
    }
}

// Real single channel elements with a few flipped bits decode deep into the spectral data.
TEST(NoiselessRobustness, BitFlippedRealChannels) {
    zeltest::AacStreamOptions o;
    o.channels = 1;
    o.bitrate = 160000;
    o.seconds = 0.5;
    o.soxEffects = zeltest::TransientSoxEffects(o.seconds);
    zeltest::AacStream s;
    ASSERT_TRUE(zeltest::MakeAacStream(o, &s));
    std::mt19937 rng(41041);
    for (const zeltest::AdtsFrame& f : s.frames) {
        // The channel starts after the 7-byte header and the element's id and tag (7 bits).
        std::vector<uint8_t> bytes(static_cast<size_t>(kBound));
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
        const size_t n = std::min(bytes.size(), f.size - 7);
        std::memcpy(bytes.data(), s.bytes.data() + f.offset + 7, n);
        for (int trial = 0; trial < 6; ++trial) {
            std::vector<uint8_t> flipped = bytes;
            for (int k = 0; k < trial; ++k) {
                const size_t bit = rng() % (n * 8);
                flipped[bit / 8] ^= uint8_t(0x80u >> (bit % 8));
            }
            Decode(flipped, 7, 0, 3, rng);
            Decode(flipped, 7, 2, 3, rng);
        }
    }
}

}  // namespace
