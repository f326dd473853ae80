// Hand-made sources that real files resemble in one respect each (numbers
// and offsets out of range, free entries, generations, links between pages,
// references inside stream data, keywords at the seam of two chunks), split
// and merged the way the jobs do it. Their outputs must pass qpdf's check,
// hold what their pages need and nothing of the pages they do not show.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/PdfWriter.h"
#include "platform/core/Files.h"
#include "platform/core/Text.h"
#include "tests/engine/ReaderTestPdf.h"
#include "tests/engine/WriterTestKit.h"
#include "tests/support/TestSupport.h"

namespace {

using readertest::PdfMaker;

const char16_t kFormatNotSupported[] = u"The format of PDF file is not supported by the software.";

// A page's content: a filled square whose place tells the pages apart, and a
// comment that names the page so that a test can look for it in an output.
std::string Content(const std::string& name, int x) {
    return "% content of " + name + "\n0 0 1 rg " + std::to_string(x) + " 20 40 40 re f";
}

std::string StreamObject(const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

struct Output {
    std::string path;
    std::string bytes;
};

// Splits and merges a source the way the jobs do: one part per page, and
// one merged file of every page (one page per call). Fills `error` with the
// first failure's text.
class Jobs {
public:
    explicit Jobs(const std::string& bytes, const std::string& name = "source.pdf") {
        source = dir.Path() + "/" + name;
        testsupport::WriteFileBytes(source, bytes);
    }

    // The page count, or -1 when the source cannot be read.
    int Open(CPdfWriter& writer) {
        writer.m_pOwner = &owner;
        writer.m_bContinue = true;
        if (!writer.OpenPdfFile(platform::FromUtf8(source))) return -1;
        if (!writer.ReadDocumentStructure()) return -1;
        return writer.LoadPageList();
    }

    bool Split() {
        CPdfWriter writer;
        writer.PrepareForJob();
        int pages = Open(writer);
        if (pages <= 0) return Fail(writer, "no pages");
        for (int p = 0; p < pages; ++p) {
            std::string name = "part " + std::to_string(p + 1) + ".pdf";
            writer.m_nSourcePageCount = pages;
            PageIndexList list{platform::ToText(p)};
            if (!writer.OpenOutput(dir.File(name)) || !writer.WritePages(&list, SPLIT_BY_PAGE_COUNT, false) ||
                !writer.FinishSplitFile())
                return Fail(writer, name);
            Keep(writer, name, parts);
        }
        writer.ClosePdfFile();
        return true;
    }

    bool Merge(int times = 1) {
        CPdfWriter writer;
        writer.PrepareForJob();
        writer.m_pOwner = &owner;
        if (!writer.OpenOutput(dir.File("merged.pdf"))) return Fail(writer, "merged.pdf");
        for (int t = 0; t < times; ++t) {
            int pages = Open(writer);
            if (pages <= 0) return Fail(writer, "no pages");
            for (int p = 0; p < pages; ++p) {
                writer.m_nSourceNumber = t + 1;
                writer.m_nSourcePageCount = pages;
                PageIndexList list{platform::ToText(p)};
                if (!writer.WritePages(&list, SPLIT_BY_PAGE_COUNT, true)) return Fail(writer, "merge");
            }
            writer.ClosePdfFile();
        }
        if (!writer.FinishMergedFile()) return Fail(writer, "finish");
        std::vector<Output> kept;
        Keep(writer, "merged.pdf", kept);
        merged = kept.front();
        return true;
    }

    // Every output passes qpdf --check without a warning.
    void ExpectValidOutputs() {
        std::vector<Output> all = parts;
        if (!merged.path.empty()) all.push_back(merged);
        for (const Output& out : all) {
            std::string message;
            EXPECT_TRUE(testsupport::QpdfCheckOutput(out.path, &message)) << out.path << "\n" << message;
        }
    }

    testsupport::ScratchFolder dir;
    testsupport::RecordingOwner owner;
    std::string source;
    std::vector<Output> parts;
    Output merged;
    std::string error;

private:
    bool Fail(CPdfWriter& writer, const std::string& where) {
        error = where + ": " + platform::ToUtf8(writer.GetLastErrorText());
        writer.ClosePdfFile();
        return false;
    }
    void Keep(CPdfWriter& writer, const std::string& name, std::vector<Output>& into) {
        Output out{dir.Path() + "/kept " + name, testsupport::ReadFileBytes(platform::ToUtf8(writer.m_strTempOutputFile))};
        testsupport::WriteFileBytes(out.path, out.bytes);
        platform::DeleteOneFile(writer.m_strTempOutputFile);
        into.push_back(out);
    }
};

size_t Count(const std::string& bytes, const std::string& what) {
    size_t n = 0;
    for (size_t at = bytes.find(what); at != std::string::npos; at = bytes.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

// Offsets written with more digits than 64 bits hold, or that lie outside
// the file, name no readable object: a reference to one is skipped, and the
// jobs end (a wrapped offset made the merge walk the file for ever).
TEST(DamagedSourceTest, OffsetsBeyondTheFileAreUnreadableObjects) {
    for (const char* offset : {"18446744073709550616", "99999999999999999999", "0000999999"}) {
        SCOPED_TRACE(offset);
        PdfMaker pdf;
        pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
        pdf.Object(4, StreamObject(Content("page 1", 20)));
        pdf.Section("/Root 1 0 R");
        // Object 4's table line gets the offset.
        std::string bytes = pdf.bytes;
        size_t line = bytes.find("xref\n0 5\n") + 9 + 4 * 20;
        bytes.replace(line, 10, offset);
        size_t startxref = bytes.rfind("startxref\n") + 10;
        bytes.replace(startxref, bytes.find('\n', startxref) - startxref,
                      std::to_string(bytes.find("xref\n0 5\n")));
        Jobs jobs(bytes);
        ASSERT_TRUE(jobs.Split()) << jobs.error;
        ASSERT_TRUE(jobs.Merge()) << jobs.error;
        jobs.ExpectValidOutputs();
        EXPECT_EQ(Count(jobs.merged.bytes, "%PDF"), 1u);
    }
}

// The parts number their own objects N + 1 to N + 4 after the source's
// highest number N: a source whose numbers leave no room for them is not
// supported (the sanitizers saw the sums overflow).
TEST(DamagedSourceTest, ObjectNumbersWithoutRoomForThePartsOwnAreNotSupported) {
    for (int32_t highest : {2147483643, 2147483644, 2147483646}) {
        SCOPED_TRACE(highest);
        PdfMaker pdf;
        pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
        pdf.Entry(highest, 9);
        pdf.Section("/Root 1 0 R");
        testsupport::ScratchFolder dir;
        readertest::Reader reader;
        ASSERT_TRUE(reader.OpenBytes(dir, pdf.bytes));
        if (highest <= INT32_MAX - 4) {
            EXPECT_TRUE(reader.ReadDocumentStructure()) << reader.Error();
            EXPECT_EQ(reader.LoadPageList(), 1);
        } else {
            EXPECT_FALSE(reader.ReadDocumentStructure());
            EXPECT_EQ(reader.GetLastErrorText(), kFormatNotSupported);
        }
    }
}

// A reference to a free entry is not followed: its next-free field is no
// offset. Followed, next-free 0 copied the catalog's closure from the file's
// first byte (the other page's contents came into the part), next-free 9 the
// catalog itself, and next-free 5 a bogus object cut out of the header.
TEST(DamagedSourceTest, ReferencesToFreeEntriesAreNotFollowed) {
    for (int64_t nextFree : {0, 5, 9}) {
        SCOPED_TRACE(nextFree);
        PdfMaker pdf;
        pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
        pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R /Annots [7 0 R] >>");
        pdf.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R >>");
        pdf.Object(5, StreamObject(Content("page 1", 20)));
        pdf.Object(6, StreamObject(Content("page 2", 120)));
        pdf.Free(7, nextFree);
        pdf.Section("/Root 1 0 R");
        Jobs jobs(pdf.bytes);
        ASSERT_TRUE(jobs.Split()) << jobs.error;
        ASSERT_TRUE(jobs.Merge()) << jobs.error;
        jobs.ExpectValidOutputs();
        EXPECT_EQ(Count(jobs.parts[0].bytes, "content of page 2"), 0u);
        EXPECT_EQ(Count(jobs.parts[0].bytes, "/Catalog"), 1u);
        EXPECT_EQ(Count(jobs.merged.bytes, "%PDF"), 1u);
        EXPECT_EQ(Count(jobs.merged.bytes, "content of page 2"), 1u);
        EXPECT_EQ(Count(jobs.merged.bytes, "/Catalog"), 1u);
        for (int p = 1; p <= 2; ++p) {
            std::string message;
            EXPECT_TRUE(testsupport::PagesRenderAlike(jobs.source, p, jobs.parts[static_cast<size_t>(p - 1)].path, 1, "",
                                                      "", &message))
                << message;
            EXPECT_TRUE(testsupport::PagesRenderAlike(jobs.source, p, jobs.merged.path, p, "", "", &message)) << message;
        }
    }
}

// Stream data are no PDF text: "1 0 RG" in a content stream (a stroke
// colour) named the catalog, and with it the outline and the other page.
TEST(DamagedSourceTest, BytesInsideStreamDataNameNoObject) {
    PdfMaker pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 7 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R >>");
    pdf.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R >>");
    pdf.Object(5, StreamObject(Content("page 1", 20) + "\n0 1 0 RG 4 w 10 10 m 190 190 l S"));
    pdf.Object(6, StreamObject(Content("page 2", 120)));
    pdf.Object(7, "<< /Type /Outlines /First 8 0 R /Last 8 0 R /Count 1 >>");
    pdf.Object(8, "<< /Title (Second chapter) /Parent 7 0 R /Dest [4 0 R /Fit] >>");
    pdf.Section("/Root 1 0 R");
    Jobs jobs(pdf.bytes);
    ASSERT_TRUE(jobs.Split()) << jobs.error;
    ASSERT_TRUE(jobs.Merge()) << jobs.error;
    jobs.ExpectValidOutputs();
    for (const std::string& bytes : {jobs.parts[0].bytes, jobs.merged.bytes}) {
        EXPECT_EQ(Count(bytes, "/Catalog"), 1u);
        EXPECT_EQ(Count(bytes, "Second chapter"), 0u);
    }
    EXPECT_EQ(Count(jobs.parts[0].bytes, "content of page 2"), 0u);
    std::string message;
    EXPECT_TRUE(testsupport::PagesRenderAlike(jobs.source, 1, jobs.parts[0].path, 1, "", "", &message)) << message;
    EXPECT_TRUE(testsupport::PagesRenderAlike(jobs.source, 1, jobs.merged.path, 1, "", "", &message)) << message;
}

// "stream", "endstream" and "endobj" that straddle the seam of two 64 KiB
// chunks of an object are found (a 65 KB content stream came out as a
// 695-byte object and its page blank).
TEST(DamagedSourceTest, KeywordsAcrossTheSeamOfTwoChunksAreFound) {
    constexpr size_t kSeam = 65535;  // the second chunk of an object starts here
    // Where the keyword starts, relative to the object's first byte: every
    // split of it between the two chunks.
    struct Case {
        std::string keyword;
        size_t before;  // bytes of the keyword in the first chunk
    };
    std::vector<Case> cases;
    for (size_t k = 1; k < 9; ++k) cases.push_back({"endstream", k});
    for (size_t k = 1; k < 6; ++k) cases.push_back({"endobj", k});
    for (size_t k = 1; k < 6; ++k) cases.push_back({"stream", k});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword + " " + std::to_string(c.before));
        const std::string header = "5 0 obj\n";
        const std::string drawing = Content("page 1", 20) + "\n%";
        std::string dictionaryPad, data;
        const size_t keywordAt = kSeam - c.before;
        if (c.keyword == "stream") {
            // A long string in the dictionary moves "stream" to the seam.
            data = drawing + "x";
            std::string head = header + "<< /Length " + std::to_string(data.size()) + " /Pad () >>\n";
            dictionaryPad.assign(keywordAt - head.size(), 'p');
        } else {
            // The data's comment moves "endstream" or "endobj" to the seam.
            std::string head = header + "<< /Length 00000 >>\nstream\n";
            size_t tail = c.keyword == "endstream" ? 1 : std::string("\nendstream\n").size();
            data = drawing + std::string(keywordAt - tail - head.size() - drawing.size(), 'x');
        }
        std::string length = std::to_string(data.size());
        if (c.keyword != "stream") length.insert(0, 5 - length.size(), '0');
        std::string object = header + "<< /Length " + length + (dictionaryPad.empty() ? "" : " /Pad (" + dictionaryPad + ")") +
                             " >>\nstream\n" + data + "\nendstream\nendobj\n";
        ASSERT_EQ(object.find(c.keyword == "stream" ? ">>\nstream" : "\n" + c.keyword) + (c.keyword == "stream" ? 3 : 1),
                  keywordAt);

        PdfMaker pdf;
        pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R >>");
        pdf.Raw(5, object);
        pdf.Section("/Root 1 0 R");
        Jobs jobs(pdf.bytes);
        ASSERT_TRUE(jobs.Split()) << jobs.error;
        ASSERT_TRUE(jobs.Merge()) << jobs.error;
        jobs.ExpectValidOutputs();
        std::string message;
        EXPECT_TRUE(testsupport::PagesRenderAlike(jobs.source, 1, jobs.parts[0].path, 1, "", "", &message)) << message;
        EXPECT_TRUE(testsupport::PagesRenderAlike(jobs.source, 1, jobs.merged.path, 1, "", "", &message)) << message;
    }
}

// A merged file refuses to grow past 2 GiB, before writing, with the split's
// text (at 2.2 GB finishing failed with a stale text and no trailer; at
// 4.3 GB it wrote a wrapped startxref and reported success). The work file
// is made that long as a sparse file.
TEST(DamagedSourceTest, MergedFilesStayBelowTwoGigabytes) {
    PdfMaker pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
    pdf.Object(4, StreamObject(Content("page 1", 20)));
    pdf.Section("/Root 1 0 R");
    const std::u16string tooLarge =
        u"The output file would reach 2 GB, more than a file of this program may hold: merged.pdf";
    for (int64_t length : {INT64_C(0x80000000), INT64_C(0x7FFFFF00), INT64_C(0x100000000)}) {
        SCOPED_TRACE(length);
        Jobs jobs(pdf.bytes);
        writertest::TestWriter writer;
        writer.PrepareForJob();
        ASSERT_TRUE(writer.OpenOutput(jobs.dir.File("merged.pdf")));
        ASSERT_EQ(jobs.Open(writer), 1);
        const std::string work = platform::ToUtf8(writer.m_strTempOutputFile);
        PageIndexList page{u"0"};
        if (length < INT64_C(0x80000000)) {
            // The page fits; the table would not.
            ASSERT_TRUE(writer.WritePages(&page, SPLIT_BY_PAGE_COUNT, true));
            ASSERT_TRUE(writer.GrowOutputTo(length));
            EXPECT_FALSE(writer.FinishMergedFile());
        } else {
            ASSERT_TRUE(writer.GrowOutputTo(length));
            EXPECT_FALSE(writer.WritePages(&page, SPLIT_BY_PAGE_COUNT, true));
        }
        EXPECT_EQ(writer.GetLastErrorText(), tooLarge);
        EXPECT_EQ(platform::FileSize(writer.m_strTempOutputFile), length);
        writer.ClosePdfFile();
        platform::DeleteOneFile(writer.m_strTempOutputFile);
    }
}

// A link or an outline that names another page does not carry that page
// into a part: the part holds no object, content or image of a page it does
// not show (a page taken out to be shared carried the text of every page it
// linked to). A link to a page of the same part reaches it; a link to a page
// that an output does not hold goes nowhere.
TEST(DamagedSourceTest, LinkedPagesStayOutOfTheOutputsThatDoNotShowThem) {
    PdfMaker pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
    pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R /Annots [9 0 R 10 0 R] >>");
    pdf.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 7 0 R /Annots [11 0 R] >>");
    pdf.Object(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 8 0 R >>");
    pdf.Object(6, StreamObject(Content("page 1", 20)));
    pdf.Object(7, StreamObject(Content("page 2", 70)));
    pdf.Object(8, StreamObject(Content("page 3", 120)));
    pdf.Object(9, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Border [0 0 0] /Dest [4 0 R /Fit] >>");
    pdf.Object(10, "<< /Type /Annot /Subtype /Link /Rect [10 0 20 10] /Border [0 0 0] /A << /S /GoTo /D [5 0 R /Fit] >> >>");
    pdf.Object(11, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Border [0 0 0] /Dest [3 0 R /Fit] /P 4 0 R >>");
    pdf.Section("/Root 1 0 R");
    Jobs jobs(pdf.bytes);
    ASSERT_TRUE(jobs.Split()) << jobs.error;
    jobs.ExpectValidOutputs();
    for (size_t p = 0; p < 3; ++p) {
        SCOPED_TRACE(p + 1);
        const std::string& part = jobs.parts[p].bytes;
        for (size_t other = 0; other < 3; ++other)
            EXPECT_EQ(Count(part, "content of page " + std::to_string(other + 1)), other == p ? 1u : 0u);
        EXPECT_EQ(Count(part, "/Type /Page "), 1u);
        std::string message;
        EXPECT_TRUE(testsupport::PagesRenderAlike(jobs.source, static_cast<int>(p) + 1, jobs.parts[p].path, 1, "", "",
                                                  &message))
            << message;
    }

    // Pages 1 and 2 in one part: each link between them reaches the other.
    {
        CPdfWriter writer;
        writer.PrepareForJob();
        ASSERT_EQ(jobs.Open(writer), 3);
        writer.m_nSourcePageCount = 3;
        PageIndexList both{u"0", u"1"};
        ASSERT_TRUE(writer.OpenOutput(jobs.dir.File("both.pdf")));
        ASSERT_TRUE(writer.WritePages(&both, SPLIT_BY_PAGE_COUNT, false));
        ASSERT_TRUE(writer.FinishSplitFile());
        const std::string bytes = testsupport::ReadFileBytes(platform::ToUtf8(writer.m_strTempOutputFile));
        EXPECT_EQ(Count(bytes, "content of page 3"), 0u);
        EXPECT_EQ(Count(bytes, "/Dest [4 0 R /Fit]"), 1u);
        EXPECT_EQ(Count(bytes, "/Dest [3 0 R /Fit]"), 1u);
        EXPECT_EQ(Count(bytes, "4 0 obj\n<< /Type /Page "), 1u);
        EXPECT_EQ(Count(bytes, "3 0 obj\n<< /Type /Page "), 1u);
        std::string message;
        EXPECT_TRUE(testsupport::QpdfCheckOutput(platform::ToUtf8(writer.m_strTempOutputFile), &message)) << message;
        writer.ClosePdfFile();
    }

    // A merge of the first page alone: its links go nowhere.
    {
        CPdfWriter writer;
        writer.PrepareForJob();
        writer.m_pOwner = &jobs.owner;
        ASSERT_TRUE(writer.OpenOutput(jobs.dir.File("first.pdf")));
        ASSERT_EQ(jobs.Open(writer), 3);
        writer.m_nSourceNumber = 1;
        writer.m_nSourcePageCount = 3;
        PageIndexList first{u"0"};
        ASSERT_TRUE(writer.WritePages(&first, SPLIT_BY_PAGE_COUNT, true));
        ASSERT_TRUE(writer.FinishMergedFile());
        const std::string path = platform::ToUtf8(writer.m_strTempOutputFile);
        const std::string bytes = testsupport::ReadFileBytes(path);
        EXPECT_EQ(Count(bytes, "content of page 2"), 0u);
        EXPECT_EQ(Count(bytes, "content of page 3"), 0u);
        EXPECT_EQ(Count(bytes, "/Dest [null /Fit]"), 1u);
        EXPECT_EQ(Count(bytes, "/D [null /Fit]"), 1u);
        std::string message;
        EXPECT_TRUE(testsupport::QpdfCheckOutput(path, &message)) << message;
        EXPECT_TRUE(testsupport::PagesRenderAlike(jobs.source, 1, path, 1, "", "", &message)) << message;
        writer.ClosePdfFile();
    }
}
