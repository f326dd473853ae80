// Text helpers shared by the engine and the wizard: UTF-16 text, narrowing and
// widening, number reading, formatting and case-insensitive comparison.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

// The character that separates folders in a path on this platform.
inline constexpr char16_t kPathSeparator = u'/';

// One byte per UTF-16 unit: the low 8 bits of each unit, in order.
std::string NarrowToBytes(std::u16string_view text);

// The inverse of NarrowToBytes: each byte becomes one unit (Latin-1). This is
// how raw PDF bytes are turned into text wherever the program speaks of the
// "ANSI code page", so that every byte survives a round trip.
std::u16string WidenBytes(std::string_view bytes);

// UTF-8 <-> UTF-16, for file names and for text that reaches the user.
std::u16string FromUtf8(std::string_view utf8);
std::string ToUtf8(std::u16string_view text);

// A path for the file calls of the standard library.
std::filesystem::path ToPath(std::u16string_view path);
std::u16string FromPath(const std::filesystem::path& path);

// Reads a number the way the C library's atoi family does: leading white space
// skipped, an optional sign, decimal digits up to the first other character;
// 0 when there are none. A number beyond the range of the result saturates
// at its limit.
int32_t ReadInt32(std::u16string_view text);
int64_t ReadInt64(std::u16string_view text);
int32_t ReadInt32(std::string_view bytes);
int64_t ReadInt64(std::string_view bytes);

// Replaces each "%d" of the template with the next number in turn; "%%"
// gives '%'. Other text is copied as it stands.
std::u16string FormatText(std::u16string_view format, std::initializer_list<long long> numbers);

std::u16string ToText(long long number);

// Equality ignoring the case of ASCII letters.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);

// Trimming. "White space" is space, tab, CR, LF, vertical tab and form feed.
std::u16string TrimCrLf(std::u16string_view text);
std::u16string TrimWhiteSpace(std::u16string_view text);
std::string TrimWhiteSpace(std::string_view bytes);

// The text after the last path separator (all of it when there is none), and
// the text through the last separator (empty when there is none).
std::u16string FileNameOf(std::u16string_view path);
std::u16string FolderOf(std::u16string_view path);

}  // namespace platform
