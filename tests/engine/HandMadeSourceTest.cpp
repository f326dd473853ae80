// Hand-made sources that real files resemble in one respect each (numbers
// and offsets out of range, free entries, generations, links between pages,
// references inside stream data, keywords at the seam of two chunks), split
// and merged the way the jobs do it. Their outputs must pass qpdf's check,
// hold what their pages need and nothing of the pages they do not show.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/PdfWriter.h"
#include "platform/core/Files.h"
#include "platform/core/Text.h"
#include "tests/support/TestPdf.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::SourceBuilder;
using testsupport::StreamObject;

const char16_t kFormatNotSupported[] = u"The format of PDF file is not supported by the software.";

// A page's content: a filled square whose place tells the pages apart, and a
// comment that names the page so that a test can look for it in an output.
std::string Content(const std::string& name, int x) {
    return "% content of " + name + "\n0 0 1 rg " + std::to_string(x) + " 20 40 40 re f";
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

    // Every page, `times` times over; or the pages `chosen` (0-based), in
    // their order, from one opening of the source.
    bool Merge(int times = 1, const std::vector<int>& chosen = {}) {
        CPdfWriter writer;
        writer.PrepareForJob();
        writer.m_pOwner = &owner;
        if (!writer.OpenOutput(dir.File("merged.pdf"))) return Fail(writer, "merged.pdf");
        for (int t = 0; t < times; ++t) {
            int pages = Open(writer);
            if (pages <= 0) return Fail(writer, "no pages");
            std::vector<int> list = chosen;
            for (int p = 0; chosen.empty() && p < pages; ++p) list.push_back(p);
            for (int p : list) {
                writer.m_nSourceNumber = t + 1;
                writer.m_nSourcePageCount = pages;
                PageIndexList one{platform::ToText(p)};
                if (!writer.WritePages(&one, SPLIT_BY_PAGE_COUNT, true)) return Fail(writer, "merge");
            }
            writer.ClosePdfFile();
        }
        if (!writer.FinishMergedFile()) return Fail(writer, "finish");
        std::vector<Output> kept;
        Keep(writer, "merged.pdf", kept);
        merged = kept.front();
        return true;
    }

    // Every output reads without a complaint (pdftotext, qpdf --json) but those tolerated.
    void ExpectReadersQuiet(const std::vector<std::string>& tolerated = {}) {
        std::vector<Output> all = parts;
        if (!merged.path.empty()) all.push_back(merged);
        for (const Output& out : all) {
            std::string message;
            EXPECT_TRUE(testsupport::ReadersQuiet(out.path, &message, tolerated)) << out.path << "\n" << message;
        }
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

    // Page p of the source renders like its part (when split) and like page
    // p of the merged file (when merged).
    void ExpectPageRendersAlike(int p) {
        std::string message;
        if (!parts.empty()) {
            ASSERT_GE(parts.size(), static_cast<size_t>(p));
            EXPECT_TRUE(testsupport::PagesRenderAlike(source, p, parts[static_cast<size_t>(p - 1)].path, 1, "", "",
                                                      &message))
                << message;
        }
        if (!merged.path.empty()) {
            EXPECT_TRUE(testsupport::PagesRenderAlike(source, p, merged.path, p, "", "", &message)) << message;
        }
    }
    void ExpectPagesRenderAlike(int count) {
        for (int p = 1; p <= count; ++p) ExpectPageRendersAlike(p);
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
        Output out{dir.Path() + "/kept " + name, testsupport::ReadFileBytes(platform::ToUtf8(writer.GetTempOutputFile()))};
        testsupport::WriteFileBytes(out.path, out.bytes);
        platform::DeleteOneFile(writer.GetTempOutputFile());
        into.push_back(out);
    }
};

size_t Count(const std::string& bytes, const std::string& what) {
    size_t n = 0;
    for (size_t at = bytes.find(what); at != std::string::npos; at = bytes.find(what, at + 1)) ++n;
    return n;
}

// Where the link annotations of an output's pages lead, as qpdf reads the
// file: for each page (in order), the target of each link in its /Annots, as
// "page N" (1-based page of the output), "null", or qpdf's text of the target.
std::vector<std::vector<std::string>> LinkTargets(const std::string& path) {
    auto show = [&](const std::string& number) {
        std::string out;
        testsupport::RunCommand("qpdf --show-object=" + number + " '" + path + "' 2>&1", &out);
        return out;
    };
    std::string pagesText;
    testsupport::RunCommand("qpdf --show-pages '" + path + "'", &pagesText);
    const std::regex pageLine("page (\\d+): (\\d+) 0 R");
    std::vector<std::string> pageObjects;
    for (std::sregex_iterator it(pagesText.begin(), pagesText.end(), pageLine), end; it != end; ++it)
        pageObjects.push_back((*it)[2]);

    const std::regex annotsArray("/Annots \\[([^\\]]*)\\]");
    const std::regex reference("(\\d+) 0 R");
    const std::regex destination("/(?:Dest|D) \\[ (\\d+) 0 R|/(?:Dest|D) \\[ null");
    std::vector<std::vector<std::string>> targets;
    for (const std::string& page : pageObjects) {
        targets.emplace_back();
        const std::string pageText = show(page);
        std::smatch annots;
        if (!std::regex_search(pageText, annots, annotsArray)) continue;
        const std::string list = annots[1];
        for (std::sregex_iterator a(list.begin(), list.end(), reference), end; a != end; ++a) {
            const std::string annotText = show((*a)[1]);
            std::smatch dest;
            if (!std::regex_search(annotText, dest, destination)) {
                targets.back().push_back("no destination: " + annotText);
                continue;
            }
            if (!dest[1].matched) {
                targets.back().push_back("null");
                continue;
            }
            auto at = std::find(pageObjects.begin(), pageObjects.end(), dest[1].str());
            if (at != pageObjects.end()) {
                targets.back().push_back("page " + std::to_string(at - pageObjects.begin() + 1));
                continue;
            }
            std::string target = show(dest[1]);
            while (!target.empty() && (target.back() == '\n' || target.back() == ' ')) target.pop_back();
            targets.back().push_back(target);
        }
    }
    return targets;
}

}  // namespace

// Offsets written with more digits than 64 bits hold, or that lie outside
// the file, name no readable object: a reference to one is skipped, and the
// jobs end (a wrapped offset made the merge walk the file for ever).
TEST(HandMadeSourceTest, OffsetsBeyondTheFileAreUnreadableObjects) {
    for (const char* offset : {"18446744073709550616", "99999999999999999999", "0000999999"}) {
        SCOPED_TRACE(offset);
        SourceBuilder pdf;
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
TEST(HandMadeSourceTest, ObjectNumbersWithoutRoomForThePartsOwnAreNotSupported) {
    for (int32_t highest : {2147483643, 2147483644, 2147483646}) {
        SCOPED_TRACE(highest);
        SourceBuilder pdf;
        pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
        pdf.Entry(highest, 9);
        pdf.Section("/Root 1 0 R");
        testsupport::ScratchFolder dir;
        testsupport::TestReader reader;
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
TEST(HandMadeSourceTest, ReferencesToFreeEntriesAreNotFollowed) {
    for (int64_t nextFree : {0, 5, 9}) {
        SCOPED_TRACE(nextFree);
        SourceBuilder pdf;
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
        jobs.ExpectPagesRenderAlike(2);
    }
}

// Stream data are no PDF text: "1 0 RG" in a content stream (a stroke
// colour) named the catalog, and with it the outline and the other page.
TEST(HandMadeSourceTest, BytesInsideStreamDataNameNoObject) {
    SourceBuilder pdf;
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
    jobs.ExpectPageRendersAlike(1);
}

// "stream", "endstream" and "endobj" that straddle the seam of two 64 KiB
// chunks of an object are found (a 65 KB content stream came out as a
// 695-byte object and its page blank).
TEST(HandMadeSourceTest, KeywordsAcrossTheSeamOfTwoChunksAreFound) {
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

        SourceBuilder pdf;
        pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R >>");
        pdf.Add(5, object);
        pdf.Section("/Root 1 0 R");
        Jobs jobs(pdf.bytes);
        ASSERT_TRUE(jobs.Split()) << jobs.error;
        ASSERT_TRUE(jobs.Merge()) << jobs.error;
        jobs.ExpectValidOutputs();
        jobs.ExpectPageRendersAlike(1);
    }
}

// A merged file refuses to grow past 2 GiB, before writing, with the split's
// text (at 2.2 GB finishing failed with a stale text and no trailer; at
// 4.3 GB it wrote a wrapped startxref and reported success). The work file
// is made that long as a sparse file.
TEST(HandMadeSourceTest, MergedFilesStayBelowTwoGigabytes) {
    SourceBuilder pdf;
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
        testsupport::TestWriter writer;
        writer.PrepareForJob();
        ASSERT_TRUE(writer.OpenOutput(jobs.dir.File("merged.pdf")));
        ASSERT_EQ(jobs.Open(writer), 1);
        const std::string work = platform::ToUtf8(writer.GetTempOutputFile());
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
        EXPECT_EQ(platform::FileSize(writer.GetTempOutputFile()), length);
        writer.ClosePdfFile();
        platform::DeleteOneFile(writer.GetTempOutputFile());
    }
}

// A link or an outline that names another page does not carry that page
// into a part: the part holds no object, content or image of a page it does
// not show (a page taken out to be shared carried the text of every page it
// linked to). A link to a page of the same part reaches it; a link to a page
// that an output does not hold goes nowhere.
TEST(HandMadeSourceTest, LinkedPagesStayOutOfTheOutputsThatDoNotShowThem) {
    SourceBuilder pdf;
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
        jobs.ExpectPageRendersAlike(static_cast<int>(p) + 1);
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
        const std::string bytes = testsupport::ReadFileBytes(platform::ToUtf8(writer.GetTempOutputFile()));
        EXPECT_EQ(Count(bytes, "content of page 3"), 0u);
        EXPECT_EQ(Count(bytes, "/Dest [4 0 R /Fit]"), 1u);
        EXPECT_EQ(Count(bytes, "/Dest [3 0 R /Fit]"), 1u);
        EXPECT_EQ(Count(bytes, "4 0 obj\n<< /Type /Page "), 1u);
        EXPECT_EQ(Count(bytes, "3 0 obj\n<< /Type /Page "), 1u);
        std::string message;
        EXPECT_TRUE(testsupport::QpdfCheckOutput(platform::ToUtf8(writer.GetTempOutputFile()), &message)) << message;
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
        const std::string path = platform::ToUtf8(writer.GetTempOutputFile());
        const std::string bytes = testsupport::ReadFileBytes(path);
        EXPECT_EQ(Count(bytes, "content of page 2"), 0u);
        EXPECT_EQ(Count(bytes, "content of page 3"), 0u);
        using Targets = std::vector<std::vector<std::string>>;
        EXPECT_EQ(LinkTargets(path), (Targets{{"null", "null"}}));
        std::string message;
        EXPECT_TRUE(testsupport::QpdfCheckOutput(path, &message)) << message;
        EXPECT_TRUE(testsupport::PagesRenderAlike(jobs.source, 1, path, 1, "", "", &message)) << message;
        writer.ClosePdfFile();
    }
}

// Each page gets /Resources, /MediaBox, /CropBox and /Rotate from its nearest
// ancestor that holds them, whatever the key order, and only those it does
// not hold itself: never a key twice. Faults seen before: (a) a page's own
// /MediaBox before /Parent lost to the root's (a Letter page came out A4),
// (b) a root's inline /Resources handed down the first font it names (the
// text was lost), (c) /Resources before /MediaBox in the root handed down no
// media box, (d) nothing from an intermediate node, nor /CropBox and /Rotate.
TEST(HandMadeSourceTest, PagesInheritFromTheirNearestAncestor) {
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    const std::string courier = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>";
    auto text = [](const std::string& name, int x) {
        return StreamObject(Content(name, x) + "\nBT /F1 24 Tf 20 120 Td (" + name + ") Tj ET");
    };
    struct Case {
        std::string name, root, page1, page2, node;
    };
    const std::vector<Case> cases = {
        {"(a) own keys on either side of /Parent",
         "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 595 842] /Resources 8 0 R >>",
         "<< /Type /Page /MediaBox [0 0 612 792] /Parent 2 0 R /Contents 5 0 R >>",
         "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 10 0 R >> >> /Contents 6 0 R >>", ""},
        {"(b) an inline /Resources dictionary",
         "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 300 300]\n"
         "/Resources << /Font << /F1 9 0 R >> /ProcSet [/PDF /Text] >> >>",
         "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>", "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>", ""},
        {"(c) /Resources before /MediaBox",
         "<< /Type /Pages /Resources 8 0 R /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 300 400] >>",
         "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>", "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>", ""},
        {"(d) an intermediate node, /CropBox and /Rotate",
         "<< /Type /Pages /Kids [7 0 R 4 0 R] /Count 2 /CropBox [10 10 290 290] /Rotate 90 /MediaBox [0 0 300 300] "
         "/Resources 8 0 R >>",
         "<< /Type /Page /Parent 7 0 R /Contents 5 0 R >>", "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>",
         "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 /MediaBox [0 0 400 200] /Rotate 180 "
         "/Resources << /Font << /F1 10 0 R >> >> /CropBox [0 0 380 190] >>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SourceBuilder pdf;
        pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Object(2, c.root);
        pdf.Object(3, c.page1);
        pdf.Object(4, c.page2);
        pdf.Object(5, text("page 1", 20));
        pdf.Object(6, text("page 2", 120));
        if (!c.node.empty()) pdf.Object(7, c.node);
        pdf.Object(8, "<< /Font << /F1 9 0 R >> >>");
        pdf.Object(9, font);
        pdf.Object(10, courier);
        pdf.Section("/Root 1 0 R");
        Jobs jobs(pdf.bytes);
        ASSERT_TRUE(jobs.Split()) << jobs.error;
        ASSERT_TRUE(jobs.Merge()) << jobs.error;
        jobs.ExpectValidOutputs();
        for (int p = 1; p <= 2; ++p) {
            jobs.ExpectPageRendersAlike(p);
            const Output& part = jobs.parts[static_cast<size_t>(p - 1)];
            // Never a key twice in the page.
            size_t page = part.bytes.find("/Type /Page ");
            size_t end = part.bytes.find("endobj", page);
            std::string pageText = part.bytes.substr(page, end - page);
            for (const char* key : {"/MediaBox", "/Resources", "/CropBox", "/Rotate"})
                EXPECT_LE(Count(pageText, key), 1u) << key << " in " << pageText;
        }
    }
}

// Objects of a generation other than 0 are copied so that every reference
// to them resolves: a part keeps the generation in the header, its Kids entry
// and its table line; a merged file gives them generation 0 under their new
// number. Before: a kid "4 1 R" was dropped, a part's page was null, and a
// merged file's table lines were shifted ("0 obj" in a string added a line,
// a header of generation 2 none), reported as success.
TEST(HandMadeSourceTest, ObjectsOfOtherGenerationsAreCopiedWhole) {
    SourceBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 0 R 4 1 R 7 0 R] /Count 3 >>");
    pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 2 R /Annots [6 0 R] >>");
    pdf.Add(4, "4 1 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 8 0 R >>\nendobj\n");
    pdf.Add(5, "5 2 obj\n" + StreamObject(Content("page 1", 20)) + "\nendobj\n");
    // Object 6 is of generation 1 now: "6 0 R" names an object that is gone.
    pdf.Add(6, "6 1 obj\n<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (gone) >>\nendobj\n");
    pdf.Object(7, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 9 0 R /Info 10 0 R >>");
    pdf.Object(8, StreamObject(Content("page 2", 70)));
    pdf.Object(9, StreamObject(Content("page 3", 120)));
    pdf.Object(10, "<< /Title (written in 0 obj and 1 obj) >>");
    pdf.Section("/Root 1 0 R");
    std::string bytes = pdf.bytes;
    const size_t table = bytes.find("xref\n0 11\n") + 10;
    for (auto [number, generation] : {std::pair<int, const char*>{4, "00001"}, {5, "00002"}, {6, "00001"}})
        bytes.replace(table + 20 * static_cast<size_t>(number) + 11, 5, generation);
    Jobs jobs(bytes);
    ASSERT_EQ(testsupport::QpdfPageCount(jobs.source), 3);
    ASSERT_TRUE(jobs.Split()) << jobs.error;
    ASSERT_TRUE(jobs.Merge()) << jobs.error;
    jobs.ExpectValidOutputs();
    ASSERT_EQ(testsupport::QpdfPageCount(jobs.merged.path), 3);
    EXPECT_EQ(Count(jobs.parts[1].bytes, "/Kids [ 4 1 R ]"), 1u);
    EXPECT_EQ(Count(jobs.merged.bytes, "gone"), 0u);
    jobs.ExpectPagesRenderAlike(3);
}

// While the source stays the same, what its pages share is written once:
// the font of three pages is in the merged file once (each page call copied
// it again, 19.8 MB where qpdf wrote 3.0 MB). A link to a page that the
// merged file already holds reaches it; the same source merged again, or
// another source, starts afresh.
TEST(HandMadeSourceTest, AMergedFileHoldsWhatPagesOfOneSourceShareOnce) {
    SourceBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 200 200] /Resources 9 0 R >>");
    pdf.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>");
    pdf.Object(4, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Annots [11 0 R] >>");
    pdf.Object(5, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R >>");
    for (int p = 0; p < 3; ++p)
        pdf.Object(6 + p, StreamObject(Content("page " + std::to_string(p + 1), 20 + 50 * p) +
                                       "\nBT /F1 20 Tf 20 150 Td (Page " + std::to_string(p + 1) + ") Tj ET"));
    pdf.Object(9, "<< /Font << /F1 10 0 R >> >>");
    pdf.Object(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    pdf.Object(11, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Border [0 0 0] /Dest [3 0 R /Fit] >>");
    pdf.Section("/Root 1 0 R");
    Jobs jobs(pdf.bytes);
    ASSERT_TRUE(jobs.Merge()) << jobs.error;
    jobs.ExpectValidOutputs();
    EXPECT_EQ(Count(jobs.merged.bytes, "/BaseFont /Helvetica"), 1u);
    EXPECT_EQ(Count(jobs.merged.bytes, "/Font << /F1"), 1u);
    // Page 2's link names page 1, written as object 3 of the merged file.
    EXPECT_EQ(Count(jobs.merged.bytes, "/Dest [3 0 R /Fit]"), 1u);
    EXPECT_EQ(Count(jobs.merged.bytes, "3 0 obj\n<< /Type /Page "), 1u);
    jobs.ExpectPagesRenderAlike(3);

    // Two entries of the same source, one after the other: each its own copy.
    Jobs twice(pdf.bytes);
    ASSERT_TRUE(twice.Merge(2)) << twice.error;
    twice.ExpectValidOutputs();
    EXPECT_EQ(testsupport::QpdfPageCount(twice.merged.path), 6);
    EXPECT_EQ(Count(twice.merged.bytes, "/BaseFont /Helvetica"), 2u);
}

// Links between pages of one source in a merged file: a link to a page that
// the file holds reaches that page's copy, whether the page is written before
// or after the page that links to it; a link to a page that it does not hold
// names a null object. Every page is copied once per opening of its source
// (a page taken again is its own copy, whose links reach only pages written
// after it).
TEST(HandMadeSourceTest, LinksBetweenMergedPagesReachThem) {
    SourceBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 200 200] >>");
    pdf.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Annots [9 0 R 10 0 R] >>");
    pdf.Object(4, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Annots [11 0 R] >>");
    pdf.Object(5, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R /Annots [12 0 R] >>");
    for (int p = 0; p < 3; ++p) pdf.Object(6 + p, StreamObject(Content("page " + std::to_string(p + 1), 20 + 50 * p)));
    const std::string link = "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Border [0 0 0] ";
    pdf.Object(9, link + "/Dest [4 0 R /Fit] >>");
    pdf.Object(10, link + "/A << /S /GoTo /D [5 0 R /XYZ 0 200 0] >> >>");
    pdf.Object(11, link + "/Dest [3 0 R /Fit] /P 4 0 R >>");
    pdf.Object(12, link + "/Dest [4 0 R /Fit] >>");
    pdf.Section("/Root 1 0 R");

    using Targets = std::vector<std::vector<std::string>>;
    const struct {
        std::vector<int> pages;  // 0-based, in the merged file's order
        Targets targets;         // of each merged page's links
    } cases[] = {
        {{0, 1}, {{"page 2", "null"}, {"page 1"}}},
        {{0, 1, 2}, {{"page 2", "page 3"}, {"page 1"}, {"page 2"}}},
        {{2, 1, 0}, {{"page 2"}, {"page 3"}, {"page 2", "page 1"}}},
        {{1, 0}, {{"page 2"}, {"page 1", "null"}}},
        {{0, 1, 0}, {{"page 2", "null"}, {"page 1"}, {"null", "null"}}},
        {{0, 0, 1}, {{"null", "null"}, {"page 3", "null"}, {"page 2"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.pages));
        Jobs jobs(pdf.bytes);
        ASSERT_TRUE(jobs.Merge(1, c.pages)) << jobs.error;
        jobs.ExpectValidOutputs();
        EXPECT_EQ(LinkTargets(jobs.merged.path), c.targets);
        EXPECT_EQ(Count(jobs.merged.bytes, "/Type /Page "), c.pages.size());
        for (int p = 0; p < 3; ++p)
            EXPECT_EQ(Count(jobs.merged.bytes, "content of page " + std::to_string(p + 1)),
                      static_cast<size_t>(std::count(c.pages.begin(), c.pages.end(), p)));
        for (size_t k = 0; k < c.pages.size(); ++k) {
            std::string message;
            EXPECT_TRUE(testsupport::PagesRenderAlike(jobs.source, c.pages[k] + 1, jobs.merged.path,
                                                      static_cast<int>(k) + 1, "", "", &message))
                << message;
        }
    }
}

// A form whose parts stand where a page's closure does not look: the form and
// the page's /Annots array are objects of their own, a field names its parent
// behind its /Kids, a field's /Kids name a widget of the other page, a popup
// names its markup annotation as /Parent, and two fields name each other as
// /Parent, and a widget's string holds "endobj" and "stream" before its
// /Parent. Each output's form lists the top fields of its pages' widgets and
// the form's /DR, and nothing of /XFA or /SigFlags; a part holds no widget of
// the other page.
TEST(HandMadeSourceTest, FormFieldsAreFoundUpTheirParentChains) {
    SourceBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 9 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R /Annots 11 0 R >>");
    pdf.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R /Annots [16 0 R 21 0 R] >>");
    pdf.Object(5, StreamObject(Content("page 1", 20)));
    pdf.Object(6, StreamObject(Content("page 2", 120)));
    pdf.Object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    pdf.Object(8, StreamObject("<xdp:xdp/>"));
    pdf.Object(9, "<< /Fields [17 0 R 22 0 R] /XFA 8 0 R /SigFlags 3 /DR << /Font << /Helv 7 0 R >> >> /DA (/Helv 0 Tf 0 g) >>");
    pdf.Object(11, "[12 0 R 13 0 R 14 0 R]");
    pdf.Object(12, "<< /Type /Annot /Subtype /Widget /TU (no endobj or stream here) /Parent 15 0 R /Rect [10 150 60 170] /P 3 0 R >>");
    pdf.Object(13, "<< /Type /Annot /Subtype /Popup /Parent 14 0 R /Rect [100 100 150 150] >>");
    pdf.Object(14, "<< /Type /Annot /Subtype /Text /Rect [90 90 100 100] /Popup 13 0 R /Contents (a note) >>");
    pdf.Object(15, "<< /FT /Tx /T (leaf) /V (typed) /Kids [12 0 R 16 0 R] /Parent 17 0 R >>");
    pdf.Object(16, "<< /Type /Annot /Subtype /Widget /Parent 15 0 R /Rect [10 150 60 170] /P 4 0 R /AP << /N 18 0 R >> >>");
    pdf.Object(17, "<< /T (top) /Kids [15 0 R] >>");
    const std::string appearance = "% widget on page 2\n0 g 0 0 50 20 re f";
    pdf.Object(18, "<< /Length " + std::to_string(appearance.size()) + " /BBox [0 0 50 20] >>\nstream\n" + appearance +
                       "\nendstream");
    pdf.Object(21, "<< /Type /Annot /Subtype /Widget /FT /Btn /Parent 22 0 R /Rect [10 10 30 30] /P 4 0 R >>");
    pdf.Object(22, "<< /T (loop) /Kids [21 0 R] /Parent 23 0 R >>");
    pdf.Object(23, "<< /T (back) /Parent 22 0 R >>");
    pdf.Finish(1);
    Jobs jobs(pdf.bytes);
    ASSERT_TRUE(jobs.Split()) << jobs.error;
    ASSERT_TRUE(jobs.Merge()) << jobs.error;
    jobs.ExpectValidOutputs();
    jobs.ExpectPagesRenderAlike(2);

    const std::string& part1 = jobs.parts[0].bytes;
    EXPECT_NE(part1.find("/AcroForm << /Fields [ 17 0 R ] /DR << /Font << /Helv 7 0 R >> >> /DA (/Helv 0 Tf 0 g) >> \r"),
              std::string::npos);
    for (const char* kept : {"15 0 obj", "17 0 obj", "13 0 obj", "14 0 obj", "/BaseFont /Helvetica"})
        EXPECT_EQ(Count(part1, kept), 1u) << kept;
    for (const char* left : {"16 0 obj", "18 0 obj", "widget on page 2", "8 0 obj"}) EXPECT_EQ(Count(part1, left), 0u) << left;
    EXPECT_NE(jobs.parts[1].bytes.find("/AcroForm << /Fields [ 17 0 R 23 0 R ] /DR"), std::string::npos);
    for (const std::string& bytes : {part1, jobs.parts[1].bytes, jobs.merged.bytes}) {
        EXPECT_EQ(Count(bytes, "/XFA"), 0u);
        EXPECT_EQ(Count(bytes, "/SigFlags"), 0u);
        EXPECT_EQ(Count(bytes, "/NeedAppearances"), 0u);
    }
    // The merged file lists both top fields once, under their new numbers.
    const std::regex fields(
        "/AcroForm << /Fields \\[ (\\d+) 0 R (\\d+) 0 R \\] /DR << /Font << /Helv (\\d+) 0 R >> >> /DA \\(/Helv 0 Tf 0 g\\) >> \r");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(jobs.merged.bytes, m, fields));
    EXPECT_NE(jobs.merged.bytes.find(m[1].str() + " 0 obj\n<< /T (top)"), std::string::npos);
    EXPECT_NE(jobs.merged.bytes.find(m[2].str() + " 0 obj\n<< /T (back)"), std::string::npos);
    EXPECT_NE(jobs.merged.bytes.find(m[3].str() + " 0 obj\n<< /Type /Font"), std::string::npos);

    // A field's /Kids lists only the kids its output holds: the field whose
    // widgets sit on both pages keeps one in each part, both in the merged
    // file (the second met after the field was copied), and one in a merge
    // of page 2 alone.
    // (The widget under the /Parent loop is reachable from no listed field, by design.)
    const std::vector<std::string> loop{"not reachable from /AcroForm"};
    jobs.ExpectReadersQuiet(loop);
    EXPECT_NE(part1.find("/Kids [12 0 R] /Parent 17 0 R"), std::string::npos);
    EXPECT_NE(jobs.parts[1].bytes.find("/Kids [16 0 R] /Parent 17 0 R"), std::string::npos);
    const std::regex leaf("/T \\(leaf\\) /V \\(typed\\) /Kids \\[(\\d+) 0 R (\\d+) 0 R\\] /Parent (\\d+) 0 R");
    ASSERT_TRUE(std::regex_search(jobs.merged.bytes, m, leaf));
    EXPECT_NE(jobs.merged.bytes.find(m[1].str() + " 0 obj\n<< /Type /Annot /Subtype /Widget /TU"), std::string::npos);
    EXPECT_NE(jobs.merged.bytes.find(m[2].str() + " 0 obj\n<< /Type /Annot /Subtype /Widget /Parent"), std::string::npos);
    Jobs second(pdf.bytes);
    ASSERT_TRUE(second.Merge(1, {1})) << second.error;
    second.ExpectValidOutputs();
    second.ExpectReadersQuiet(loop);
    const std::regex alone("/T \\(leaf\\) /V \\(typed\\) /Kids \\[(\\d+) 0 R\\] /Parent");
    ASSERT_TRUE(std::regex_search(second.merged.bytes, m, alone));
    EXPECT_NE(second.merged.bytes.find(m[1].str() + " 0 obj\n<< /Type /Annot /Subtype /Widget /Parent"), std::string::npos);
    EXPECT_EQ(Count(second.merged.bytes, "null"), 0u);
}

namespace {

// The objects that an output's table lists in use, by number, and whether
// each line's offset holds that object's own header.
std::vector<std::pair<int, bool>> TableLines(const std::string& bytes) {
    std::vector<std::pair<int, bool>> lines;
    const size_t xref = bytes.rfind("xref");
    if (xref == std::string::npos) return lines;
    std::istringstream table(bytes.substr(xref + 4));
    int first = 0, count = 0;
    while (table >> first >> count) {
        for (int k = 0; k < count; ++k) {
            std::string offset, generation, kind;
            table >> offset >> generation >> kind;
            if (kind != "n") continue;
            const std::string header = std::to_string(first + k) + " ";
            lines.push_back({first + k, bytes.compare(std::stoul(offset), header.size(), header) == 0});
        }
    }
    return lines;
}

}  // namespace

// Strings, comments and stream data that hold the bytes of keywords, keys and
// references, in small valid files (crafted, see the fixtures' README): each
// page's part and the merged file are whole and unchanged in those bytes.
// Before, "endobj" in a content stream or a string cut the object there
// (the part failed qpdf's check and rendered blank), "(Kids)" made a page a
// page-tree node, "stream" in a string ended the reference scan before /AP,
// and the merge renumbered "3 0 R" inside strings. (Every crafted fixture is
// also split and merged, checked and rendered, by the fixture tests.)
TEST(HandMadeSourceTest, KeywordsInsideStringsCommentsAndStreamDataAreNoSyntax) {
    const struct {
        const char* file;
        int pages;
        std::vector<std::string> keptInPart1;  // bytes that part 1 and the merged file hold as the source does
    } cases[] = {
        {"crafted-endobj-content.pdf", 2, {"(the endobj keyword) Tj ET", "(endstream 3 0 R stream) Tj ET"}},
        {"crafted-endobj-compressed.pdf", 2, {"compressed endobj endstream"}},
        {"crafted-annot-strings.pdf", 2,
         {"/Contents (the word endobj inside) /C [1 0 0] /Open false >>",
          "/Contents (live stream) /C [0 0.6 0] /AP << /N ", "0 0.6 0 rg 0 0 80 80 re f 1 1 0 rg 20 20 40 40 re f"}},
        {"crafted-kids-string.pdf", 3, {"page one"}},
        {"crafted-reference-strings.pdf", 2,
         {"/Contents (see 3 0 R and 5 0 R) /NM <33203020522035203020 52>", "(3 0 R) Tj"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Jobs jobs(testsupport::ReadFileBytes(testsupport::FixtureUtf8(c.file)));
        ASSERT_TRUE(jobs.Split()) << jobs.error;
        ASSERT_TRUE(jobs.Merge()) << jobs.error;
        ASSERT_EQ(jobs.parts.size(), static_cast<size_t>(c.pages));
        EXPECT_EQ(testsupport::QpdfPageCount(jobs.merged.path), c.pages);
        jobs.ExpectValidOutputs();
        jobs.ExpectPagesRenderAlike(c.pages);
        for (const std::string& kept : c.keptInPart1) {
            EXPECT_EQ(Count(jobs.parts[0].bytes, kept), 1u) << kept;
            EXPECT_EQ(Count(jobs.merged.bytes, kept), 1u) << kept;
        }
        // The appearance stream came along: /AP names an object the output holds.
        for (const Output* out : {&jobs.parts[0], &jobs.merged})
            EXPECT_EQ(Count(out->bytes, "/AP << /N null"), 0u);
    }
}

// A table that sends 2,000 numbers to the offset of one 50 KB object, none
// of which the file holds at its own header: they are read as null (the
// parts give them free lines, the merge writes null), never as that
// object's bytes, so what is written stays small. (Copied one by one under
// their own numbers, a one-page part once came out at 102 MB.)
TEST(HandMadeSourceTest, EntriesThatPointAtAnotherObjectsHeaderAndAreFoundNowhereAreNull) {
    const std::string source = testsupport::ReadFileBytes(testsupport::FixtureUtf8("crafted-header-mismatch.pdf"));
    Jobs jobs(source);
    ASSERT_TRUE(jobs.Split()) << jobs.error;
    ASSERT_TRUE(jobs.Merge()) << jobs.error;
    ASSERT_EQ(jobs.parts.size(), 2u);
    for (const Output* out : {&jobs.parts[0], &jobs.parts[1], &jobs.merged}) {
        EXPECT_LT(out->bytes.size(), source.size()) << out->path;
        EXPECT_LE(Count(out->bytes, "% padding of the crafted file"), 1700u) << out->path;
    }
    EXPECT_EQ(Count(jobs.merged.bytes, "/Private [null null "), 1u);
    jobs.ExpectValidOutputs();
    jobs.ExpectPagesRenderAlike(2);
}

// A table whose line for page 2's object, or for page 2's content, points at
// page 1's: the object is found at its own header (as qpdf and poppler find
// it), so every part and the merged file hold all ten pages as they show.
TEST(HandMadeSourceTest, AnObjectThatTheTableSendsToAnotherHeaderIsFoundAtItsOwn) {
    for (const char* file : {"crafted-misdirected-page.pdf", "crafted-misdirected-content.pdf"}) {
        SCOPED_TRACE(file);
        Jobs jobs(testsupport::ReadFileBytes(testsupport::FixtureUtf8(file)));
        ASSERT_TRUE(jobs.Split()) << jobs.error;
        ASSERT_TRUE(jobs.Merge()) << jobs.error;
        ASSERT_EQ(jobs.parts.size(), 10u);
        for (const Output& part : jobs.parts) EXPECT_EQ(testsupport::QpdfPageCount(part.path), 1) << part.path;
        EXPECT_EQ(testsupport::QpdfPageCount(jobs.merged.path), 10);
        jobs.ExpectValidOutputs();
        jobs.ExpectPagesRenderAlike(10);
        // Page 2's own object and content, once; page 1's content once in its own part.
        for (const Output* out : {&jobs.parts[1], &jobs.merged}) EXPECT_EQ(Count(out->bytes, "(page 2) Tj"), 1u);
        EXPECT_EQ(Count(jobs.parts[1].bytes, "(page 1) Tj"), 0u);
        EXPECT_EQ(Count(jobs.merged.bytes, "(page 1) Tj"), 1u);
        for (const Output* out : {&jobs.parts[1], &jobs.merged})
            for (const auto& [number, ownHeader] : TableLines(out->bytes))
                EXPECT_TRUE(ownHeader) << "table line of " << number;
    }
}

// The same tables where page 2's object, or its content, is written nowhere
// in the file. A page found nowhere leaves no page list: the run ends with
// the damaged-file text. Content found nowhere is null, as qpdf and poppler
// read it: every part and the merged file hold all ten pages, page 2 blank
// of its content as poppler shows the source.
TEST(HandMadeSourceTest, APageFoundNowhereEndsTheRunAndItsContentFoundNowhereIsNull) {
    {
        const std::string damaged = "The PDF file is damaged: object 6 is neither where its cross reference table "
                                    "puts it nor anywhere else in the file.";
        Jobs jobs(testsupport::ReadFileBytes(testsupport::FixtureUtf8("crafted-missing-page.pdf")));
        EXPECT_FALSE(jobs.Split());
        EXPECT_EQ(jobs.error, "no pages: " + damaged);
        EXPECT_FALSE(jobs.Merge());
        EXPECT_EQ(jobs.error, "no pages: " + damaged);
    }
    Jobs jobs(testsupport::ReadFileBytes(testsupport::FixtureUtf8("crafted-missing-content.pdf")));
    ASSERT_TRUE(jobs.Split()) << jobs.error;
    ASSERT_TRUE(jobs.Merge()) << jobs.error;
    ASSERT_EQ(jobs.parts.size(), 10u);
    for (const Output& part : jobs.parts) EXPECT_EQ(testsupport::QpdfPageCount(part.path), 1) << part.path;
    EXPECT_EQ(testsupport::QpdfPageCount(jobs.merged.path), 10);
    jobs.ExpectValidOutputs();
    jobs.ExpectPagesRenderAlike(10);
    // Never page 1's content in page 2's place.
    EXPECT_EQ(Count(jobs.parts[1].bytes, "(page 1) Tj"), 0u);
    EXPECT_EQ(Count(jobs.merged.bytes, "(page 1) Tj"), 1u);
    for (const auto& [number, ownHeader] : TableLines(jobs.parts[1].bytes)) {
        EXPECT_TRUE(ownHeader) << "table line of " << number;
        EXPECT_NE(number, 7) << "page 2's content has a free line";
    }
    EXPECT_EQ(Count(jobs.merged.bytes, "/Contents null"), 1u);
}

// What one source's scan found is never taken for another's: after a file
// whose object 6 the scan found, a file that holds object 6 nowhere is
// still refused, and the first one opened again is read whole again.
TEST(HandMadeSourceTest, TheObjectsFoundByAScanBelongToTheirSource) {
    Jobs found(testsupport::ReadFileBytes(testsupport::FixtureUtf8("crafted-misdirected-page.pdf")), "found.pdf");
    testsupport::WriteFileBytes(found.dir.Path() + "/missing.pdf",
                                testsupport::ReadFileBytes(testsupport::FixtureUtf8("crafted-missing-page.pdf")));
    CPdfWriter writer;
    writer.m_bContinue = true;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(writer.OpenPdfFile(platform::FromUtf8(found.source)));
        ASSERT_TRUE(writer.ReadDocumentStructure());
        EXPECT_EQ(writer.LoadPageList(), 10);
        writer.ClosePdfFile();
        ASSERT_TRUE(writer.OpenPdfFile(platform::FromUtf8(found.dir.Path() + "/missing.pdf")));
        ASSERT_TRUE(writer.ReadDocumentStructure());
        EXPECT_EQ(writer.LoadPageList(), 0);
        EXPECT_EQ(writer.GetLastErrorText(), u"The PDF file is damaged: object 6 is neither where its cross "
                                             u"reference table puts it nor anywhere else in the file.");
        writer.ClosePdfFile();
    }
}

// A /Kids array that lists one page 2,000 times: each entry is written. The
// merged file holds 2,000 copies of the page (and its content), one part of
// every page lists the page 2,000 times as the source does. (Lookups that
// counted every listed entry made such a tree cost quadratic time.)
TEST(HandMadeSourceTest, APageListedManyTimesIsWrittenForEachEntry) {
    constexpr int kTimes = 2000;
    std::string kids;
    for (int k = 0; k < kTimes; ++k) kids += "3 0 R ";
    SourceBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kTimes) + " >>");
    pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
    pdf.Object(4, StreamObject(Content("the page", 20)));
    pdf.Section("/Root 1 0 R");
    Jobs jobs(pdf.bytes);
    ASSERT_TRUE(jobs.Merge()) << jobs.error;
    EXPECT_EQ(testsupport::QpdfPageCount(jobs.merged.path), kTimes);
    EXPECT_EQ(Count(jobs.merged.bytes, "% content of the page"), static_cast<size_t>(kTimes));
    jobs.ExpectValidOutputs();
    // poppler refuses the source (more pages than objects): the copies are compared among themselves.
    std::string message;
    EXPECT_TRUE(testsupport::PagesRenderAlike(jobs.merged.path, 1, jobs.merged.path, kTimes, "", "", &message))
        << message;

    CPdfWriter writer;
    writer.PrepareForJob();
    ASSERT_EQ(jobs.Open(writer), kTimes);
    PageIndexList all;
    for (int p = 0; p < kTimes; ++p) all.push_back(platform::ToText(p));
    writer.m_nSourcePageCount = kTimes;
    ASSERT_TRUE(writer.OpenOutput(jobs.dir.File("all.pdf")));
    ASSERT_TRUE(writer.WritePages(&all, SPLIT_BY_PAGE_COUNT, false));
    ASSERT_TRUE(writer.FinishSplitFile()) << platform::ToUtf8(writer.GetLastErrorText());
    const std::string part = testsupport::ReadFileBytes(platform::ToUtf8(writer.GetTempOutputFile()));
    EXPECT_EQ(testsupport::QpdfPageCount(platform::ToUtf8(writer.GetTempOutputFile())), kTimes);
    EXPECT_EQ(Count(part, "% content of the page"), 1u);
    EXPECT_EQ(Count(part, "3 0 R"), static_cast<size_t>(kTimes));
}

// A string that crosses the seam of two 64 KiB chunks is passed over whole,
// in the copies and in the reference scans alike: "endobj", "/Parent" and a
// reference inside it, on either side of the seam, are none.
TEST(HandMadeSourceTest, AStringAcrossTheSeamOfTwoChunksIsPassedOverWhole) {
    constexpr size_t kSeam = 65535;
    for (size_t before : {size_t{3}, size_t{40}}) {  // where the seam falls in the string's words
        SCOPED_TRACE(before);
        const std::string head = "6 0 obj\n<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (";
        const std::string words = "endobj /Parent 4 0 R (nested) \\) 4 0 R endobj";
        std::string text = head + std::string(kSeam - before - head.size(), 'x') + words + ") /P 3 0 R >>\nendobj\n";
        SourceBuilder pdf;
        pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
        pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R /Annots [6 0 R] >>");
        pdf.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 7 0 R >>");
        pdf.Object(5, StreamObject(Content("page 1", 20)));
        pdf.Add(6, text);
        pdf.Object(7, StreamObject(Content("page 2", 120)));
        pdf.Section("/Root 1 0 R");
        Jobs jobs(pdf.bytes);
        ASSERT_TRUE(jobs.Split()) << jobs.error;
        ASSERT_TRUE(jobs.Merge()) << jobs.error;
        jobs.ExpectValidOutputs();
        EXPECT_EQ(Count(jobs.parts[0].bytes, words + ") /P 3 0 R >>"), 1u);
        EXPECT_EQ(Count(jobs.merged.bytes, words + ") /P 3 0 R >>"), 1u);  // page 1 is 3 in the merged file too
        EXPECT_EQ(Count(jobs.parts[0].bytes, "content of page 2"), 0u);
        jobs.ExpectPagesRenderAlike(2);
    }
}
