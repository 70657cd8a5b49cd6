// Decoding one stream with both back ends of the test decoder and with libmpg123, and checking
// ISO/IEC 11172-4 full accuracy: RMS difference below 2^-15/sqrt(12) of full scale, maximum at most
// 2^-14 (the fixed back end's 16-bit output against the reference rounded to 16 bits).
#ifndef ZELAC_TESTS_MP3_DECODER_MP3_ACCURACY_H
#define ZELAC_TESTS_MP3_DECODER_MP3_ACCURACY_H

#include <cstdint>
#include <string>
#include <vector>

namespace zeltest {

// Runs the comparison with gtest expectations and prints the figures under `name`.
void ExpectMp3FullAccuracy(const std::vector<uint8_t>& stream, const std::string& name);

}  // namespace zeltest

#endif  // ZELAC_TESTS_MP3_DECODER_MP3_ACCURACY_H
