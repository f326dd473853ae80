// Split parts made from the real fixtures, the way the split job makes them:
// single pages, parts of several pages, even and odd pages, and size parts.
// Every part must pass qpdf's check and every page must render like the
// source page it came from.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <map>

#include "engine/PdfWriter.h"
#include "platform/core/Files.h"
#include "platform/core/Text.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WriterProbe.h"

using testsupport::FixtureInfo;
using testsupport::RecordingOwner;
using testsupport::ScratchFolder;

namespace testsupport {
void PrintTo(const FixtureInfo& f, std::ostream* os) { *os << f.file; }
}  // namespace testsupport

namespace {

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Renders pages first..last of a file in one run, as PagesRenderAlike does
// (pdftoppm, 30 dpi, grey); returns page number -> image bytes.
std::map<int, std::string> Render(const std::string& pdf, int first, int last, const std::string& password,
                                  std::string* message) {
    ScratchFolder tmp;
    std::string pw = password.empty() ? "" : " -upw " + Quote(password);
    std::string out;
    std::map<int, std::string> images;
    if (testsupport::RunCommand("pdftoppm -r 30 -gray" + pw + " -f " + std::to_string(first) + " -l " +
                                    std::to_string(last) + " " + Quote(pdf) + " " + Quote(tmp.Path() + "/p"),
                                &out) != 0) {
        *message += "pdftoppm failed on " + pdf + ": " + out;
        return images;
    }
    DIR* dir = opendir(tmp.Path().c_str());
    while (dirent* e = dir ? readdir(dir) : nullptr) {
        std::string name = e->d_name;
        size_t dash = name.rfind('-'), dot = name.rfind(".pgm");
        if (dash == std::string::npos || dot == std::string::npos) continue;
        images[std::stoi(name.substr(dash + 1, dot - dash - 1))] = testsupport::ReadFileBytes(tmp.Path() + "/" + name);
    }
    if (dir) closedir(dir);
    return images;
}

// Warnings of qpdf that follow from the writer's rules for some sources.
std::vector<std::string> ToleratedWarnings(const FixtureInfo&) { return {}; }

std::vector<FixtureInfo> SplittableFixtures() {
    std::vector<FixtureInfo> rows;
    for (const FixtureInfo& f : testsupport::LoadManifest())
        if (!f.Has("refused") && f.pages > 0) rows.push_back(f);
    return rows;
}

class SplitFixtureTest : public ::testing::TestWithParam<FixtureInfo> {
protected:
    void SetUp() override {
        const FixtureInfo& f = GetParam();
        if (!f.userPassword.empty()) owner.passwordAnswers = {platform::FromUtf8(f.userPassword)};
        writer.m_pOwner = &owner;
        writer.m_bContinue = true;
        writer.PrepareForJob();
        ASSERT_TRUE(writer.OpenPdfFile(platform::FromUtf8(f.Path())));
        ASSERT_TRUE(writer.ReadDocumentStructure()) << platform::ToUtf8(writer.GetLastErrorText());
        pages = writer.LoadPageList();
        ASSERT_EQ(pages, f.pages);
        writer.m_nSourcePageCount = pages;
        // Big files: a sample of pages at the start, the middle and the end.
        for (int p = 1; p <= pages; ++p)
            if (pages <= 6 || p <= 3 || p > pages - 2 || p == pages / 2) sample.push_back(p);
    }
    void TearDown() override { writer.ClosePdfFile(); }

    // The source's image of a page, rendered once.
    const std::string& SourceImage(int page) {
        auto it = sourceImages.find(page);
        if (it != sourceImages.end()) return it->second;
        std::string message;
        auto images = Render(GetParam().Path(), page, page, GetParam().userPassword, &message);
        EXPECT_EQ(images.size(), 1u) << message;
        return sourceImages[page] = images.empty() ? std::string() : images.begin()->second;
    }

    // Checks a finished part that holds the given 1-based source pages.
    void CheckPart(const std::string& label, const std::vector<int>& sourcePages) {
        SCOPED_TRACE(label);
        std::string path = dest.Path() + "/" + label + ".pdf";
        ASSERT_TRUE(MoveOutputFiles(dest.Path16() + u"/", writer.GetWorkFolder() + u"*.*"));
        std::string message;
        EXPECT_TRUE(testsupport::QpdfCheckOutput(path, &message, ToleratedWarnings(GetParam()))) << message;
        ASSERT_EQ(testsupport::QpdfPageCount(path), static_cast<int>(sourcePages.size()));
        auto images = Render(path, 1, static_cast<int>(sourcePages.size()), "", &message);
        for (size_t i = 0; i < sourcePages.size(); ++i) {
            ASSERT_TRUE(images.count(static_cast<int>(i) + 1)) << message;
            EXPECT_TRUE(images[static_cast<int>(i) + 1] == SourceImage(sourcePages[i]))
                << "page " << i + 1 << " differs from source page " << sourcePages[i];
        }
    }

    // One part written with one WritePages call.
    void WritePart(const std::string& label, const std::vector<int>& sourcePages, SplitMode mode) {
        ASSERT_TRUE(writer.OpenOutput(dest.Path16() + u"/" + platform::FromUtf8(label) + u".pdf"));
        PageIndexList list;
        for (int p : sourcePages) list.push_back(platform::ToText(p - 1));
        ASSERT_TRUE(writer.WritePages(&list, mode, false)) << platform::ToUtf8(writer.GetLastErrorText());
        ASSERT_TRUE(writer.FinishSplitFile()) << platform::ToUtf8(writer.GetLastErrorText());
        CheckPart(label, sourcePages);
    }

    ScratchFolder dest;
    RecordingOwner owner;
    CPdfWriter writer;
    int pages = 0;
    std::vector<int> sample;
    std::map<int, std::string> sourceImages;
};

TEST_P(SplitFixtureTest, SinglePages) {
    for (int p : sample) WritePart("single " + std::to_string(p), {p}, SPLIT_BY_PAGE_COUNT);
}

TEST_P(SplitFixtureTest, PartsOfSeveralPagesAndEvenAndOddPages) {
    // Parts of three pages; for big files the first and the last part.
    for (int first = 1; first <= pages; first += 3) {
        if (pages > 12 && first > 3 && first + 3 <= pages) continue;
        std::vector<int> part;
        for (int p = first; p < first + 3 && p <= pages; ++p) part.push_back(p);
        WritePart("part from " + std::to_string(first), part, SPLIT_BY_PAGE_COUNT);
    }
    if (pages > 12) return;
    std::vector<int> even, odd;
    for (int p = 1; p <= pages; ++p) (p % 2 ? odd : even).push_back(p);
    if (!even.empty()) WritePart("even", even, SPLIT_EVEN_PAGES);
    WritePart("odd", odd, SPLIT_ODD_PAGES);
}

// One page call per page; a part is finished once its work file reaches the
// limit, so the page that crosses it stays in that part.
TEST_P(SplitFixtureTest, SizeParts) {
    int last = std::min(pages, 8);
    // Just above the size after the first page: the second page crosses the
    // limit and stays, so the first part has two pages.
    int64_t limit = 0;
    int partNumber = 1;
    bool due = true;
    std::vector<int> inPart;
    std::vector<std::pair<std::string, std::vector<int>>> parts;
    for (int p = 1; p <= last; ++p) {
        std::string label = "size " + std::to_string(partNumber);
        if (due) {
            ASSERT_TRUE(writer.OpenOutput(dest.Path16() + u"/" + platform::FromUtf8(label) + u".pdf"));
        }
        PageIndexList list{platform::ToText(p - 1)};
        ASSERT_TRUE(writer.WritePages(&list, SPLIT_BY_SIZE, false)) << platform::ToUtf8(writer.GetLastErrorText());
        inPart.push_back(p);
        if (p == 1) limit = platform::FileSize(writer.GetTempOutputFile()) + 1;
        due = platform::FileSize(writer.GetTempOutputFile()) >= limit;
        if (due || p == last) {
            ASSERT_TRUE(writer.FinishSplitFile()) << platform::ToUtf8(writer.GetLastErrorText());
            EXPECT_TRUE(WriterProbe(writer).Written().empty());
            CheckPart(label, inPart);
            inPart.clear();
            ++partNumber;
        }
    }
    if (last >= 3) {
        EXPECT_GT(partNumber, 2) << "the limit should give more than one part";
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SplitFixtureTest, ::testing::ValuesIn(SplittableFixtures()),
                         [](const ::testing::TestParamInfo<FixtureInfo>& row) {
                             std::string name;
                             for (char c : row.param.file) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

}  // namespace

// Stream data that end with a CR, an LF or CR LF of their own, right before
// the line end that precedes "endstream", are copied whole: only that one
// line end is dropped.
TEST(SplitStreamDataTest, DataEndingInLineEndsKeepTheirLastBytes) {
    const std::string source = testsupport::FixtureUtf8("mupdf-image-eol.pdf");
    ScratchFolder dest;
    RecordingOwner owner;
    CPdfWriter writer;
    writer.m_pOwner = &owner;
    writer.m_bContinue = true;
    writer.PrepareForJob();
    ASSERT_TRUE(writer.OpenPdfFile(platform::FromUtf8(source)));
    ASSERT_TRUE(writer.ReadDocumentStructure());
    int pages = writer.LoadPageList();
    ASSERT_GT(pages, 0);
    int max = WriterProbe(writer).MaxObjectNumber();
    ASSERT_TRUE(writer.OpenOutput(dest.File("all.pdf")));
    PageIndexList list;
    for (int p = 0; p < pages; ++p) list.push_back(platform::ToText(p));
    ASSERT_TRUE(writer.WritePages(&list, SPLIT_BY_PAGE_COUNT, false));
    ASSERT_TRUE(writer.FinishSplitFile());
    writer.ClosePdfFile();
    const std::string part = platform::ToUtf8(writer.GetTempOutputFile());

    int streams = 0;
    for (int n = 1; n <= max; ++n) {
        // qpdf's stdout only: the object's text or its raw data.
        auto show = [n](const std::string& file, bool raw, std::string* text) {
            return testsupport::RunCommand("{ qpdf --show-object=" + std::to_string(n) +
                                               (raw ? " --raw-stream-data " : " ") + Quote(file) + " 2>/dev/null; }",
                                           text);
        };
        std::string in, dictionary, out;
        if (show(source, true, &in) != 0 || show(source, false, &dictionary) != 0 || in == dictionary) continue;
        ++streams;
        EXPECT_EQ(show(part, true, &out), 0) << "qpdf reads the part's object " << n << " without a warning";
        EXPECT_TRUE(in == out) << "object " << n << ": " << in.size() << " bytes in the source, " << out.size()
                               << " in the part";
    }
    EXPECT_GE(streams, 3);
}
