// Encrypted sources from real producers, split and merged: the outputs pass
// qpdf --check, render like the decrypted source, and their annotation and
// link strings read as in the source. AES sources are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "engine/Md5.h"
#include "engine/PdfEncryptRC4.h"
#include "engine/PdfWriter.h"
#include "engine/Rc4.h"
#include "tests/support/TestPdf.h"
#include "platform/core/Files.h"
#include "platform/core/Text.h"
#include "tests/support/TestSupport.h"

using testsupport::FixtureInfo;

namespace {

// Exact text the writer reports for a refused encryption. The AES test and the inline-trailer test
// compare GetLastErrorText against it with EXPECT_EQ, so both depend on this wording character for
// character.
const char16_t kUnsupported[] = u"The PDF document is protected with an encryption not supported by the software.";

// Keeps the manifest rows tagged both "encrypted" and tag, in manifest order. An unknown tag gives
// an empty list, which the callers' count ASSERT then reports.
std::vector<FixtureInfo> Fixtures(const std::string& tag) {
    std::vector<FixtureInfo> out;
    for (const FixtureInfo& f : testsupport::LoadManifest()) {
        if (f.Has("encrypted") && f.Has(tag)) out.push_back(f);
    }
    return out;
}

// The text values of every /Contents and /URI string, as qpdf reads them.
std::vector<std::string> AnnotationStrings(const std::string& pdf, const std::string& password) {
    std::string json;
    // An empty password adds no option, so qpdf opens the file with no password. A non-empty one
    // is wrapped in single quotes for the shell.
    std::string pw = password.empty() ? "" : " --password='" + password + "'";
    testsupport::RunCommand("qpdf --json=2 --json-key=qpdf" + pw + " '" + pdf + "'", &json);
    std::vector<std::string> values;
    // Only string values match: qpdf's JSON writes text strings as "u:..." and binary ones as "b:"
    // plus hex. A value such as a page's "/Contents": "4 0 R" stream reference starts otherwise
    // and never lands in the list.
    static const std::regex kString("\"/(Contents|URI)\": \"([ub]:[^\"]*)\"");
    for (std::sregex_iterator it(json.begin(), json.end(), kString), end; it != end; ++it) {
        // Group 1 is the key and group 2 the prefixed value, giving entries such as
        // "Contents=u:Note without an ID".
        values.push_back((*it)[1].str() + "=" + (*it)[2].str());
    }
    // Sorting makes the result independent of object order, which differs between a source and its
    // parts or merged file. Callers can then compare the two lists directly.
    std::sort(values.begin(), values.end());
    return values;
}

// One writer per job, tied to a recording owner. passwordAnswers supplies the answers to its
// password prompts, and passwordPrompts records those prompts. outputs holds the kept files in the
// order they were finished. One Job can run several Split or Merge calls in turn, as some tests
// below do.
struct Job {
    testsupport::ScratchFolder dir;
    testsupport::RecordingOwner owner;
    CPdfWriter writer;
    std::vector<std::string> outputs;

    Job() {
        // The owner is attached before PrepareForJob, and m_bContinue is set only after it
        // returns.
        writer.m_pOwner = &owner;
        writer.PrepareForJob();
        writer.m_bContinue = true;
    }

    // Opens and reads a source; its page count, or -1.
    int Open(const std::string& path) {
        // ReadDocumentStructure runs only if the open succeeded, and either failure gives -1.
        // Callers also treat a page count of 0 as failure.
        if (!writer.OpenPdfFile(platform::FromUtf8(path)) || !writer.ReadDocumentStructure()) return -1;
        return writer.LoadPageList();
    }

    // Keeps the finished work file under the given name.
    void Keep(const std::string& name) {
        // The work file's bytes are copied into the scratch folder and the work file is deleted,
        // so each finished part or merged file survives under its own name.
        std::string bytes = testsupport::ReadFileBytes(platform::ToUtf8(writer.GetTempOutputFile()));
        outputs.push_back(dir.Path() + "/" + name);
        testsupport::WriteFileBytes(outputs.back(), bytes);
        platform::DeleteOneFile(writer.GetTempOutputFile());
    }

    // Splits the source into parts of one page each.
    bool Split(const std::string& path) {
        // The first failure returns false without ClosePdfFile, leaving the source open. A caller
        // reusing the Job therefore closes it itself, as the password test does.
        int pages = Open(path);
        if (pages <= 0) return false;
        for (int p = 0; p < pages; ++p) {
            // Page indexes are zero-based while part names count from 1: p = 0 writes "part
            // 1.pdf".
            std::string name = "part " + std::to_string(p + 1) + ".pdf";
            if (!writer.OpenOutput(dir.File(name))) return false;
            // m_nSourcePageCount is set again for each page, after that page's OpenOutput.
            writer.m_nSourcePageCount = pages;
            PageIndexList list{platform::ToText(p)};
            if (!writer.WritePages(&list, SPLIT_BY_PAGE_COUNT, false)) return false;
            if (!writer.FinishSplitFile()) return false;
            Keep(name);
        }
        writer.ClosePdfFile();
        return true;
    }

    // Merges all pages of the sources, in order, into one file.
    bool Merge(const std::vector<std::string>& paths) {
        // The single output is opened before any source, so every source's pages go into one file.
        // Each source is opened, its pages appended one at a time with m_nSourceNumber counting
        // sources from 1, and closed before the next is opened. Any failure returns before
        // FinishMergedFile and Keep, leaving outputs empty.
        if (!writer.OpenOutput(dir.File("merged.pdf"))) return false;
        int number = 0;
        for (const std::string& path : paths) {
            int pages = Open(path);
            if (pages <= 0) return false;
            ++number;
            for (int p = 0; p < pages; ++p) {
                writer.m_nSourceNumber = number;
                writer.m_nSourcePageCount = pages;
                PageIndexList list{platform::ToText(p)};
                if (!writer.WritePages(&list, SPLIT_BY_PAGE_COUNT, true)) return false;
            }
            writer.ClosePdfFile();
        }
        if (!writer.FinishMergedFile()) return false;
        Keep("merged.pdf");
        return true;
    }
};

// Runs qpdf's check on the file, then compares renderings of source pages (opened with the user
// password) against output pages counted from 1. With firstPage 3 and pages 1, source page 3 is
// compared with output page 1.
void ExpectReadableLikeSource(const FixtureInfo& f, const std::string& output, int firstPage, int pages) {
    std::string message;
    EXPECT_TRUE(testsupport::QpdfCheckOutput(output, &message)) << output << "\n" << message;
    for (int p = 0; p < pages; ++p) {
        EXPECT_TRUE(testsupport::PagesRenderAlike(f.Path(), firstPage + p, output, p + 1, f.userPassword, "", &message))
            << message;
    }
}

}  // namespace

TEST(DecryptEndToEndTest, SplitPartsOfRc4SourcesReadLikeTheDecryptedSource) {
    // RC4 revision 2 and revision 3 fixtures are tested together. At least five are required, so
    // the loop cannot pass on a nearly empty manifest.
    std::vector<FixtureInfo> fixtures = Fixtures("rc4-r2");
    for (const FixtureInfo& f : Fixtures("rc4-r3")) fixtures.push_back(f);
    ASSERT_GE(fixtures.size(), 5u);
    for (const FixtureInfo& f : fixtures) {
        SCOPED_TRACE(f.file);
        Job job;
        // There is a single answer: a source with a user password must prompt exactly once, and
        // one with an empty user password must not prompt at all.
        job.owner.passwordAnswers = {platform::FromUtf8(f.userPassword)};
        ASSERT_TRUE(job.Split(f.Path())) << platform::ToUtf8(job.writer.GetLastErrorText());
        EXPECT_EQ(job.owner.passwordPrompts.size(), f.userPassword.empty() ? 0u : 1u);
        // One part per source page, so the part count must equal the manifest's page count.
        ASSERT_EQ(static_cast<int>(job.outputs.size()), f.pages);
        std::vector<std::string> outStrings;
        for (int p = 0; p < f.pages; ++p) {
            ExpectReadableLikeSource(f, job.outputs[static_cast<size_t>(p)], p + 1, 1);
            for (const std::string& s : AnnotationStrings(job.outputs[static_cast<size_t>(p)], "")) outStrings.push_back(s);
        }
        std::sort(outStrings.begin(), outStrings.end());
        // The source is read with its owner password, and its sorted strings must equal those of
        // all the parts together.
        std::vector<std::string> sourceStrings = AnnotationStrings(f.Path(), f.ownerPassword);
        if (f.Has("annots")) {
            EXPECT_FALSE(sourceStrings.empty());  // a form's strings are the form tests' part
        }
        EXPECT_EQ(outStrings, sourceStrings);

        // Opened with the owner password, the parts are the same bytes.
        if (f.userPassword.empty()) continue;
        Job owner;
        owner.owner.passwordAnswers = {platform::FromUtf8(f.ownerPassword)};
        ASSERT_TRUE(owner.Split(f.Path())) << platform::ToUtf8(owner.writer.GetLastErrorText());
        ASSERT_EQ(owner.outputs.size(), job.outputs.size());
        for (size_t p = 0; p < job.outputs.size(); ++p) {
            EXPECT_EQ(testsupport::ReadFileBytes(owner.outputs[p]), testsupport::ReadFileBytes(job.outputs[p]));
        }
    }
}

TEST(DecryptEndToEndTest, MergedFileOfRc4SourcesReadsLikeTheDecryptedSources) {
    // An unencrypted source between two encrypted ones of different revisions.
    const std::vector<std::string> names{"qpdf-rc4-40-user.pdf", "gs-annots.pdf", "gs-rc4-r3-user.pdf",
                                         "qpdf-rc4-128-empty.pdf"};
    // sources follows the manifest's order, not the order of names. That order sets both the merge
    // order and the order in which answers are pushed below, so the answers line up with the
    // prompts only in that order.
    std::vector<FixtureInfo> sources;
    for (const FixtureInfo& f : testsupport::LoadManifest()) {
        if (std::find(names.begin(), names.end(), f.file) != names.end()) sources.push_back(f);
    }
    // Each listed name must be found in the manifest, otherwise the test stops here.
    ASSERT_EQ(sources.size(), names.size());
    Job job;
    std::vector<std::string> paths;
    for (const FixtureInfo& f : sources) {
        paths.push_back(f.Path());
        // Only sources with a non-empty user password get an answer, as only they are expected to
        // prompt.
        if (!f.userPassword.empty()) job.owner.passwordAnswers.push_back(platform::FromUtf8(f.userPassword));
    }
    ASSERT_TRUE(job.Merge(paths)) << platform::ToUtf8(job.writer.GetLastErrorText());
    // Two prompts in all, one per source whose user password is not empty.
    EXPECT_EQ(job.owner.passwordPrompts.size(), 2u);
    const std::string& merged = job.outputs.at(0);
    std::string message;
    EXPECT_TRUE(testsupport::QpdfCheckOutput(merged, &message)) << message;
    int page = 1;
    std::vector<std::string> sourceStrings;
    for (const FixtureInfo& f : sources) {
        // page keeps counting across sources. If the first source has 2 pages, the second source's
        // page 1 is compared with merged page 3.
        for (int p = 1; p <= f.pages; ++p, ++page) {
            EXPECT_TRUE(testsupport::PagesRenderAlike(f.Path(), p, merged, page, f.userPassword, "", &message))
                << message;
        }
        for (const std::string& s : AnnotationStrings(f.Path(), f.ownerPassword)) sourceStrings.push_back(s);
    }
    std::sort(sourceStrings.begin(), sourceStrings.end());
    // The merged file, read without a password, must carry exactly the union of all four sources'
    // strings.
    EXPECT_EQ(AnnotationStrings(merged, ""), sourceStrings);
}

TEST(DecryptEndToEndTest, AesSourcesAreRefusedAndNothingIsCopied) {
    std::vector<FixtureInfo> fixtures = Fixtures("aes128");
    for (const FixtureInfo& f : Fixtures("aes256")) fixtures.push_back(f);
    // Exactly one fixture per AES tag is expected.
    ASSERT_EQ(fixtures.size(), 2u);
    for (const FixtureInfo& f : fixtures) {
        SCOPED_TRACE(f.file);
        // Split and merge are each checked with a fresh Job.
        for (bool merge : {false, true}) {
            Job job;
            EXPECT_FALSE(merge ? job.Merge({f.Path()}) : job.Split(f.Path()));
            EXPECT_EQ(job.writer.GetLastErrorText(), kUnsupported);
            // The refusal comes before any password prompt.
            EXPECT_TRUE(job.owner.passwordPrompts.empty());
            // The work file holds its header only: no object was copied.
            EXPECT_EQ(platform::FileSize(job.writer.GetTempOutputFile()), 16);
        }
    }
}

TEST(DecryptEndToEndTest, WrongAndCancelledPasswordsAndTheNextOpening) {
    for (const char* name : {"qpdf-rc4-128-user.pdf", "gs-rc4-r2-user.pdf"}) {
        SCOPED_TRACE(name);
        std::string path = testsupport::FixtureUtf8(name);
        Job job;
        job.owner.passwordAnswers = {u"not the password"};
        // On the first opening, the single wrong answer gives "Wrong password".
        EXPECT_FALSE(job.Split(path));
        EXPECT_EQ(job.writer.GetLastErrorText(), u"Wrong password");
        // Split returned early with the source still open, so it is closed before the next opening
        // on the same writer.
        job.writer.ClosePdfFile();
        // The prompt answers run out: cancelled.
        EXPECT_FALSE(job.Split(path));
        EXPECT_EQ(job.writer.GetLastErrorText(), u"Password prompt cancelled");
        // One prompt per opening: the wrong answer ends the first opening instead of asking again.
        EXPECT_EQ(job.owner.passwordPrompts.size(), 2u);
        job.writer.ClosePdfFile();
        // After both failed openings the work file is still header-only.
        EXPECT_EQ(platform::FileSize(job.writer.GetTempOutputFile()), 16);
    }
}

namespace {

// Uppercase hex, two digits per byte, high nibble first; for example, byte 0x3C becomes "3C". It
// builds the <...> hex strings of /O, /U and the annotation text.
std::string HexOf(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    return out;
}

// RC4 is its own inverse, so the same call encrypts or decrypts. data is taken by value and
// transformed in place in that copy.
std::string Rc4(const std::string& key, std::string data) {
    RC4State state;
    RC4KeySchedule(state, reinterpret_cast<const unsigned char*>(key.data()), key.size());
    auto* p = reinterpret_cast<unsigned char*>(&data[0]);
    RC4Crypt(state, p, p, data.size());
    return data;
}

// Returns the raw 16-byte MD5 digest, not hex, so it can be cut with substr and fed into the next
// hash.
std::string Md5Of(const std::string& data) {
    unsigned char digest[16];
    Md5::Digest(data.data(), data.size(), digest);
    return std::string(reinterpret_cast<char*>(digest), 16);
}

// A one-page source encrypted with 40-bit RC4 (revision 2, or revision 3
// without /Length, which then means 40 bits; empty user password) whose
// trailer has no /ID: its keys are made with an empty document ID, as readers
// take it. trailerEncrypt is the trailer's /Encrypt entry.
std::string NoIdSource(const std::string& trailerEncrypt, bool revision3 = false) {
    const std::string padding(reinterpret_cast<const char*>(PdfEncryptRC4::kPadding), 32);
    const std::string p("\xFC\xFF\xFF\xFF", 4);  // /P -4, low byte first
    // /O for the owner password "owner": the password plus the first 27 pad bytes makes 32 bytes.
    // Its MD5, cut to 5 bytes, is the RC4 key, and RC4 of the 32-byte pad with that key is /O.
    std::string O = Rc4(Md5Of(std::string("owner") + padding.substr(0, 27)).substr(0, 5), padding);
    // The empty user password is the whole pad. It is hashed with /O and /P, with no ID bytes
    // appended since the trailer has none, and cut to a 5-byte (40-bit) file key.
    std::string fileKey = Md5Of(padding + O + p).substr(0, 5);
    // Revision 2's /U is the pad encrypted with the file key.
    std::string U = Rc4(fileKey, padding);
    if (revision3) {
        // Revision 3 rehashes the 5-byte key 50 times. /U is then the MD5 of the pad (again with
        // no ID), run through 20 RC4 passes whose key bytes are XORed with the pass number 0 to
        // 19, and padded with 16 zero bytes.
        for (int pass = 0; pass < 50; ++pass) fileKey = Md5Of(fileKey).substr(0, 5);
        U = Md5Of(padding);
        for (int pass = 0; pass < 20; ++pass) {
            std::string key = fileKey;
            for (char& c : key) c = static_cast<char>(c ^ pass);
            U = Rc4(key, U);
        }
        U += std::string(16, '\0');
    }
    // Object key: the file key plus the object number as 3 bytes, low first (only the low byte is
    // set, enough for objects 4 and 5), and generation 0 as 2 bytes. This is hashed and cut to 5 +
    // 5 = 10 bytes.
    auto objectKey = [&](int n) { return Md5Of(fileKey + std::string{char(n), 0, 0, 0, 0}).substr(0, 10); };

    const std::string content = "0 0 1 rg 20 20 100 100 re f";
    testsupport::SourceBuilder s;
    s.Add(1, "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    s.Add(2, "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n");
    s.Add(3, "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [5 0 R] >>\nendobj\n");
    // The content stream and the annotation's /Contents string are each encrypted with their own
    // object's key. Object 6, the encryption dictionary, is written as plain text.
    s.Object(4, testsupport::StreamObject(Rc4(objectKey(4), content)));
    s.Add(5, "5 0 obj\n<< /Type /Annot /Subtype /Text /Rect [10 10 50 50] /Contents <" +
                 HexOf(Rc4(objectKey(5), "Note without an ID")) + "> >>\nendobj\n");
    // There is no /Length entry. Revision 2 is 40-bit in any case; for revision 3 a reader must
    // take the 40-bit default to match fileKey.
    s.Add(6, std::string("6 0 obj\n<< /Filter /Standard ") + (revision3 ? "/V 2 /R 3" : "/V 1 /R 2") + " /P -4 /O <" +
                 HexOf(O) + "> /U <" + HexOf(U) + "> >>\nendobj\n");
    // An empty argument falls back to the reference to object 6.
    s.Finish(1, trailerEncrypt.empty() ? " /Encrypt 6 0 R" : trailerEncrypt);
    return s.bytes;
}

}  // namespace

TEST(DecryptEndToEndTest, EncryptedSourceWithoutIdIsDecryptedWithAnEmptyId) {
    testsupport::ScratchFolder dir;
    std::string source = dir.Path() + "/noid.pdf";
    testsupport::WriteFileBytes(source, NoIdSource(""));
    // qpdf must read the built source's annotation without a password before the writer is tested,
    // so a failure below lies with the writer, not the builder.
    ASSERT_EQ(AnnotationStrings(source, ""), std::vector<std::string>{"Contents=u:Note without an ID"});
    for (bool merge : {false, true}) {
        Job job;
        // The user password is empty, so no prompt is expected. The single page gives one part, or
        // one merged file, at outputs[0].
        ASSERT_TRUE(merge ? job.Merge({source}) : job.Split(source)) << platform::ToUtf8(job.writer.GetLastErrorText());
        EXPECT_TRUE(job.owner.passwordPrompts.empty());
        const std::string& out = job.outputs.at(0);
        std::string message;
        EXPECT_TRUE(testsupport::QpdfCheckOutput(out, &message)) << message;
        EXPECT_TRUE(testsupport::PagesRenderAlike(source, 1, out, 1, "", "", &message)) << message;
        EXPECT_EQ(AnnotationStrings(out, ""), std::vector<std::string>{"Contents=u:Note without an ID"});
    }
}

// The values of one source's encryption dictionary do not carry over to the
// next: a 40-bit revision 3 source without /Length, read after a 128-bit one,
// opens with its empty password.
TEST(DecryptEndToEndTest, EncryptionValuesStartAfreshForEachSource) {
    testsupport::ScratchFolder dir;
    std::string source = dir.Path() + "/r3-40.pdf";
    // (qpdf takes a missing /Length as 128 bits here; poppler, like the
    // standard, as 40, so poppler's rendering is the reference.)
    testsupport::WriteFileBytes(source, NoIdSource("", true));
    for (bool merge : {false, true}) {
        SCOPED_TRACE(merge ? "merge" : "split");
        Job job;
        std::string first = testsupport::FixtureUtf8("qpdf-rc4-128-empty.pdf");
        // In the split case the same writer opens both sources in turn. In the merge case the
        // built source's page follows the fixture's pages.
        ASSERT_TRUE(merge ? job.Merge({first, source}) : job.Split(first) && job.Split(source))
            << platform::ToUtf8(job.writer.GetLastErrorText());
        EXPECT_TRUE(job.owner.passwordPrompts.empty());
        // outputs.back() is the built source's only part, or the merged file.
        const std::string& out = job.outputs.back();
        std::string message;
        EXPECT_TRUE(testsupport::QpdfCheckOutput(out, &message)) << message;
        // Merged page 4 is the built source's page, so the fixture's three pages come first.
        EXPECT_TRUE(testsupport::PagesRenderAlike(source, 1, out, merge ? 4 : 1, "", "", &message)) << message;
    }
}

TEST(DecryptEndToEndTest, EncryptDictionaryWrittenInTheTrailerIsRefused) {
    testsupport::ScratchFolder dir;
    std::string source = dir.Path() + "/inline.pdf";
    std::string bytes = NoIdSource("");
    // The same dictionary, written in place of the reference.
    size_t at = bytes.find("6 0 obj\n") + 8;
    std::string dictionary = bytes.substr(at, bytes.find("\nendobj", at) - at);
    // The keys do not depend on the trailer, so the second build has the same encrypted objects.
    // Object 6 stays in the file, but the trailer now holds the dictionary itself.
    bytes = NoIdSource(" /Encrypt " + dictionary);
    testsupport::WriteFileBytes(source, bytes);
    for (bool merge : {false, true}) {
        Job job;
        EXPECT_FALSE(merge ? job.Merge({source}) : job.Split(source));
        EXPECT_EQ(job.writer.GetLastErrorText(), kUnsupported);
        // The work file is still header-only, so the refusal came before any object was copied.
        EXPECT_EQ(platform::FileSize(job.writer.GetTempOutputFile()), 16);
    }
}

TEST(DecryptEndToEndTest, EncryptedDataStartingOrEndingWithALineEndByteKeepsIt) {
    // Encrypted data are random bytes: find object numbers whose keystream makes
    // the first stored byte a CR (after "stream" LF) or the last one an LF
    // (written right before "endstream", as qpdf does). /Length tells them apart.
    const std::string padding(reinterpret_cast<const char*>(PdfEncryptRC4::kPadding), 32);
    const std::string p("\xFC\xFF\xFF\xFF", 4);
    std::string O = Rc4(Md5Of(std::string("owner") + padding.substr(0, 27)).substr(0, 5), padding);
    std::string id = "0123456789abcdef";
    // With an /ID present, its 16 bytes end the hash input, unlike in NoIdSource.
    std::string fileKey = Md5Of(padding + O + p + id).substr(0, 5);
    std::string U = Rc4(fileKey, padding);
    // The object number takes two bytes, low first, with the third byte 0, so numbers up to 65535
    // get their key. For example, 300 gives the bytes 44 and 1.
    auto objectKey = [&](int n) {
        return Md5Of(fileKey + std::string{char(n & 0xFF), char(n >> 8), 0, 0, 0}).substr(0, 10);
    };
    const std::string contentA = "0 0 1 rg 20 20 100 100 re f", contentB = "1 0 0 rg 50 50 80 80 re f";
    // Both searches start at 10, above the fixed objects 1 to 6, and each try hits with a chance
    // of about 1 in 256. The b == a test keeps the two objects distinct.
    int a = 10, b = 10;
    while (Rc4(objectKey(a), contentA)[0] != '\r') ++a;
    while (Rc4(objectKey(b), contentB).back() != '\n' || b == a) ++b;
    const std::string stored_a = Rc4(objectKey(a), contentA), stored_b = Rc4(objectKey(b), contentB);

    testsupport::SourceBuilder s;
    s.Add(1, "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    s.Add(2, "2 0 obj\n<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>\nendobj\n");
    s.Add(3, "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + std::to_string(a) +
                 " 0 R >>\nendobj\n");
    s.Add(4, "4 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + std::to_string(b) +
                 " 0 R >>\nendobj\n");
    // Object 5 holds b's stored length as an indirect integer.
    s.Add(5, "5 0 obj\n" + std::to_string(stored_b.size()) + "\nendobj\n");
    s.Add(6, "6 0 obj\n<< /Filter /Standard /V 1 /R 2 /P -4 /O <" + HexOf(O) + "> /U <" + HexOf(U) + "> >>\nendobj\n");
    s.Object(a, testsupport::StreamObject(stored_a));
    // b's data follow "stream" CR LF and run straight into "endstream", so the trailing LF is data
    // and only /Length shows where the data end.
    s.Add(b, std::to_string(b) + " 0 obj\n<< /Length 5 0 R >>\nstream\r\n" + stored_b + "endstream\nendobj\n");
    s.Finish(1, " /Encrypt 6 0 R /ID [<" + HexOf(id) + "><" + HexOf(id) + ">]");
    testsupport::ScratchFolder dir;
    std::string source = dir.Path() + "/edges.pdf";
    testsupport::WriteFileBytes(source, s.bytes);

    Job split;
    ASSERT_TRUE(split.Split(source)) << platform::ToUtf8(split.writer.GetLastErrorText());
    std::string data;
    // --raw-stream-data prints the stored bytes, which the test expects to be the plaintext with
    // a's leading CR and b's trailing LF kept. The lookup by a and b expects each part to keep the
    // source's object numbers, and stderr is dropped.
    testsupport::RunCommand("{ qpdf --show-object=" + std::to_string(a) + " --raw-stream-data '" + split.outputs[0] +
                                "' 2>/dev/null; }",
                            &data);
    EXPECT_EQ(data, contentA);
    testsupport::RunCommand("{ qpdf --show-object=" + std::to_string(b) + " --raw-stream-data '" + split.outputs[1] +
                                "' 2>/dev/null; }",
                            &data);
    EXPECT_EQ(data, contentB);
    Job merge;
    ASSERT_TRUE(merge.Merge({source})) << platform::ToUtf8(merge.writer.GetLastErrorText());
    std::string message;
    // Each page is also compared by rendering, against the merged file's same page and against its
    // own part's page 1.
    for (int page = 1; page <= 2; ++page) {
        EXPECT_TRUE(testsupport::PagesRenderAlike(source, page, merge.outputs[0], page, "", "", &message)) << message;
        EXPECT_TRUE(testsupport::PagesRenderAlike(source, page, split.outputs[static_cast<size_t>(page - 1)], 1, "", "",
                                                  &message))
            << message;
    }
}

// RC4 revision 3 without /Length: the key has the format's default of 40
// bits, so the empty user password opens the file without a prompt. qpdf
// refuses that password; poppler and MuPDF read the file, and the outputs
// render as poppler shows the source.
TEST(DecryptEndToEndTest, Rc4WithoutLengthOpensWithTheEmptyPassword) {
    FixtureInfo f;
    // The last manifest row tagged "nolength" is used, and an empty file name means none was
    // found.
    for (const FixtureInfo& row : testsupport::LoadManifest())
        if (row.Has("nolength")) f = row;
    ASSERT_FALSE(f.file.empty());
    // The page count is fixed here rather than read from the manifest.
    const int pages = 3;
    Job split;
    ASSERT_TRUE(split.Split(f.Path())) << platform::ToUtf8(split.writer.GetLastErrorText());
    EXPECT_TRUE(split.owner.passwordPrompts.empty());
    ASSERT_EQ(split.outputs.size(), static_cast<size_t>(pages));
    for (int p = 0; p < pages; ++p) ExpectReadableLikeSource(f, split.outputs[static_cast<size_t>(p)], p + 1, 1);

    // After a 128-bit source in the same merge, the key is 40 bits again.
    Job merge;
    // The 128-bit fixture comes first, so the nolength source's page p lands on merged page 3 + p.
    ASSERT_TRUE(merge.Merge({testsupport::FixtureUtf8("qpdf-rc4-128-empty.pdf"), f.Path()}))
        << platform::ToUtf8(merge.writer.GetLastErrorText());
    EXPECT_TRUE(merge.owner.passwordPrompts.empty());
    std::string message;
    EXPECT_TRUE(testsupport::QpdfCheckOutput(merge.outputs.at(0), &message)) << message;
    for (int p = 1; p <= pages; ++p) {
        EXPECT_TRUE(testsupport::PagesRenderAlike(f.Path(), p, merge.outputs.at(0), 3 + p, "", "", &message)) << message;
    }
}
