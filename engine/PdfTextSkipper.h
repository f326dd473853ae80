// TextSkipper: tells, byte by byte, which bytes of PDF text are its syntax and
// which belong to a string or a comment, so that no scan takes a keyword, a
// key or a reference written inside a string for the real thing.
#pragma once

#include <cstdint>

// Fed the bytes of an object's text in order (across chunks and windows: the
// state carries from one call to the next), Take says whether each byte
// stands in the syntax: outside literal strings (with their escapes and
// nested parentheses), hexadecimal strings and comments, and opening none of
// them. The bytes of "<<" are syntax; a '<' that opens a hexadecimal string
// and every byte through its '>' are not. The line end that ends a comment is
// syntax (white space) again.
//
// A scan that is in the syntax at one position may jump to a later one
// without feeding the bytes in between when those bytes are themselves
// syntax (a keyword's letters, a reference found by a search that skips
// strings the same way); feeding a syntax byte twice changes nothing.
// Stream data are no text: a scan does not feed them.
class TextSkipper {
public:
    void Reset() {
        m_mode = Mode::Text;
        m_depth = 0;
        m_escape = false;
    }

    bool InText() const { return m_mode == Mode::Text; }

    // Where the last byte taken left the text.
    enum class Mode : uint8_t { Text, LessThan, Hex, Comment, Literal };
    Mode CurrentMode() const { return m_mode; }

    bool Take(char c) {
        // Most bytes are syntax that opens nothing: one test for them.
        if (m_mode == Mode::Text && !Opens(c)) return true;
        switch (m_mode) {
            case Mode::Text:
                if (c == '(') {
                    m_mode = Mode::Literal;
                    m_depth = 1;
                    m_escape = false;
                    return false;
                }
                if (c == '<') {
                    m_mode = Mode::LessThan;
                    return false;
                }
                if (c == '%') {
                    m_mode = Mode::Comment;
                    return false;
                }
                return true;
            case Mode::LessThan:
                // "<<" opens a dictionary, "<>" is the empty string.
                m_mode = c == '<' || c == '>' ? Mode::Text : Mode::Hex;
                return false;
            case Mode::Hex:
                if (c == '>') m_mode = Mode::Text;
                return false;
            case Mode::Comment:
                if (c != '\r' && c != '\n') return false;
                m_mode = Mode::Text;
                return true;
            case Mode::Literal:
                if (m_escape) {
                    m_escape = false;  // the escaped byte never opens or closes
                } else if (c == '\\') {
                    m_escape = true;
                } else if (c == '(') {
                    ++m_depth;
                } else if (c == ')' && --m_depth == 0) {
                    m_mode = Mode::Text;
                }
                return false;
        }
        return false;
    }

    // Given bytes[pos] opening a string ('(' or a '<' that is not "<<"), the
    // position just past the string's end, or -1 when it does not end before end.
    static int64_t StringEnd(const char* bytes, int64_t pos, int64_t end) {
        TextSkipper text;
        for (int64_t i = pos; i < end; ++i) {
            text.Take(bytes[i]);
            if (text.InText()) return i + 1;
        }
        return -1;
    }

private:
    // '(', '<' and '%', the bytes that open a string or a comment.
    static constexpr bool Opens(char c) {
        constexpr uint64_t kOpeners = (uint64_t{1} << '(') | (uint64_t{1} << '<') | (uint64_t{1} << '%');
        return static_cast<unsigned char>(c) < 64 && ((kOpeners >> static_cast<unsigned char>(c)) & 1) != 0;
    }

    Mode m_mode = Mode::Text;
    bool m_escape = false;
    int32_t m_depth = 0;
};
