/*
 * Runs strict Base64 decoding and UTF-8 validation over tables of accepted and refused byte
 * strings. Each Base64 text goes through both the decoder and the separate size calculation, which
 * must agree on whether it is valid and, if so, on its length. The inputs and expected outputs are
 * C strings, so a table entry cannot hold a zero byte.
 */
#include "shell/base64.h"
#include "shell/utf8.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {
struct B64Case {
    const char* in;
    bool ok;
    const char* out;
};
class Base64Strict : public testing::TestWithParam<B64Case> {};
TEST_P(Base64Strict, DecodesOrRejects) {
    const B64Case& c = GetParam();
    std::string out;
    EXPECT_EQ(base64Decode(c.in, out), c.ok) << c.in;
    // A caller may ask for the size without decoding, so this has to refuse exactly the texts that
    // the decoder refuses.
    const auto size = base64DecodedSize(c.in);
    EXPECT_EQ(size.has_value(), c.ok) << c.in;
    // For a refused text only the refusal counts; what is left in `out` is not checked.
    if (c.ok) {
        EXPECT_EQ(out, std::string(c.out));
        EXPECT_EQ(*size, static_cast<std::int64_t>(std::string(c.out).size()));
    }
}
void PrintTo(const B64Case& c, std::ostream* os) {
    *os << '"' << escaped(c.in) << '"';
}
// The expected bytes follow from six bits per character: "BA==" is 000001 000000, whose first
// eight bits are 0x04, and "+/+/" is 62, 63, 62, 63, which regroups to fb ff bf.
INSTANTIATE_TEST_SUITE_P(Texts, Base64Strict,
                         testing::Values(B64Case{"", true, ""}, B64Case{"TWFu", true, "Man"},
                                         B64Case{"TWE=", true, "Ma"}, B64Case{"TQ==", true, "M"},
                                         B64Case{"BA==", true, "\x04"}, B64Case{"+/+/", true, "\xfb\xff\xbf"},
                                         B64Case{"TWFuTWFu", true, "ManMan"},
                                         B64Case{"TWE", false, ""},      // no padding
                                         B64Case{"TQ=", false, ""},      // short padding
                                         B64Case{"T===", false, ""},     // three padding characters
                                         B64Case{"TW=u", false, ""},     // padding inside
                                         B64Case{"TQ==TWFu", false, ""}, // padding before the end
                                         B64Case{"TW u", false, ""},     // white space
                                         B64Case{"TWF-", false, ""},     // URL-safe alphabet
                                         B64Case{"TWF\x80", false, ""},  // not ASCII
                                         B64Case{"====", false, ""}),
                         [](const testing::TestParamInfo<B64Case>& info) {
                             // GoogleTest accepts only letters, digits and underscores in a test
                             // name, and names must be unique, so the raw text with its '=' or '+'
                             // cannot serve as one.
                             return spelledName(info.param.in);
                         });

struct Utf8Case {
    const char* name;
    const char* bytes;
    bool valid;
};
// Shows the name, since several of the byte strings are not printable text.
void PrintTo(const Utf8Case& c, std::ostream* os) {
    *os << c.name;
}
class Utf8Validation : public testing::TestWithParam<Utf8Case> {};
TEST_P(Utf8Validation, Strict) {
    EXPECT_EQ(isValidUtf8(GetParam().bytes), GetParam().valid) << GetParam().bytes;
}
// The refused entries sit at the edges of the encoding: c0 af would be '/' in two bytes instead of
// one, ed a0 80 would be U+D800, and f4 90 80 80 would be 0x110000, one past the last code point.
// The last entry puts the bad byte at index 8, where a check taking eight bytes at a time has to
// go on with the remainder.
INSTANTIATE_TEST_SUITE_P(Bytes, Utf8Validation,
                         testing::Values(Utf8Case{"LongAscii", "plain ascii text longer than eight", true},
                                         Utf8Case{"ThreeByteCharacters", "\xe6\xb7\xb1\xe5\xba\xa6", true},
                                         Utf8Case{"FourByteCharacter", "\xf0\x9f\x98\x80", true},
                                         Utf8Case{"OverlongSlash", "\xc0\xaf", false},
                                         Utf8Case{"OverlongThreeByte", "\xe0\x80\xaf", false},
                                         Utf8Case{"Surrogate", "\xed\xa0\x80", false},
                                         Utf8Case{"AboveUnicodeRange", "\xf4\x90\x80\x80", false},
                                         Utf8Case{"CutSequence", "\xe6\xb7", false},
                                         Utf8Case{"ContinuationAfterEightAscii", "abcdefgh\x80", false}),
                         PrintedName());

} // namespace
