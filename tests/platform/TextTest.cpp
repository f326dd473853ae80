/*
 * Tests the platform text helpers through their public functions, with no shared state between
 * tests. The helpers covered are saturating number parsing from UTF-16 and byte strings,
 * printf-style formatting, byte widening and narrowing, UTF-8 conversion, ASCII case-insensitive
 * comparison and path splitting.
 */
#include <gtest/gtest.h>

#include "platform/core/Text.h"

using namespace platform;

TEST(TextTest, ReadsNumbersLikeAtoi) {
    struct Case { const char16_t* text; int64_t value; };
    // Leading blanks and tabs are skipped and reading stops at the first non-digit, so " 12 0 R"
    // gives 12 and "  \t-17xyz" gives -17. Text with no leading digits, including the empty
    // string, gives 0.
    const Case cases[] = {
        {u"42", 42}, {u"  \t-17xyz", -17}, {u"+8", 8}, {u"", 0}, {u"abc", 0},
        {u" 12 0 R", 12}, {u"4294967292", 4294967292LL},
        // Overlong numbers saturate instead of wrapping round.
        {u"9223372036854775807", INT64_MAX}, {u"9223372036854775808", INT64_MAX},
        {u"000000000000000000000000099999999999999999999", INT64_MAX}, {u"18446744073709551617", INT64_MAX},
        {u"-9223372036854775808", INT64_MIN}, {u"-99999999999999999999", INT64_MIN},
    };
    // Streaming the UTF-8 form of the input makes a failing case name its own text in the gtest
    // message.
    for (const auto& c : cases) EXPECT_EQ(ReadInt64(c.text), c.value) << ToUtf8(c.text);
    EXPECT_EQ(ReadInt32(u"2147483647"), INT32_MAX);
    // ReadInt32 clamps rather than truncating. 4294967292 fits in 64 bits but exceeds INT32_MAX,
    // so the result is INT32_MAX, not the low 32 bits reinterpreted as a negative number.
    EXPECT_EQ(ReadInt32(u"4294967292"), INT32_MAX);
    EXPECT_EQ(ReadInt32(u"4294967299"), INT32_MAX);
    EXPECT_EQ(ReadInt32(u"-4294967292"), INT32_MIN);
    // The byte-string overload reads leading zeros as plain decimal, so "0000012345" is 12345, not
    // an octal value.
    EXPECT_EQ(ReadInt32(std::string_view(" 0000012345 00000 n")), 12345);
}

TEST(TextTest, FormatsNumbers) {
    EXPECT_EQ(FormatText(u"Splitting page %d of %d pages", {3, 10}), u"Splitting page 3 of 10 pages");
    EXPECT_EQ(FormatText(u"%d%%", {5}), u"5%");
}

TEST(TextTest, NarrowsAndWidensBytes) {
    std::string bytes("\x25\xE2\xE3\xCF\xD3\x00\x0D", 7);
    // The string is built with an explicit length of 7, so the embedded zero byte is part of it,
    // and the round trip must keep every byte.
    EXPECT_EQ(NarrowToBytes(WidenBytes(bytes)), bytes);
    EXPECT_EQ(NarrowToBytes(u"\u0141A"), std::string("\x41" "A"));  // low 8 bits of each unit
}

TEST(TextTest, Utf8RoundTrip) {
    std::u16string text = u"Pr\u00fcfung \u65e5\U0001F600";
    EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
    // A lone lead byte with no continuation bytes decodes to a single U+FFFD replacement
    // character.
    EXPECT_EQ(FromUtf8("\xC3"), u"\uFFFD");
}

TEST(TextTest, ComparesIgnoringAsciiCase) {
    EXPECT_TRUE(EqualsNoCase(u"Operation Aborted.", u"operation aborted."));
    EXPECT_FALSE(EqualsNoCase(u"abc", u"abd"));
    // A string that is a prefix of the other is still unequal, so the length is compared as well
    // as the letters.
    EXPECT_FALSE(EqualsNoCase(u"abc", u"ab"));
}

TEST(TextTest, SplitsPaths) {
    EXPECT_EQ(FileNameOf(u"/home/u/a.pdf"), u"a.pdf");
    EXPECT_EQ(FolderOf(u"/home/u/a.pdf"), u"/home/u/");
    EXPECT_EQ(FileNameOf(u"a.pdf"), u"a.pdf");
    // With no slash the whole text is the file name and the folder is empty. When a folder is
    // present it keeps its trailing slash.
    EXPECT_EQ(FolderOf(u"a.pdf"), u"");
}
