// libmpg123 as the reference Layer III decoder.
#include "tests/mp3_decoder/mp3_reference.h"

#include <mpg123.h>

#include <cstring>

namespace zeltest {
namespace {

// True when libmpg123 was built with the decoder named (null: the default, always there).
bool HasDecoder(const char* name) {
    // Comes before the null return as well, because the callers go on to create a handle right
    // after this check.
    mpg123_init();
    if (name == nullptr) return true;
    for (const char** d = mpg123_decoders(); d != nullptr && *d != nullptr; ++d)
        if (std::strcmp(*d, name) == 0) return true;
    return false;
}

// The caller owns the handle and must delete it; null means that libmpg123 could not create it.
mpg123_handle* NewHandle(bool floatOutput, const char* decoder) {
    int err = MPG123_OK;
    mpg123_handle* mh = mpg123_new(decoder, &err);
    if (mh == nullptr) return nullptr;
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Gapless trimming would drop samples at the ends of the stream, and the sample counts would
    // no longer match the test decoder's.
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    if (floatOutput) mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT, 0.0);
    // Clears the accepted formats, so that the one encoding added below is all libmpg123 can
    // choose, at the stream's own rate and channel count.
    mpg123_format_none(mh);
    for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
        mpg123_format(mh, rate, MPG123_MONO | MPG123_STEREO,
                      floatOutput ? MPG123_ENC_FLOAT_32 : MPG123_ENC_SIGNED_16);
    return mh;
}

}  // namespace

bool DecodeWithMpg123(const std::vector<uint8_t>& stream, Mpg123Pcm* out) {
    mpg123_handle* mh = NewHandle(true, HasDecoder("generic") ? "generic" : nullptr);
    if (mh == nullptr) return false;
    out->decoder = mpg123_current_decoder(mh);
    bool ok = mpg123_open_feed(mh) == MPG123_OK &&
              mpg123_feed(mh, stream.data(), stream.size()) == MPG123_OK;
    std::vector<unsigned char> buf(1 << 16);
    while (ok) {
        size_t done = 0;
        const int r = mpg123_read(mh, buf.data(), buf.size(), &done);
        // The count in done is in bytes: a full buffer of 65536 bytes holds 16384 floats.
        const float* f = reinterpret_cast<const float*>(buf.data());
        out->pcm.insert(out->pcm.end(), f, f + done / sizeof(float));
        if (r == MPG123_NEW_FORMAT) {
            int channels = 0, encoding = 0;
            mpg123_getformat(mh, &out->rate, &channels, &encoding);
            out->channels = channels;
        } else if (r != MPG123_OK) {
            // The whole stream was fed at once, so a request for more input marks its end and
            // counts as success.
            ok = r == MPG123_NEED_MORE || r == MPG123_DONE;
            break;
        }
    }
    mpg123_delete(mh);
    return ok;
}

Mpg123Session::Mpg123Session(bool floatOutput, const char* decoderName) {
    // Leaves handle null and decoder empty; DecodeAll then returns 0.
    if (!HasDecoder(decoderName)) return;
    mpg123_handle* mh = NewHandle(floatOutput, decoderName);
    if (mh == nullptr) return;
    handle = mh;
    decoder = mpg123_current_decoder(mh);
}

Mpg123Session::~Mpg123Session() {
    if (handle != nullptr) mpg123_delete(static_cast<mpg123_handle*>(handle));
}

// The caller sizes buf beforehand, since its size limits each read. Every read starts again at the
// front, so earlier output is overwritten and only the byte total covers the whole stream.
size_t Mpg123Session::DecodeAll(const std::vector<uint8_t>& stream,
                                std::vector<unsigned char>* buf) {
    auto* mh = static_cast<mpg123_handle*>(handle);
    size_t total = 0;
    if (mh == nullptr) return 0;
    if (mpg123_open_feed(mh) != MPG123_OK ||
        mpg123_feed(mh, stream.data(), stream.size()) != MPG123_OK)
        return 0;
    for (;;) {
        size_t done = 0;
        const int r = mpg123_read(mh, buf->data(), buf->size(), &done);
        total += done;
        if (r != MPG123_OK && r != MPG123_NEW_FORMAT) break;
    }
    // Closes the stream but keeps the handle, so the next call can open a new feed on it.
    mpg123_close(mh);
    return total;
}

}  // namespace zeltest
