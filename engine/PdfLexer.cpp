// pdfsyntax::Lexer: the tokens of PDF text.
#include "engine/PdfLexer.h"

#include <algorithm>
#include <climits>

#include "engine/PdfChars.h"
#include "engine/PdfStringRewriter.h"

namespace pdfsyntax {

namespace {

using pdfchars::IsDigit;

}  // namespace

// A comment runs from '%' up to, not past, its line-end byte; the loop stops at the first byte
// that is neither white space nor '%', or at the text's end.
size_t SkipSpaceAndComments(std::string_view text, size_t pos) {
    const size_t n = text.size();
    while (pos < n) {
        const char c = text[pos];
        if (pdfchars::IsPdfWhiteSpace(c)) {
            ++pos;
        } else if (c == '%') {
            while (pos < n && !pdfchars::IsLineEnd(text[pos])) ++pos;
        } else {
            break;
        }
    }
    return pos;
}

size_t StringTokenEnd(std::string_view text, size_t pos) {
    // pos must hold '(' or '<': any byte other than '(' is read as opening a hexadecimal string.
    const size_t end = text[pos] == '(' ? pdfstring::FindLiteralEnd(text.data(), pos, text.size())
                                        : pdfstring::FindHexEnd(text.data(), pos, text.size());
    return end == pdfstring::kNotClosed ? std::string_view::npos : end;
}

bool TokenReader::ObjectNumber(const Token& token, int32_t& value) const {
    // A leading sign fails the digit test, so "+5" and "-5" are no object numbers.
    if (token.kind != TokenKind::Integer || !IsDigit(m_lexer.Text()[token.start])) return false;
    int64_t v = 0;
    IntegerValue(TextOf(token), v);
    // Saturates: "3000000000" gives INT32_MAX.
    value = static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX));
    return true;
}

bool TokenReader::TakeReferenceAfter(const Token& first, int32_t& number, int32_t& generation, size_t& end) {
    // The kinds first: most integers are numbers of an array, no reference.
    const std::string_view text = m_lexer.Text();
    auto unsignedInteger = [&](const Token& t) { return t.kind == TokenKind::Integer && IsDigit(text[t.start]); };
    // For "12 0 R", first is 12, Peek(0) is 0 and Peek(1) is the one-byte keyword R; both numbers
    // need a leading digit.
    if (!unsignedInteger(first) || !unsignedInteger(Peek(0))) return false;
    const Token& r = Peek(1);
    if (r.kind != TokenKind::Keyword || r.end - r.start != 1 || text[r.start] != 'R') return false;
    int32_t n = 0, g = 0;
    ObjectNumber(first, n);
    ObjectNumber(Peek(0), g);
    number = n;
    generation = g;
    end = r.end;
    // The two Take calls consume G and R, since the caller has already taken N.
    Take();
    Take();
    return true;
}

bool IntegerValue(std::string_view text, int64_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // A lone sign or empty text is no integer.
    if (i >= text.size()) return false;
    // v at most kMost keeps v * 10 + 9 within int64; past it v sticks at INT64_MAX, so negatives
    // saturate to -INT64_MAX.
    constexpr int64_t kMost = INT64_MAX / 10 - 1;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i])) return false;
        v = v > kMost ? INT64_MAX : v * 10 + (text[i] - '0');
    }
    value = negative ? -v : v;
    return true;
}

}  // namespace pdfsyntax
