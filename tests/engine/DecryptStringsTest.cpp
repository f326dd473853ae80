// The string rewriter: strings of copied objects decrypted and written in
// hexadecimal form, whatever the chunk boundaries.
#include <gtest/gtest.h>

#include <string>

#include "engine/PdfEncryptRC4.h"
#include "engine/PdfStringRewriter.h"

namespace {

// A stand-in cipher that flips the lowest bit of every byte.
class FlipBits : public PdfEncrypt {
public:
    void GenerateEncryptionKey(const PdfString&) override {}
    PdfOutputStream* MakeEncryptStream(PdfOutputStream*) override { return nullptr; }
    PdfInputStream* MakeDecryptStream(PdfInputStream*) override { return nullptr; }
    void EncryptBuffer(unsigned char* buffer, int32_t length) override {
        for (int32_t i = 0; i < length; ++i) buffer[i] ^= 1;
    }
};

std::string Rewrite(const std::string& text, size_t cut) {
    FlipBits cipher;
    PdfStringRewriter rewriter;
    rewriter.Begin();
    std::string out;
    rewriter.Feed(text.data(), cut, cipher, out);
    rewriter.Feed(text.data() + cut, text.size() - cut, cipher, out);
    rewriter.Flush(out);
    return out;
}

}  // namespace

TEST(DecryptStringsTest, StringsAreDecryptedIntoHexWhereverTheTextIsCut) {
    struct Case {
        std::string in, out;
    };
    // 'a' 61 -> 60, 'b' 62 -> 63, 'c' 63 -> 62, ')' 29 -> 28, '(' 28 -> 29.
    const Case cases[] = {
        {"<< /T (abc) /V <616263> >>", "<< /T <606362> /V <606362> >>"},
        {"<</T(a\\)b\\\\)>>", "<</T<6028635D>>>"},
        {"(a(b)c)", "<6029632862>"},  // balanced parentheses inside are bytes
        {"(\\141\\142\\n\\\r\nc)", "<60630B62>"},
        {"<6 1\n6>", "<6061>"},  // the odd last digit is followed by 0
        {"[<>()]", "[<><>]"},
        {"% a (comment) is no string\r(a)", "% a (comment) is no string\r<60>"},
        {"/Name(a)/Dest [3 0 R /XYZ 0 0 0]", "/Name<60>/Dest [3 0 R /XYZ 0 0 0]"},
        {"<< /Kids [4 0 R] >>\rendobj\r", "<< /Kids [4 0 R] >>\rendobj\r"},
        {"/T (not closed", "/T (not closed"},
        {"/T <61", "/T <61"},
    };
    for (const Case& c : cases) {
        for (size_t cut = 0; cut <= c.in.size(); ++cut) {
            EXPECT_EQ(Rewrite(c.in, cut), c.out) << c.in << " cut at " << cut;
        }
    }
}

TEST(DecryptStringsTest, EveryPieceIsPassedOnInOrder) {
    FlipBits cipher;
    PdfStringRewriter rewriter;
    rewriter.Begin();
    std::string out;
    const std::string text = "1 0 obj << /A (a) /B [(b) <63>] >> endobj\r";
    for (char c : text) rewriter.Feed(&c, 1, cipher, out);
    EXPECT_TRUE(rewriter.IsInText());
    rewriter.Flush(out);
    EXPECT_EQ(out, "1 0 obj << /A <60> /B [<63> <62>] >> endobj\r");
    // A new object starts in plain text even after an unfinished string.
    out.clear();
    rewriter.Feed("(x", 2, cipher, out);
    EXPECT_FALSE(rewriter.IsInText());
    rewriter.Begin();
    rewriter.Feed("(a)", 3, cipher, out);
    EXPECT_EQ(out, "<60>");
}
