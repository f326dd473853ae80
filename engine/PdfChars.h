// Classes of the bytes that PDF text is made of.
#pragma once

namespace pdfchars {

// Each byte's class, looked up once: white space and delimiters are few, and
// every token of a scan asks about every byte.
enum : unsigned char { kRegularByte = 0, kWhiteSpaceByte = 1, kDelimiterByte = 2 };
struct ByteClasses {
    unsigned char of[256] = {};
    constexpr ByteClasses() {
        for (unsigned char c : {'\0', '\t', '\n', '\f', '\r', ' '}) of[c] = kWhiteSpaceByte;
        for (unsigned char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'}) of[c] = kDelimiterByte;
    }
};
inline constexpr ByteClasses kByteClasses{};
constexpr unsigned char ClassOf(char c) { return kByteClasses.of[static_cast<unsigned char>(c)]; }

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

constexpr bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// White space of the PDF syntax: NUL, tab, LF, form feed, CR and space.
constexpr bool IsPdfWhiteSpace(char c) { return ClassOf(c) == kWhiteSpaceByte; }

// The blanks that C's isspace and atoi know: space, tab, LF, vertical tab,
// form feed and CR. Unlike PDF white space this takes in the vertical tab and
// leaves out NUL; numbers that are read the way atoi reads them skip these.
constexpr bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The delimiters of the PDF syntax: ( ) < > [ ] { } / %.
constexpr bool IsDelimiter(char c) { return ClassOf(c) == kDelimiterByte; }

// A byte of a name, number or keyword: neither white space nor a delimiter.
constexpr bool IsRegular(char c) { return ClassOf(c) == kRegularByte; }

}  // namespace pdfchars
