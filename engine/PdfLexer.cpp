// pdfsyntax::Lexer: the tokens of PDF text.
#include "engine/PdfLexer.h"

#include <algorithm>
#include <climits>

#include "engine/PdfChars.h"
#include "engine/PdfStringRewriter.h"

namespace pdfsyntax {

namespace {

using pdfchars::IsDigit;
using pdfchars::IsRegular;

// The kind of a run of regular bytes: a number when it reads as one.
TokenKind WordKind(std::string_view word) {
    size_t i = 0;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
    bool digits = false, point = false;
    for (; i < word.size(); ++i) {
        if (IsDigit(word[i])) {
            digits = true;
        } else if (word[i] == '.' && !point) {
            point = true;
        } else {
            return TokenKind::Keyword;
        }
    }
    if (!digits) return TokenKind::Keyword;
    return point ? TokenKind::Real : TokenKind::Integer;
}

}  // namespace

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
    const size_t end = text[pos] == '(' ? pdfstring::FindLiteralEnd(text.data(), pos, text.size())
                                        : pdfstring::FindHexEnd(text.data(), pos, text.size());
    return end == pdfstring::kNotClosed ? std::string_view::npos : end;
}

Token Lexer::Next() {
    const size_t n = m_text.size();
    m_pos = SkipSpaceAndComments(m_text, m_pos);
    Token token;
    token.start = m_pos;
    if (m_pos >= n) {
        token.end = n;
        return token;
    }
    const char c = m_text[m_pos];
    auto single = [&](TokenKind kind, size_t length) {
        token.kind = kind;
        m_pos += length;
        token.end = m_pos;
        return token;
    };
    switch (c) {
        case '(': {
            const size_t end = StringTokenEnd(m_text, m_pos);
            if (end == std::string_view::npos) return single(TokenKind::Unclosed, n - m_pos);
            return single(TokenKind::String, end - m_pos);
        }
        case '<': {
            if (m_pos + 1 < n && m_text[m_pos + 1] == '<') return single(TokenKind::OpenDict, 2);
            const size_t end = StringTokenEnd(m_text, m_pos);
            if (end == std::string_view::npos) return single(TokenKind::Unclosed, n - m_pos);
            return single(TokenKind::String, end - m_pos);
        }
        case '>':
            if (m_pos + 1 < n && m_text[m_pos + 1] == '>') return single(TokenKind::CloseDict, 2);
            return single(TokenKind::Delimiter, 1);
        case '[':
            return single(TokenKind::OpenArray, 1);
        case ']':
            return single(TokenKind::CloseArray, 1);
        case '/': {
            size_t end = m_pos + 1;
            while (end < n && IsRegular(m_text[end])) ++end;
            return single(TokenKind::Name, end - m_pos);
        }
        case ')':
        case '{':
        case '}':
            return single(TokenKind::Delimiter, 1);
        default:
            break;
    }
    size_t end = m_pos;
    while (end < n && IsRegular(m_text[end])) ++end;
    const TokenKind kind = WordKind(m_text.substr(m_pos, end - m_pos));
    return single(kind, end - m_pos);
}

bool TokenReader::ObjectNumber(const Token& token, int32_t& value) const {
    if (token.kind != TokenKind::Integer || !IsDigit(m_lexer.Text()[token.start])) return false;
    int64_t v = 0;
    IntegerValue(TextOf(token), v);
    value = static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX));
    return true;
}

bool TokenReader::TakeReferenceAfter(const Token& first, int32_t& number, int32_t& generation, size_t& end) {
    int32_t n = 0, g = 0;
    if (!ObjectNumber(first, n) || !ObjectNumber(Peek(0), g)) return false;
    const Token& r = Peek(1);
    if (r.kind != TokenKind::Keyword || TextOf(r) != "R") return false;
    number = n;
    generation = g;
    end = r.end;
    Take();
    Take();
    return true;
}

bool IntegerValue(std::string_view text, int64_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size()) return false;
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
