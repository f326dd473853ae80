// PdfStringRewriter and the PDF string syntax helpers.
#include "engine/PdfStringRewriter.h"

#include "engine/PdfChars.h"
#include "engine/PdfEncryptRC4.h"
#include "engine/PdfTextSkipper.h"

namespace pdfstring {

size_t FindLiteralEnd(const char* text, size_t pos, size_t end) {
    // StringEnd gives the position past the string's end, or a negative value when the string does
    // not close before end; the negative case becomes kNotClosed.
    const int64_t after = TextSkipper::StringEnd(text, static_cast<int64_t>(pos), static_cast<int64_t>(end));
    return after < 0 ? kNotClosed : static_cast<size_t>(after);
}

// Hex strings go through the same search, which starts at the opening '<'.
size_t FindHexEnd(const char* text, size_t pos, size_t end) { return FindLiteralEnd(text, pos, end); }

namespace {
// -1 marks a byte that is not a hex digit; letters of either case are accepted.
int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// body is the string's contents without its parentheses, so the result holds the bytes the literal
// stands for.
std::string DecodeLiteral(const char* body, size_t length) {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        char c = body[i];
        if (c == '\r') {  // CR or CR LF in the text reads as LF
            if (i + 1 < length && body[i + 1] == '\n') ++i;
            out.push_back('\n');
            continue;
        }
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (++i >= length) break;  // a lone backslash at the end is dropped
        c = body[i];
        switch (c) {
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case '\r':  // the line continues: the break is not part of the string
                if (i + 1 < length && body[i + 1] == '\n') ++i;
                break;
            case '\n': break;
            default:
                if (c >= '0' && c <= '7') {
                    int value = c - '0';
                    // Up to three octal digits are read: "\101" gives 'A' (65), while "\1234"
                    // gives 'S' (octal 123 = 83) followed by '4'.
                    for (int k = 0; k < 2 && i + 1 < length && body[i + 1] >= '0' && body[i + 1] <= '7'; ++k) {
                        value = value * 8 + (body[++i] - '0');
                    }
                    // Values above 255 keep only the low byte, so "\777" (511) gives 255.
                    out.push_back(static_cast<char>(value & 0xFF));
                } else {
                    out.push_back(c);  // \( \) \\ and any other byte stand for themselves
                }
        }
    }
    return out;
}

std::string HexDigitsOf(const char* body, size_t length) {
    std::string digits;
    digits.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        // Every byte that is not a hex digit, white space included, is dropped.
        if (HexValue(static_cast<unsigned char>(body[i])) >= 0) digits.push_back(body[i]);
    }
    return digits;
}

std::string HexToBytes(const char* digits, size_t count) {
    std::string out;
    out.reserve((count + 1) / 2);
    for (size_t i = 0; i < count; i += 2) {
        int high = HexValue(static_cast<unsigned char>(digits[i]));
        // An odd last digit is paired with a 0: "ABC" gives 0xAB and 0xC0; every digit must be a
        // hex digit, as HexDigitsOf ensures.
        int low = i + 1 < count ? HexValue(static_cast<unsigned char>(digits[i + 1])) : 0;
        out.push_back(static_cast<char>((high << 4) | low));
    }
    return out;
}

bool ReadStringValue(std::string_view text, std::string& bytes, bool& hex) {
    size_t a = 0;
    while (a < text.size() && pdfchars::IsPdfWhiteSpace(text[a])) ++a;
    if (a >= text.size()) return false;
    if (text[a] == '(') {
        const size_t end = FindLiteralEnd(text.data(), a, text.size());
        if (end == kNotClosed) return false;
        // end is past the closing ')', so the body is the end - a - 2 bytes between the
        // parentheses.
        bytes = DecodeLiteral(text.data() + a + 1, end - a - 2);
        hex = false;
        return true;
    }
    // '<' followed by '<' opens a dictionary, not a hex string, and gives false.
    if (text[a] == '<' && (a + 1 >= text.size() || text[a + 1] != '<')) {
        const size_t end = FindHexEnd(text.data(), a, text.size());
        if (end == kNotClosed) return false;
        const std::string digits = HexDigitsOf(text.data() + a + 1, end - a - 2);
        bytes = HexToBytes(digits.data(), digits.size());
        hex = true;
        return true;
    }
    return false;
}

namespace {
const char kLowerDigits[] = "0123456789abcdef";
}  // namespace

// Hex digits are written in lower case; in literal form only the parentheses, the backslash, CR
// and LF are escaped, so DecodeLiteral gives the same bytes back.
std::string StringValueText(const std::string& bytes, bool hex) {
    std::string text(1, hex ? '<' : '(');
    for (char c : bytes) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (hex) {
            text += kLowerDigits[u >> 4];
            text += kLowerDigits[u & 15];
        } else if (c == '(' || c == ')' || c == '\\') {
            text += '\\';
            text += c;
        } else if (c == '\r') {
            text += "\\r";
        } else if (c == '\n') {
            text += "\\n";
        } else {
            text += c;
        }
    }
    text += hex ? '>' : ')';
    return text;
}

std::string DecodeName(std::string_view raw) {
    if (!raw.empty() && raw.front() == '/') raw.remove_prefix(1);
    std::string name;
    for (size_t i = 0; i < raw.size(); ++i) {
        int high = 0, low = 0;
        // "#" with two hex digits stands for one byte, so "/A#20B" gives "A B"; a '#' that is not
        // followed by two hex digits is kept as it is.
        if (raw[i] == '#' && i + 2 < raw.size() && (high = HexValue(static_cast<unsigned char>(raw[i + 1]))) >= 0 &&
            (low = HexValue(static_cast<unsigned char>(raw[i + 2]))) >= 0) {
            name += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            name += raw[i];
        }
    }
    return name;
}

std::string NameText(const std::string& bytes) {
    std::string text(1, '/');
    for (char c : bytes) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Only printable regular ASCII characters other than '#' are kept; any other byte becomes
        // "#" with two lower-case digits, so a space becomes "#20".
        if (u > ' ' && u < 0x7F && c != '#' && pdfchars::IsRegular(c)) {
            text += c;
        } else {
            text += '#';
            text += kLowerDigits[u >> 4];
            text += kLowerDigits[u & 15];
        }
    }
    return text;
}

}  // namespace pdfstring

void PdfStringRewriter::Begin() {
    // Puts the scanner back into plain text and drops any held string, ready for a new run of
    // content.
    m_text.Reset();
    m_held.clear();
}

void PdfStringRewriter::EmitString(PdfEncrypt& handler, std::string& out) {
    std::string bytes;
    // m_held runs from the string's opening byte to its closing one, so size - 2 bytes lie between
    // them.
    if (m_held.front() == '(') {
        bytes = pdfstring::DecodeLiteral(m_held.data() + 1, m_held.size() - 2);
    } else {
        std::string digits = pdfstring::HexDigitsOf(m_held.data() + 1, m_held.size() - 2);
        bytes = pdfstring::HexToBytes(digits.data(), digits.size());
    }
    handler.EncryptStringInPlace(bytes);  // RC4 is its own inverse
    static const char kDigits[] = "0123456789ABCDEF";
    // Every string is written back in hex form, whatever form it had, so "(ab)" becomes '<', four
    // digits and '>'.
    out.push_back('<');
    for (unsigned char c : bytes) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    out.push_back('>');
    m_held.clear();
}

void PdfStringRewriter::Feed(const char* data, size_t length, PdfEncrypt& handler, std::string& out) {
    using Mode = TextSkipper::Mode;
    size_t plainFrom = 0;  // start of the plain text not yet passed on
    for (size_t i = 0; i < length; ++i) {
        const char c = data[i];
        // Comparing the mode before and after each byte shows where a string opens and where it
        // closes.
        const Mode before = m_text.CurrentMode();
        m_text.Take(c);
        const Mode after = m_text.CurrentMode();
        switch (before) {
            case Mode::Text:
                // Plain text up to this byte is passed on and the byte is held, since whether '<'
                // opens a string is known only at the next byte.
                if (after == Mode::Literal || after == Mode::LessThan) {  // a string may open
                    out.append(data + plainFrom, i - plainFrom);
                    m_held.assign(1, c);
                }
                break;
            case Mode::Comment:
                break;
            case Mode::LessThan:
                // A second '<' opens a dictionary: both '<' bytes are passed on unchanged, and
                // plain text resumes after them.
                if (c == '<') {  // a dictionary opens
                    out += m_held;
                    out.push_back(c);
                    m_held.clear();
                    plainFrom = i + 1;
                    break;
                }
                [[fallthrough]];  // a hexadecimal string, or the empty string <>
            case Mode::Hex:
            case Mode::Literal:
                m_held.push_back(c);
                // This byte closed the string: the string is rewritten, and plain text resumes
                // after it.
                if (after == Mode::Text) {
                    EmitString(handler, out);
                    plainFrom = i + 1;
                }
                break;
        }
    }
    // A string still open at the chunk's end stays in m_held and continues in the next Feed call,
    // so strings split across chunks are rewritten whole.
    if (m_text.CurrentMode() == Mode::Text || m_text.CurrentMode() == Mode::Comment)
        out.append(data + plainFrom, length - plainFrom);
}

void PdfStringRewriter::Flush(std::string& out) {
    // Held bytes of a string that never closed are passed on unchanged before the reset.
    out += m_held;
    Begin();
}
