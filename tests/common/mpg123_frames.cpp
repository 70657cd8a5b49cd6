/*
 * Feeds a whole in-memory stream to libmpg123 and collects either its frame headers or its decoded
 * samples. Both paths create their own handle, hand over all bytes at once in feed mode, then pull
 * results until the library reports anything but success or a new format. A failed setup gives an
 * empty result.
 */
#include "tests/common/mpg123_frames.h"

#include <mpg123.h>

namespace zeltest {

std::vector<Mpg123Frame> Mpg123Frames(const std::vector<uint8_t>& stream) {
    std::vector<Mpg123Frame> frames;
    mpg123_init();
    int err = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (mh == nullptr) return frames;
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    if (mpg123_open_feed(mh) == MPG123_OK &&
        mpg123_feed(mh, stream.data(), stream.size()) == MPG123_OK) {
        for (;;) {
            const int r = mpg123_framebyframe_next(mh);
            // A new format announces a first or changed header and its frame still counts; running
            // out of fed data ends the loop.
            if (r != MPG123_OK && r != MPG123_NEW_FORMAT) break;
            mpg123_frameinfo2 fi;
            if (mpg123_info2(mh, &fi) != MPG123_OK) break;
            frames.push_back({fi.version, fi.layer, fi.rate, fi.mode, fi.mode_ext, fi.framesize,
                              fi.flags, fi.emphasis, fi.bitrate});
        }
    }
    mpg123_delete(mh);
    return frames;
}

std::vector<int16_t> Mpg123DecodePcm(const std::vector<uint8_t>& stream, int* channels) {
    std::vector<int16_t> pcm;
    *channels = 0;
    mpg123_init();
    int err = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (mh == nullptr) return pcm;
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Gapless decoding is on by default and would cut announced encoder delay and padding.
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    if (mpg123_open_feed(mh) == MPG123_OK &&
        mpg123_feed(mh, stream.data(), stream.size()) == MPG123_OK) {
        std::vector<unsigned char> buf(1 << 16);
        for (;;) {
            size_t done = 0;
            const int r = mpg123_read(mh, buf.data(), buf.size(), &done);
            if (r == MPG123_NEW_FORMAT) {
                long rate;
                int enc;
                mpg123_getformat(mh, &rate, channels, &enc);
                if (enc != MPG123_ENC_SIGNED_16) break;
            }
            const int16_t* s = reinterpret_cast<const int16_t*>(buf.data());
            // Appended before r is tested, so samples delivered with the final status are kept.
            // done counts bytes: 4608 bytes give 2304 values.
            pcm.insert(pcm.end(), s, s + done / 2);
            if (r != MPG123_OK && r != MPG123_NEW_FORMAT) break;
        }
    }
    mpg123_delete(mh);
    return pcm;
}

}  // namespace zeltest
