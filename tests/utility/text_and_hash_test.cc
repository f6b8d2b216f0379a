#include <array>
#include <string>

#include "utility/debug_log.h"
#include "utility/device_id_generator.h"
#include "utility/hash_utility.h"
#include "utility/text_conversion.h"
#include "utility_test_machine.h"

namespace {

using OrvaneUtility::HashUtility::calculateSha256HashString;

class TextAndHashTest : public UtilityTest {};

TEST_F(TextAndHashTest, Sha256MatchesPublishedVectors) {
  EXPECT_EQ(calculateSha256HashString(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(calculateSha256HashString("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(calculateSha256HashString("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // An embedded zero is hashed with the rest: the digest of the two bytes "a\0" (from sha256sum).
  EXPECT_EQ(calculateSha256HashString(std::string("a\0", 2)),
            "ffe9aaeaa2a2d5048174df0b80599ef0197ec024c4b051bc9860cff58ef7f9f3");
}

TEST_F(TextAndHashTest, AFailingProviderGivesNoDigestAndNoIdentifier) {
  win32::testing::FailCall("BCryptOpenAlgorithmProvider", 1, ERROR_NOT_SUPPORTED);
  EXPECT_EQ(calculateSha256HashString("abc"), "");
  EXPECT_TRUE(Logged("BCryptOpenAlgorithmProvider failed\n"));
  win32::testing::FailCall("BCryptHashData", 1, ERROR_NOT_SUPPORTED);
  EXPECT_EQ(OrvaneUtility::DeviceIdGenerator::clientIdFromFacts("", "", "abc"), "");
  EXPECT_TRUE(Logged("BCryptHashData failed\n"));
  EXPECT_TRUE(Logged("Hash string is too short: \n"));
  EXPECT_TRUE(Logged("Input string does not have correct format\n"));
}

TEST_F(TextAndHashTest, Utf8AndUtf16ConvertExactly) {
  const std::string utf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a, e-acute, euro, a four-byte emoji
  const std::u16string utf16 = u"a\u00E9\u20AC\U0001F600";
  EXPECT_EQ(ConvertUtf8ToWide(utf8), utf16);
  EXPECT_EQ(ConvertWideToUtf8(utf16), utf8);
  EXPECT_EQ(ConvertUtf8ToWide(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
  EXPECT_EQ(ConvertUtf8ToWide(""), u"");
  EXPECT_EQ(ConvertWideToUtf8(u""), "");
  EXPECT_EQ(ConvertWideToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(ConvertUtf8ToWide("\xFF"), u"\uFFFD");
}

TEST_F(TextAndHashTest, TrimRemovesWhiteSpaceAtBothEndsOnly) {
  EXPECT_EQ(TrimWhitespace(u" \t\r\n word  two \n\v\f"), u"word  two");
  EXPECT_EQ(TrimWhitespace(u" \t\n"), u"");
  EXPECT_EQ(TrimWhitespace(u"x"), u"x");
}

TEST_F(TextAndHashTest, NarrowingKeepsTheLowByteAndIsBounded) {
  std::array<char, 4> buffer = {'x', 'x', 'x', 'x'};
  NarrowByLowByte(nullptr, 4, u"abc");
  NarrowByLowByte(buffer.data(), 0, u"abc");
  NarrowByLowByte(buffer.data(), -1, u"abc");
  EXPECT_EQ(buffer[0], 'x');
  NarrowByLowByte(buffer.data(), 4, u"a\u0141cdef");
  EXPECT_EQ(std::string(buffer.data()), "aAc");
}

TEST_F(TextAndHashTest, LogLinesAreCutTo259CharactersAndCarryNoCallerDetails) {
  const std::string exact(258, 'a');
  UtilDebugLogA("OrvaneUtility::Some::method", 42, "%s\n", exact.c_str());
  UtilDebugLogA("OrvaneUtility::Some::method", 42, "%s\n", (exact + "bc").c_str());
  UtilDebugLogW("OrvaneUtility::Some::method", 42, u"wide %lu %s\n", 7u, u"text");
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], exact + "\n");
  EXPECT_EQ(lines[1], exact + "b");
  EXPECT_EQ(lines[2], "wide 7 text\n");
  for (const std::string& line : lines) EXPECT_EQ(line.find("method"), std::string::npos);
}

}  // namespace
