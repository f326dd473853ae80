// Text helpers: conversions, number reading, formatting and comparison.
#include "platform/core/Text.h"

#include <algorithm>
#include <climits>

namespace platform {

std::string NarrowToBytes(std::u16string_view text) {
    std::string out;
    out.resize(text.size());
    // Only the low byte of each unit is kept, so a unit above 0xFF loses its high byte: 0x0141
    // becomes the byte 0x41.
    for (size_t i = 0; i < text.size(); ++i) out[i] = static_cast<char>(text[i] & 0xFF);
    return out;
}

std::u16string WidenBytes(std::string_view bytes) {
    std::u16string out;
    out.resize(bytes.size());
    // The byte is read as unsigned first; a signed char 0xE9 would otherwise widen to 0xFFE9
    // instead of 0x00E9, and the round trip with NarrowToBytes would lose it.
    for (size_t i = 0; i < bytes.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]));
    return out;
}

std::u16string FromUtf8(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        size_t extra;
        // The lead byte gives the count of continuation bytes and its own payload bits: for "é",
        // bytes C3 A9, C3 yields 0x03 with one byte to follow, and (0x03 << 6) | 0x29 gives 0xE9.
        if (c < 0x80) { cp = c; extra = 0; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
        else { out.push_back(0xFFFD); ++i; continue; }
        // A bad lead byte, a sequence cut off by the end of the input, or a byte that is not
        // 10xxxxxx where a continuation belongs each become one U+FFFD, and decoding restarts at
        // the very next byte, so a stray continuation byte yields its own U+FFFD.
        bool ok = true;
        for (size_t k = 1; k <= extra; ++k) {
            if (i + k >= s.size()) { ok = false; break; }
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) { out.push_back(0xFFFD); ++i; continue; }
        i += extra + 1;
        // Code points above 0xFFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600, whose
        // top ten bits 0x3D give 0xD83D and whose low ten bits 0x200 give 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string ToUtf8(std::u16string_view t) {
    std::string out;
    out.reserve(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        char32_t cp = t[i];
        // A high surrogate followed by a low one is joined back into one code point (0xD83D 0xDE00
        // gives 0x1F600) and both units are consumed; any surrogate left unpaired is written as
        // U+FFFD.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (t[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// Paths cross to the standard library as UTF-8 bytes, and the native form is read back as UTF-8 in
// FromPath.
std::filesystem::path ToPath(std::u16string_view path) { return std::filesystem::path(ToUtf8(path)); }

std::u16string FromPath(const std::filesystem::path& path) { return FromUtf8(path.native()); }

namespace {

bool IsSpaceUnit(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

template <typename Unit>
int64_t ReadNumber(const Unit* p, size_t n) {
    size_t i = 0;
    while (i < n && IsSpaceUnit(static_cast<char32_t>(static_cast<std::make_unsigned_t<Unit>>(p[i])))) ++i;
    bool negative = false;
    if (i < n && (p[i] == '+' || p[i] == '-')) {
        negative = p[i] == '-';
        ++i;
    }
    // An overlong number saturates at the limit of its sign: it must not wrap
    // round to a small or negative value.
    const uint64_t limit = negative ? uint64_t{1} << 63 : uint64_t{INT64_MAX};
    uint64_t value = 0;
    while (i < n && p[i] >= '0' && p[i] <= '9') {
        const auto digit = static_cast<uint64_t>(p[i] - '0');
        // The test comes before the multiplication, so value never passes limit: once value
        // exceeds (limit - digit) / 10 it is pinned at limit and stays there for every further
        // digit.
        value = value > (limit - digit) / 10u ? limit : value * 10u + digit;
        ++i;
    }
    // The magnitude 2^63 exists only for a negative number and has no positive int64_t form, so it
    // maps straight to INT64_MIN; "-9223372036854775808" reads exactly, and any longer negative
    // number ends there too.
    if (negative) return value == limit ? INT64_MIN : -static_cast<int64_t>(value);
    return static_cast<int64_t>(value);
}

}  // namespace

namespace {
// The 64-bit reading is clamped, so "3000000000" gives INT32_MAX rather than a wrapped negative
// value.
int32_t Saturate32(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }
}  // namespace

int32_t ReadInt32(std::u16string_view t) { return Saturate32(ReadNumber(t.data(), t.size())); }
int64_t ReadInt64(std::u16string_view t) { return ReadNumber(t.data(), t.size()); }
int32_t ReadInt32(std::string_view b) { return Saturate32(ReadNumber(b.data(), b.size())); }
int64_t ReadInt64(std::string_view b) { return ReadNumber(b.data(), b.size()); }

std::u16string ToText(long long number) {
    std::string s = std::to_string(number);
    // to_string yields only ASCII digits and a minus sign, so widening each char to one unit is
    // exact.
    return std::u16string(s.begin(), s.end());
}

std::u16string FormatText(std::u16string_view format, std::initializer_list<long long> numbers) {
    std::u16string out;
    out.reserve(format.size() + 16);
    auto next = numbers.begin();
    // A "%d" with no number left gives "0", spare numbers are ignored, and a '%' before any other
    // unit or at the very end is copied as is: "%d of %d (100%%)" with {3, 7} gives "3 of 7
    // (100%)".
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == u'%' && i + 1 < format.size()) {
            if (format[i + 1] == u'd') {
                out += next != numbers.end() ? ToText(*next++) : u"0";
                ++i;
                continue;
            }
            if (format[i + 1] == u'%') {
                out.push_back(u'%');
                ++i;
                continue;
            }
        }
        out.push_back(format[i]);
    }
    return out;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        // Only A to Z are folded; every other unit must match exactly.
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
        if (x != y) return false;
    }
    return true;
}

std::u16string TrimCrLf(std::u16string_view t) {
    size_t b = 0, e = t.size();
    while (b < e && (t[b] == u'\r' || t[b] == u'\n')) ++b;
    while (e > b && (t[e - 1] == u'\r' || t[e - 1] == u'\n')) --e;
    return std::u16string(t.substr(b, e - b));
}

std::u16string TrimWhiteSpace(std::u16string_view t) {
    size_t b = 0, e = t.size();
    while (b < e && IsSpaceUnit(t[b])) ++b;
    while (e > b && IsSpaceUnit(t[e - 1])) --e;
    return std::u16string(t.substr(b, e - b));
}

std::string TrimWhiteSpace(std::string_view t) {
    size_t b = 0, e = t.size();
    while (b < e && IsSpaceUnit(static_cast<unsigned char>(t[b]))) ++b;
    while (e > b && IsSpaceUnit(static_cast<unsigned char>(t[e - 1]))) --e;
    return std::string(t.substr(b, e - b));
}

std::u16string FileNameOf(std::u16string_view path) {
    // For "/a/b.pdf" FileNameOf gives "b.pdf" and FolderOf gives "/a/", keeping the separator; a
    // path ending in '/' has an empty file name.
    size_t pos = path.rfind(kPathSeparator);
    return std::u16string(pos == std::u16string_view::npos ? path : path.substr(pos + 1));
}

std::u16string FolderOf(std::u16string_view path) {
    size_t pos = path.rfind(kPathSeparator);
    return pos == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, pos + 1));
}

}  // namespace platform
