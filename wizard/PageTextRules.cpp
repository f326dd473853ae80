// The character rules of typed page texts.
#include "wizard/PageTextRules.h"

namespace {

constexpr char16_t kPageCountForbidden[] =
    u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
    u"!\"#$%&'()*+,-./:;<=>?@^_`|~";
constexpr char16_t kPageRangeForbidden[] =
    u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
    u"!\"#$%&()*+./:<=>?@^_`|";

bool HoldsAnyOf(std::u16string_view text, std::u16string_view set) {
    // find_first_of gives npos only when no character of the set occurs in the text; an empty text
    // never holds one.
    return text.find_first_of(set) != std::u16string_view::npos;
}

}  // namespace

const std::u16string_view kPageCountForbiddenChars = kPageCountForbidden;
const std::u16string_view kPageRangeForbiddenChars = kPageRangeForbidden;

bool IsValidPageCountText(std::u16string_view text) { return !HoldsAnyOf(text, kPageCountForbiddenChars); }

bool HasEmptyRangePiece(std::u16string_view text) {
    // Example: ;1; and 1;;2; each hold an empty piece, while 1-3;5; holds none.
    if (!text.empty() && text.front() == u';') return true;
    return text.find(u";;") != std::u16string_view::npos;
}

bool IsValidPageRangeText(std::u16string_view text) {
    // Example: 1-3;5; passes every check, 1-3 fails for its missing final ';', a lone ; fails for
    // holding no digit, and a; fails on the letter.
    if (text.empty() || text.back() != u';') return false;
    if (!HoldsAnyOf(text, u"0123456789")) return false;
    if (text.find(u';') == std::u16string_view::npos) return false;
    if (HasEmptyRangePiece(text)) return false;
    return !HoldsAnyOf(text, kPageRangeForbiddenChars);
}
