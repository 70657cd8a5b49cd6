// The test decoder against libmpg123 on every fixture stream, both back ends, to full accuracy.
#include <gtest/gtest.h>

#include "tests/mp3/mp3_stream_cases.h"
#include "tests/mp3_decoder/mp3_accuracy.h"

namespace {

class Mp3DecoderAccuracy : public testing::TestWithParam<zeltest::Mp3Encoding> {};

TEST_P(Mp3DecoderAccuracy, MeetsFullAccuracyAgainstLibmpg123) {
    zeltest::ExpectMp3FullAccuracy(zeltest::MakeMp3Stream(GetParam()),
                                   zeltest::Mp3EncodingName(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Lame, Mp3DecoderAccuracy, testing::ValuesIn(zeltest::Mp3SyntaxEncodings()),
                         zeltest::Mp3EncodingParamName);

}  // namespace
