// The decryption set-up: reading the encryption dictionary and the document
// ID, choosing the handler, the password prompt and the flags that steer the
// workers; the decryption of stream data and of the strings of copied objects.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/PdfEncryptRC4.h"
#include "engine/PdfStringRewriter.h"
#include "tests/support/TestPdf.h"
#include "tests/support/WriterProbe.h"

namespace {

// The exact error text expected whenever the set-up refuses an encryption: an unsupported handler,
// a missing or non-string /O or /U, or an inline dictionary.
const char16_t kUnsupported[] = u"The PDF document is protected with an encryption not supported by the software.";

// Copies exactly n bytes from p, so embedded zero bytes and bytes above 0x7f compare exactly; no
// terminator is looked for.
std::string Bytes(const unsigned char* p, int n) { return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)); }

// Builds a 32-byte literal whose first byte marks the key, 'o' or 'u', so /O and /U parsed into
// each other's field fail the comparison.
std::string Thirty2(char first) {
    std::string s(32, 'x');
    s[0] = first;
    return s;
}

// A source whose object 6 is the given encryption dictionary text.
struct SetUpBench {
    testsupport::ScratchFolder dir;
    testsupport::RecordingOwner owner;
    testsupport::TestWriter writer;
    testsupport::SourceBuilder source;

    // Builds a source whose object 1 is a bare catalog and object 6 is the given text, and writes
    // it to enc.pdf. The owner is set before any set-up, so every password prompt is recorded in
    // owner.passwordPrompts.
    explicit SetUpBench(const std::string& encryptObject) {
        source.Add(1, "1 0 obj\n<< /Type /Catalog >>\nendobj\n");
        source.Add(6, encryptObject);
        source.Finish(1);
        testsupport::WriteFileBytes(dir.Path() + "/enc.pdf", source.bytes);
        writer.m_pOwner = &owner;
        writer.m_bContinue = true;
        EXPECT_TRUE(writer.UseSource(dir.File("enc.pdf"), source));
    }
    // The default ID has the shape the trailer reader hands on: a leading blank, a 16-byte hex
    // first string and a one-byte second string.
    bool Run(const std::u16string& id = u" [<00112233445566778899aabbccddeeff><00>]") {
        return writer.SetUpDecryption(6, id);
    }
    // Reads the parameters that the last Run parsed, through a WriterProbe built on the bench's
    // writer.
    const ST_ENCRYPT_PARAMS& P() { return WriterProbe(writer).EncryptParams(); }
};

}  // namespace

TEST(DecryptSetUpTest, DictionaryEntriesAndStringValues) {
    const std::string o32 = Thirty2('o'), u32 = Thirty2('u');
    const std::string oHex = "94e8094419662a774442fb072e3d9f19e9d130ec09a4d0061e78fe920f7ab62f";
    std::string oHexBytes;
    // Turns oHex into raw bytes two digits at a time with std::stoi in base 16, e.g. "94" gives
    // 0x94; a hex /O or /U must parse to exactly these bytes.
    for (size_t i = 0; i < oHex.size(); i += 2) oHexBytes.push_back(static_cast<char>(std::stoi(oHex.substr(i, 2), nullptr, 16)));
    // V, R, P and Length are the expected parsed numbers; an absent /P is expected as 0 and an
    // absent /Length as 40. oHex is the expected bOHex: true only where /O is written in angle
    // brackets.
    struct Case {
        const char* name;
        std::string object;
        int V, R, P, Length;
        std::string O, U;
        bool oHex;
    };
    // Traces: "<41 4>" gives 0x41 0x40 because blanks inside are skipped and an odd last digit is
    // padded with 0; /P 4294967292 gives 4294967292 - 2^32 = -4; "\3779" gives 0xff then '9'
    // because an octal escape takes at most three digits; a backslash before a line end drops
    // both; a raw CR LF or lone CR inside a literal becomes LF; /Length 16 and /V 9 of the nested
    // /CF are not taken as top-level values.
    const Case cases[] = {
        {"whole object on one line, no blanks",
         "6 0 obj<</Filter/Standard/V 2/R 3/Length 128/P -1028/O(" + o32 + ")/U(" + u32 + ")>>endobj", 2, 3, -1028,
         128, o32, u32, false},
        {"one key per line, LF ends",
         "6 0 obj\n<<\n/Filter /Standard\n/V 1\n/R 2\n/P -44\n/O (" + o32 + ")\n/U (" + u32 + ")\n>>\nendobj\n", 1, 2,
         -44, 40, o32, u32, false},
        {"hexadecimal values followed by a blank, as qpdf writes them",
         "6 0 obj\n<< /Filter /Standard /Length 40 /O <" + oHex + "> /P -4 /R 2 /U <" + oHex + "> /V 1 >>\nendobj\n",
         1, 2, -4, 40, oHexBytes, oHexBytes, true},
        {"hexadecimal value with white space inside and an odd last digit",
         "6 0 obj\n<< /V 2 /R 3 /O <94e8 0944\r\n1966> /U <41 4> >>\nendobj\n", 2, 3, 0, 40,
         std::string("\x94\xe8\x09\x44\x19\x66"), std::string("\x41\x40"), true},
        {"octal and character escapes, a slash and nested parentheses",
         "6 0 obj\n<< /V 2 /R 3 /O (\\001\\02\\3779\\n\\r\\t\\b\\f\\(\\)\\\\a/b(c)) /U (x\\\r\ny\\\nz) /P 4294967292 >>\nendobj",
         2, 3, -4, 40, std::string("\x01\x02\xff" "9\n\r\t\b\f()\\a/b(c)"), "xyz", false},
        {"literal values with blanks before the next key, and a raw line end",
         "6 0 obj << /O (ab\r\ncd\ref) /U (" + u32 + ") /R 3 /V 2 /Length 64 >> endobj", 2, 3, 0, 64,
         "ab\ncd\nef", u32, false},
        {"one token a line, comments between keys and values, a nested dictionary's keys left alone",
         "6 0 obj\n<<\n/Filter\n/Standard\n/V % version\n2\n/R\r\n3\r/Length\t% bits\r\n128\f/CF << /StdCF << /Length 16 "
         "/V 9 >> >> /P\n-44\n/O\n(" + o32 + ")\n/U % user\n(" + u32 + ")\n>>\nendobj\n", 2, 3, -44, 128, o32, u32, false},
        {"a line break or endobj inside a string does not end the dictionary",
         "6 0 obj\n<< /O (endobj\n) /U <00> /V 1 /R 2 >>\nendobj\n", 1, 2, 0, 40, "endobj\n",
         std::string(1, '\0'), false},
    };
    // SCOPED_TRACE labels each failure with the case name, since a single loop runs every layout.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUpBench bench(c.object);
        EXPECT_FALSE(bench.Run());  // not a real key: the prompt comes and is cancelled
        EXPECT_EQ(bench.writer.GetLastErrorText(), u"Password prompt cancelled");
        EXPECT_EQ(bench.P().nV, c.V);
        EXPECT_EQ(bench.P().nR, c.R);
        EXPECT_EQ(bench.P().nP, c.P);
        EXPECT_EQ(bench.P().nLength, c.Length);
        // Both buffers must exist before they are read, or the byte comparisons below would read
        // through null.
        ASSERT_TRUE(bench.P().pO && bench.P().pU);
        EXPECT_EQ(Bytes(bench.P().pO.get(), bench.P().nOLength), c.O);
        EXPECT_EQ(Bytes(bench.P().pU.get(), bench.P().nULength), c.U);
        // Two zero bytes must follow the last /O byte, so code that reads /O as text stops at its
        // end.
        EXPECT_EQ(bench.P().pO[static_cast<size_t>(bench.P().nOLength)], 0);
        EXPECT_EQ(bench.P().pO[static_cast<size_t>(bench.P().nOLength) + 1], 0);
        EXPECT_EQ(bench.P().bOHex, c.oHex);
    }
}

// Only the first string of the ID array is kept. A hex string keeps its digits as text with their
// case and without blanks, so "< 8af5 2bce >" gives "8af52bce". A literal has its escapes
// resolved, so "a\)b\061" gives "a)b1", octal 061 being '1'. An empty ID gives empty text with
// bIDHex false.
TEST(DecryptSetUpTest, FirstIdStringInEitherForm) {
    struct Case {
        std::u16string id;
        std::string text;
        bool hex;
    };
    const Case cases[] = {
        {u" [<8AF52BCE974053BA30A71F1440B1FAB8><00ff>] ", "8AF52BCE974053BA30A71F1440B1FAB8", true},
        {u"[< 8af5 2bce >]", "8af52bce", true},
        {u"[(0123456789abcdef)(fedcba9876543210)]", "0123456789abcdef", false},
        {u"[(a\\)b\\061)(x)]", "a)b1", false},
        {u" [(a/b)(c/d)] ", "a/b", false},  // as the trailer reader hands on a literal ID holding '/'
        {u"", "", false},
    };
    for (const Case& c : cases) {
        SetUpBench bench("6 0 obj\n<< /V 1 /R 2 /O <00> /U <00> >>\nendobj\n");
        // The result is ignored: with /O and /U of one zero byte the prompt comes and is
        // cancelled, and only the parsed ID is checked.
        bench.Run(c.id);
        ASSERT_TRUE(bench.P().pID);
        EXPECT_EQ(Bytes(bench.P().pID.get(), bench.P().nIDLength), c.text);
        // Like /O, the ID text ends in a zero byte, even when the text is empty.
        EXPECT_EQ(bench.P().pID[static_cast<size_t>(bench.P().nIDLength)], 0);
        EXPECT_EQ(bench.P().bIDHex, c.hex);
    }
}

// Covered: V 1 with R 3, AES under V 4, V 5 with R 6, a 256-bit RC4 length, a missing /U, and /O
// given as a number. Each must be refused before any prompt.
TEST(DecryptSetUpTest, UnsupportedHandlersAskNothing) {
    const std::string o = "/O <" + std::string(64, 'a') + "> /U <" + std::string(64, 'b') + ">";
    const std::string cases[] = {
        "6 0 obj\n<< /V 1 /R 3 " + o + " >>\nendobj\n",
        "6 0 obj\n<< /V 4 /R 4 /CF << /StdCF << /CFM /AESV2 /Length 16 >> >> " + o + " >>\nendobj\n",
        "6 0 obj\n<< /V 5 /R 6 " + o + " /OE <00> /UE <00> /Perms <00> >>\nendobj\n",
        "6 0 obj\n<< /V 2 /R 3 /Length 256 " + o + " >>\nendobj\n",
        "6 0 obj\n<< /V 2 /R 3 /O <00> >>\nendobj\n",       // no /U
        "6 0 obj\n<< /V 2 /R 3 /U (x) /O 12 >>\nendobj\n",  // /O is no string
    };
    for (const std::string& object : cases) {
        SCOPED_TRACE(object);
        SetUpBench bench(object);
        WriterProbe probe(bench.writer);
        // NewDocument is set beforehand, so the check below shows that a refusal leaves the flag
        // set.
        probe.NewDocument() = true;
        EXPECT_FALSE(bench.Run());
        EXPECT_EQ(bench.writer.GetLastErrorText(), kUnsupported);
        // A refusal creates no cipher object.
        EXPECT_EQ(probe.Encrypt(), nullptr);
        EXPECT_TRUE(bench.owner.passwordPrompts.empty());
        EXPECT_TRUE(probe.NewDocument());
        // A refusal is not recorded as a failed password.
        EXPECT_FALSE(probe.PasswordFailed());
    }
}

// With R 3 and no /Length the key is 40 bits, which KeyLength reports as 40 / 8 = 5 bytes.
TEST(DecryptSetUpTest, RevisionThreeWithoutLengthUsesFortyBitsOnAFreshWriter) {
    SetUpBench bench("6 0 obj\n<< /V 2 /R 3 /O <00> /U <00> >>\nendobj\n");
    bench.Run();
    ASSERT_NE(WriterProbe(bench.writer).Encrypt(), nullptr);
    EXPECT_EQ(WriterProbe(bench.writer).Encrypt()->KeyLength(), 5);
}

namespace {

// A small page with an annotation and a link, encrypted by qpdf.
std::string PlainSource() {
    testsupport::SourceBuilder s;
    s.Add(1, "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    s.Add(2, "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n");
    s.Add(3, "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [5 0 R] >>\nendobj\n");
    const std::string content = "0 0 1 rg 20 20 100 100 re f";
    s.Object(4, testsupport::StreamObject(content));
    // The annotation holds a literal string with escaped parentheses, so the encrypted file has a
    // string to decrypt as well as the content stream.
    s.Add(5, "5 0 obj\n<< /Type /Annot /Subtype /Text /Rect [10 10 50 50] /Contents (Hello \\(note\\)) >>\nendobj\n");
    s.Finish(1);
    return s.bytes;
}

struct EncryptedSource {
    testsupport::ScratchFolder dir;
    std::string path;
    std::string bytes;
    // Byte offset of each in-use object, keyed by object number, as read from the cross-reference
    // table.
    std::map<int, int64_t> offsets;
    int encryptObject = 0;
    std::u16string id;

    // qpdf arguments such as "--encrypt user owner 128 --use-aes=n --". The
    // objects are listed from the file's one cross-reference table.
    explicit EncryptedSource(const std::string& encryptArgs) {
        testsupport::WriteFileBytes(dir.Path() + "/plain.pdf", PlainSource());
        path = dir.Path() + "/enc.pdf";
        std::string out;
        // --compress-streams=n keeps stream data uncompressed, so decrypting it gives the content
        // text directly; --allow-weak-crypto lets qpdf write the 40-bit and RC4 cases.
        int rc = testsupport::RunCommand("qpdf --allow-weak-crypto --compress-streams=n " + encryptArgs + " '" +
                                             dir.Path() + "/plain.pdf' '" + path + "'",
                                         &out);
        EXPECT_EQ(rc, 0) << out;
        bytes = testsupport::ReadFileBytes(path);
        size_t sx = bytes.rfind("startxref");
        // sx + 10 skips "startxref" (9 characters) and one line-end byte before the offset is
        // read; the newline after that offset ends the "xref" keyword line.
        size_t pos = bytes.find('\n', static_cast<size_t>(std::atoll(bytes.c_str() + sx + 10))) + 1;
        int first = 0, count = 0;
        // Reads the subsection header: the first object number and the number of entries.
        std::sscanf(bytes.c_str() + pos, "%d %d", &first, &count);
        pos = bytes.find('\n', pos) + 1;
        // Each entry is 20 bytes: a 10-digit offset, a blank, a 5-digit generation, a blank, then
        // the type byte at index 17. Only 'n' (in-use) entries are kept; 'f' entries are skipped.
        for (int n = first; n < first + count; ++n, pos += 20) {
            if (bytes[pos + 17] == 'n') offsets[n] = std::atoll(bytes.c_str() + pos);
        }
        // The /Encrypt key is searched after the last "trailer" unless startxref lies in the first
        // 200 bytes. Then it is searched from the file start. The + 8 skips "/Encrypt", so atoi
        // stops at the blank before the generation.
        size_t e = bytes.find("/Encrypt", sx > 200 ? bytes.rfind("trailer") : 0);
        encryptObject = std::atoi(bytes.c_str() + e + 8);
        size_t i = bytes.find("/ID", bytes.rfind("trailer"));
        size_t close = bytes.find(']', i);
        // Takes the text from just after "/ID" through the first ']' and widens it byte by byte,
        // keeping any leading blank.
        id = platform::WidenBytes(bytes.substr(i + 3, close + 1 - (i + 3)));
    }

    // Registers every in-use object at generation 0 and installs one trailer holding only /Encrypt
    // and /ID. This lets StartSourceDecryption run without ReadDocumentStructure.
    void Attach(testsupport::TestWriter& writer, testsupport::RecordingOwner& owner) {
        writer.m_pOwner = &owner;
        writer.m_bContinue = true;
        ASSERT_TRUE(writer.OpenPdfFile(platform::FromUtf8(path)));
        for (const auto& [n, off] : offsets) WriterProbe(writer).AddObjectEntry(ST_OBJECT_INFO{n, 0, off});
        ST_TRAILER trailer;
        trailer.nEncrypt = encryptObject;
        trailer.strID = id;
        WriterProbe(writer).Trailers() = {trailer};
    }
};

}  // namespace

TEST(DecryptSetUpTest, PasswordsOfQpdfFiles) {
    struct Case {
        const char* args;
        std::vector<std::u16string> answers;
        bool result;
        const char16_t* error;  // nullptr: unchanged
        size_t prompts;
    };
    // An empty user password opens without a prompt. Either the user or the owner password is
    // accepted. A wrong answer gives "Wrong password", and no answer counts as a cancelled prompt.
    const Case cases[] = {
        {"--encrypt '' owner 40 --", {}, true, nullptr, 0},
        {"--encrypt '' owner 128 --use-aes=n --", {}, true, nullptr, 0},
        {"--encrypt user owner 40 --", {u"user"}, true, nullptr, 1},
        {"--encrypt user owner 128 --use-aes=n --", {u"owner"}, true, nullptr, 1},
        {"--encrypt user owner 128 --use-aes=n --", {u"nobody"}, false, u"Wrong password", 1},
        {"--encrypt user owner 40 --", {}, false, u"Password prompt cancelled", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.args) + (c.answers.empty() ? "" : " answered"));
        EncryptedSource source(c.args);
        testsupport::RecordingOwner owner;
        owner.passwordAnswers = c.answers;
        testsupport::TestWriter writer;
        WriterProbe probe(writer);
        source.Attach(writer, owner);
        ASSERT_TRUE(probe.NewDocument());
        // A known error text set first shows whether a successful set-up leaves the error text
        // untouched.
        writer.SetLastErrorText(u"before");
        EXPECT_EQ(writer.StartSourceDecryption(), c.result);
        EXPECT_EQ(writer.GetLastErrorText(), c.error ? c.error : u"before");
        EXPECT_EQ(owner.passwordPrompts.size(), c.prompts);
        if (c.prompts) {
            // The prompt carries only the file name, not the folder.
            EXPECT_EQ(owner.passwordPrompts[0], u"enc.pdf");
        }
        // After one set-up, whatever its result, NewDocument is cleared and DecryptStreams is set,
        // and PasswordFailed mirrors the result.
        EXPECT_FALSE(probe.NewDocument());
        EXPECT_TRUE(probe.DecryptStreams());
        EXPECT_EQ(probe.PasswordFailed(), !c.result);
        // The set-up runs once per new document.
        EXPECT_TRUE(writer.StartSourceDecryption());
        // The second call asked nothing: the count of prompts is unchanged.
        EXPECT_EQ(owner.passwordPrompts.size(), c.prompts);
        if (!c.result) {
            // The next opening of the same file asks again.
            writer.ClosePdfFile();
            ASSERT_TRUE(writer.OpenPdfFile(platform::FromUtf8(source.path)));
            // Reopening and rereading the structure set NewDocument again. Every failing case uses
            // the user password "user", so the new answer succeeds.
            ASSERT_TRUE(writer.ReadDocumentStructure());
            EXPECT_TRUE(probe.NewDocument());
            owner.passwordAnswers = {u"user"};
            EXPECT_TRUE(writer.StartSourceDecryption());
            EXPECT_EQ(owner.passwordPrompts.size(), c.prompts + 1);
        }
    }
}

// RC4 keeps the length, so each output buffer is sized to the plain content.
TEST(DecryptSetUpTest, StreamDataIsDecryptedWithItsObjectKey) {
    for (const char* args : {"--encrypt '' owner 40 --", "--encrypt '' owner 128 --use-aes=n --"}) {
        EncryptedSource source(args);
        testsupport::RecordingOwner owner;
        testsupport::TestWriter writer;
        WriterProbe probe(writer);
        source.Attach(writer, owner);
        ASSERT_TRUE(writer.StartSourceDecryption());
        const std::string content = "0 0 1 rg 20 20 100 100 re f";
        // qpdf renumbers: the content stream is the file's only stream.
        size_t at = source.bytes.find("stream\n") + 7;
        size_t header = source.bytes.rfind(" 0 obj", at);
        // The object number is read from the start of the header line that comes last before the
        // data.
        int number = std::atoi(source.bytes.c_str() + source.bytes.rfind('\n', header) + 1);
        const auto* stored = reinterpret_cast<const unsigned char*>(source.bytes.data() + at);
        std::string out(content.size(), '\0');
        // The object and generation must be set before DecryptStreamData, because the key used to
        // decrypt depends on them.
        probe.DecryptObject() = number;
        probe.DecryptGeneration() = 0;
        ASSERT_TRUE(writer.DecryptStreamData(reinterpret_cast<unsigned char*>(&out[0]), stored,
                                             static_cast<int>(content.size())));
        EXPECT_EQ(out, content) << args;
        // Each stream starts a fresh keystream: the same call gives the same bytes.
        std::string again(content.size(), '\0');
        writer.DecryptStreamData(reinterpret_cast<unsigned char*>(&again[0]), stored, static_cast<int>(content.size()));
        EXPECT_EQ(again, content);
        // The next object number gives another object key, so the same stored bytes no longer
        // decrypt to the content.
        probe.DecryptObject() = number + 1;
        writer.DecryptStreamData(reinterpret_cast<unsigned char*>(&again[0]), stored, static_cast<int>(content.size()));
        EXPECT_NE(again, content);
    }
}

TEST(DecryptSetUpTest, WhichTrailerStartsTheSetUp) {
    SetUpBench bench("6 0 obj\n<< /V 1 /R 2 /O <00> /U <00> >>\nendobj\n");
    auto trailer = [](int encrypt, std::u16string id, bool inlineEncrypt = false) {
        ST_TRAILER t;
        t.nEncrypt = encrypt;
        t.strID = std::move(id);
        t.bEncryptInline = inlineEncrypt;
        return t;
    };
    auto& w = bench.writer;
    WriterProbe probe(w);
    // No /Encrypt: nothing to do.
    probe.Trailers() = {trailer(0, u"[<00><00>]")};
    probe.NewDocument() = true;
    EXPECT_TRUE(w.StartSourceDecryption());
    EXPECT_FALSE(probe.DecryptStreams());
    EXPECT_TRUE(bench.owner.passwordPrompts.empty());

    // /Encrypt without /ID: set up with an empty document ID, not copied as stored.
    probe.Trailers() = {trailer(6, u"")};
    // The prompt comes and is cancelled, while nIDLength stays 0 and DecryptStreams is still set.
    EXPECT_FALSE(w.StartSourceDecryption());
    EXPECT_TRUE(probe.DecryptStreams());
    EXPECT_EQ(probe.EncryptParams().nIDLength, 0);
    EXPECT_EQ(bench.owner.passwordPrompts.size(), 1u);
    EXPECT_EQ(w.GetLastErrorText(), u"Password prompt cancelled");

    // The ID of an older trailer that has both.
    probe.NewDocument() = true;
    // The first trailer has /Encrypt but no /ID, and the second has both; the ID is taken from the
    // second.
    probe.Trailers() = {trailer(6, u""), trailer(6, u"[<abcd><abcd>]")};
    w.StartSourceDecryption();
    // This reads pID as C text, which holds because the ID is kept zero-terminated.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(probe.EncryptParams().pID.get())), "abcd");

    // An inline dictionary is refused.
    probe.NewDocument() = true;
    // DecryptStreams is cleared first, so the check below shows that the refusal does not set it.
    probe.DecryptStreams() = false;
    probe.Trailers() = {trailer(0, u"[<00><00>]", true)};
    EXPECT_FALSE(w.StartSourceDecryption());
    EXPECT_EQ(w.GetLastErrorText(), kUnsupported);
    EXPECT_FALSE(probe.DecryptStreams());
    EXPECT_TRUE(probe.NewDocument());
}

TEST(DecryptSetUpTest, FileKeysOfProducersFixturesMatchQpdf) {
    int tested = 0;
    for (const testsupport::FixtureInfo& f : testsupport::LoadManifest()) {
        // Only fixtures tagged RC4 revision 2 or 3 are checked.
        if (!f.Has("rc4-r2") && !f.Has("rc4-r3")) continue;
        SCOPED_TRACE(f.file);
        ++tested;
        std::string bytes = testsupport::ReadFileBytes(f.Path());
        // The last trailer's /Encrypt reference and /ID, and the object's offset, found by hand.
        size_t trailer = bytes.rfind("trailer");
        size_t e = bytes.find("/Encrypt", trailer);
        ASSERT_NE(e, std::string::npos);
        int number = std::atoi(bytes.c_str() + e + 8);
        size_t idAt = bytes.find("/ID", trailer);
        std::u16string id = platform::WidenBytes(bytes.substr(idAt + 3, bytes.find(']', idAt) + 1 - (idAt + 3)));
        std::string header = "\n" + std::to_string(number) + " 0 obj";
        // The + 1 steps past the newline, so the offset points at the first digit of the object
        // number.
        size_t offset = bytes.rfind(header, trailer) + 1;

        testsupport::RecordingOwner owner;
        owner.passwordAnswers = {platform::FromUtf8(f.userPassword)};
        testsupport::TestWriter writer;
        WriterProbe probe(writer);
        writer.m_pOwner = &owner;
        writer.m_bContinue = true;
        ASSERT_TRUE(writer.OpenPdfFile(platform::FromUtf8(f.Path())));
        probe.AddObjectEntry(ST_OBJECT_INFO{number, 0, static_cast<int64_t>(offset)});
        // Calls the set-up directly with the object number and ID, without a trailer list.
        ASSERT_TRUE(writer.SetUpDecryption(number, id)) << platform::ToUtf8(writer.GetLastErrorText());
        // A prompt is expected only when the fixture lists a user password.
        EXPECT_EQ(owner.passwordPrompts.size(), f.userPassword.empty() ? 0u : 1u);

        std::string shown;
        testsupport::RunCommand("qpdf --show-encryption --show-encryption-key --password='" + f.userPassword + "' '" +
                                    f.Path() + "'",
                                &shown);
        size_t k = shown.find("Encryption key = ");
        ASSERT_NE(k, std::string::npos) << shown;
        // The + 17 skips "Encryption key = "; the key is read up to the end of that line.
        std::string expected = shown.substr(k + 17, shown.find('\n', k) - (k + 17));
        static const char kDigits[] = "0123456789abcdef";
        std::string ours;
        // Writes each key byte as two lowercase hex digits, e.g. 0xA7 gives 'a' (0xA7 >> 4 = 10)
        // and '7' (0xA7 & 15).
        for (int i = 0; i < probe.Encrypt()->KeyLength(); ++i) {
            ours.push_back(kDigits[probe.Encrypt()->FileKey()[i] >> 4]);
            ours.push_back(kDigits[probe.Encrypt()->FileKey()[i] & 15]);
        }
        EXPECT_EQ(ours, expected);
    }
    // At least seven fixtures must be checked, so an emptied manifest cannot pass.
    EXPECT_GE(tested, 7);
}
