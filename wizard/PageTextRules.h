// The character rules of the page texts that users type: a number of pages
// per part, and page groups ended by semicolons.
#pragma once

#include <string_view>

// Letters and printable ASCII punctuation, except [ \ ] { }.
extern const std::u16string_view kPageCountForbiddenChars;
// The same without the apostrophe, comma, hyphen, semicolon and tilde, which
// page groups use.
extern const std::u16string_view kPageRangeForbiddenChars;

// True when the text holds no character of kPageCountForbiddenChars.
bool IsValidPageCountText(std::u16string_view text);
// True when the text ends with ';', holds a digit and a ';', has no empty
// piece (HasEmptyRangePiece) and no character of kPageRangeForbiddenChars.
bool IsValidPageRangeText(std::u16string_view text);
// True when the text starts with ';' or holds two adjacent ';'. A piece of
// spaces only is not empty.
bool HasEmptyRangePiece(std::u16string_view text);
