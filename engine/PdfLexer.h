// The tokens of PDF text: the one reader of the format's lexical rules that
// every scan of object text, page-tree node and table goes through, so that
// a keyword counts only as a whole token, never inside a name, a string, a
// comment or another word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/PdfChars.h"

namespace pdfsyntax {

enum class TokenKind : uint8_t {
    End,         // the text ends before another token
    Integer,     // digits with an optional sign
    Real,        // a number with a decimal point
    Name,        // '/' and the regular bytes after it
    Keyword,     // any other run of regular bytes: true, null, R, obj, endobj, stream...
    String,      // a literal or hexadecimal string, closed
    OpenDict,    // <<
    CloseDict,   // >>
    OpenArray,   // [
    CloseArray,  // ]
    Delimiter,   // a byte that opens or closes nothing here: ')', a lone '>', '{', '}'
    Unclosed,    // a string that the text ends inside
};

struct Token {
    TokenKind kind = TokenKind::End;
    size_t start = 0;  // its first byte
    size_t end = 0;    // just past its last byte
};

// Reads the tokens of a text one after the other, passing over white space
// and comments. Positions are offsets into the text.
class Lexer {
public:
    explicit Lexer(std::string_view text, size_t pos = 0) : m_text(text), m_pos(pos) {}

    // Reads the next token into out. The token is written where its reader
    // keeps it, field by field: a scan reads millions of tokens, and one
    // copied whole right after it was written waits on those writes.
    void Next(Token& out);
    Token Next() {
        Token token;
        Next(token);
        return token;
    }
    size_t Position() const { return m_pos; }
    void Seek(size_t pos) { m_pos = pos; }
    std::string_view Text() const { return m_text; }
    std::string_view TextOf(const Token& token) const { return m_text.substr(token.start, token.end - token.start); }
    // A keyword or name token that is exactly the given word ("endobj", "/Kids").
    bool Is(const Token& token, std::string_view word) const {
        return (token.kind == TokenKind::Keyword || token.kind == TokenKind::Name) && TextOf(token) == word;
    }

private:
    std::string_view m_text;
    size_t m_pos;
};

// The lexer with room to look two tokens ahead, which telling a reference
// "N G R" from numbers needs.
class TokenReader {
public:
    explicit TokenReader(std::string_view text, size_t pos = 0) : m_lexer(text, pos) {}

    // The i-th token ahead (0 to 2).
    const Token& Peek(int i) {
        while (m_count <= i) {
            m_lexer.Next(m_ring[(m_head + m_count) & kRingMask]);
            ++m_count;
        }
        return m_ring[(m_head + i) & kRingMask];
    }
    // The next token, taken. It stays where it is until three more have
    // been looked at after it.
    const Token& Take() {
        const Token& token = Peek(0);
        m_head = (m_head + 1) & kRingMask;
        --m_count;
        return token;
    }
    std::string_view TextOf(const Token& token) const { return m_lexer.TextOf(token); }
    bool Is(const Token& token, std::string_view word) const { return m_lexer.Is(token, word); }

    // A non-negative integer of digits alone, saturated to int32.
    bool ObjectNumber(const Token& token, int32_t& value) const;

    // Takes the rest of "N G R" when the token just taken (first) starts
    // one: its number, generation and span. False, taking nothing more, when
    // the tokens after it are no such reference.
    bool TakeReferenceAfter(const Token& first, int32_t& number, int32_t& generation, size_t& end);

private:
    static constexpr int kRingMask = 3;
    Lexer m_lexer;
    Token m_ring[kRingMask + 1];
    int m_head = 0;
    int m_count = 0;
};

// The value of an integer token's text, saturated to the int64 range (false
// when the text is no integer).
bool IntegerValue(std::string_view text, int64_t& value);

// Past the white space and comments that start at pos.
size_t SkipSpaceAndComments(std::string_view text, size_t pos);

// Given a '(' or a '<' that opens a hexadecimal string at pos, the position
// just past the string; npos when it does not close within the text.
size_t StringTokenEnd(std::string_view text, size_t pos);

// Here, not in its source file, so that the scans' loops over tokens take it in.
inline void Lexer::Next(Token& token) {
    const char* t = m_text.data();
    const size_t n = m_text.size();
    size_t pos = m_pos;
    // White space and comments first.
    for (;;) {
        while (pos < n && pdfchars::ClassOf(t[pos]) == pdfchars::kWhiteSpaceByte) ++pos;
        if (pos >= n || t[pos] != '%') break;
        while (pos < n && !pdfchars::IsLineEnd(t[pos])) ++pos;
    }
    token.start = pos;
    auto ends = [&](TokenKind kind, size_t end) {
        token.kind = kind;
        token.end = m_pos = end;
    };
    if (pos >= n) return ends(TokenKind::End, n);
    const char c = t[pos];
    if (pdfchars::ClassOf(c) == pdfchars::kRegularByte) {
        // A number or a keyword, told apart as the bytes are read.
        size_t end = pos;
        if (c == '+' || c == '-') ++end;
        bool digits = false, point = false, other = false;
        for (; end < n && pdfchars::ClassOf(t[end]) == pdfchars::kRegularByte; ++end) {
            const char b = t[end];
            if (pdfchars::IsDigit(b)) {
                digits = true;
            } else if (b == '.' && !point) {
                point = true;
            } else {
                other = true;
            }
        }
        if (other || !digits) return ends(TokenKind::Keyword, end);
        return ends(point ? TokenKind::Real : TokenKind::Integer, end);
    }
    switch (c) {
        case '(': {
            const size_t end = StringTokenEnd(m_text, pos);
            return end == std::string_view::npos ? ends(TokenKind::Unclosed, n) : ends(TokenKind::String, end);
        }
        case '<': {
            if (pos + 1 < n && t[pos + 1] == '<') return ends(TokenKind::OpenDict, pos + 2);
            const size_t end = StringTokenEnd(m_text, pos);
            return end == std::string_view::npos ? ends(TokenKind::Unclosed, n) : ends(TokenKind::String, end);
        }
        case '>':
            if (pos + 1 < n && t[pos + 1] == '>') return ends(TokenKind::CloseDict, pos + 2);
            return ends(TokenKind::Delimiter, pos + 1);
        case '[':
            return ends(TokenKind::OpenArray, pos + 1);
        case ']':
            return ends(TokenKind::CloseArray, pos + 1);
        case '/': {
            size_t end = pos + 1;
            while (end < n && pdfchars::ClassOf(t[end]) == pdfchars::kRegularByte) ++end;
            return ends(TokenKind::Name, end);
        }
        default:  // ')', '{', '}'
            return ends(TokenKind::Delimiter, pos + 1);
    }
}

}  // namespace pdfsyntax
