// Reading PDF string syntax, and the rewriter that decrypts the strings of an
// encrypted source's objects while they are copied chunk by chunk.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/PdfTextSkipper.h"

class PdfEncrypt;

namespace pdfstring {

inline constexpr size_t kNotClosed = static_cast<size_t>(-1);

// Given text[pos] == '(', the position just past the matching ')', or
// kNotClosed when the string does not end before end.
size_t FindLiteralEnd(const char* text, size_t pos, size_t end);
// Given text[pos] == '<' (a hexadecimal string, not "<<"), the position just
// past its '>', or kNotClosed.
size_t FindHexEnd(const char* text, size_t pos, size_t end);

// The bytes of a literal string from the text between its outer parentheses:
// every escape resolved (\n \r \t \b \f \( \) \\, octal \ddd, a backslash
// before a line end continues the line), an unescaped line end read as LF.
std::string DecodeLiteral(const char* body, size_t length);
// The hexadecimal digits of a string body, white space and any other byte left out.
std::string HexDigitsOf(const char* body, size_t length);
// The bytes of hexadecimal digits: a pair per byte, a last single digit as if followed by 0.
std::string HexToBytes(const char* digits, size_t count);

// The bytes of the string value that the text holds (white space before it
// passed over): a literal or a hexadecimal string, and which of the two.
// False for any other value, or a string that does not close.
bool ReadStringValue(std::string_view text, std::string& bytes, bool& hex);
// The bytes written as a string value of the form given: hexadecimal, or
// literal with its delimiters, backslashes and line ends escaped.
std::string StringValueText(const std::string& bytes, bool hex);

// A name as written ("/Helv", "/A#20B"): its bytes, the slash left out and
// every "#xx" escape read.
std::string DecodeName(std::string_view raw);
// The bytes written as a name, slash first: a byte that is white space, a
// delimiter, '#' or outside the printable ASCII goes as "#xx".
std::string NameText(const std::string& bytes);

}  // namespace pdfstring

// Fed the text of one object (outside stream data) in pieces as it is
// written, it passes the text on with every literal or hexadecimal string
// decrypted and written as a hexadecimal string. State carries across pieces;
// a string not yet closed is held back until it is.
class PdfStringRewriter {
public:
    // A new object begins: back to plain text.
    void Begin();
    // Appends the rewritten text to out. The handler's current object is the
    // one whose key decrypts the strings.
    void Feed(const char* data, size_t length, PdfEncrypt& handler, std::string& out);
    // The object's text ends: whatever is held back is written as it stood.
    void Flush(std::string& out);

    bool IsInText() const { return m_text.CurrentMode() == TextSkipper::Mode::Text; }

private:
    void EmitString(PdfEncrypt& handler, std::string& out);

    TextSkipper m_text;  // where the strings and comments are
    std::string m_held;  // the string's text as it stands, delimiters included
};
