// Every committed fixture through the reader: classic cross-reference files
// give qpdf's page count and page order; the others end with the reader's texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "engine/PdfHandler.h"
#include "platform/core/Text.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WriterProbe.h"

namespace {

bool Unreadable(const testsupport::FixtureInfo& f) {
    return f.Has("xrefstream") || f.Has("empty") || f.Has("truncated") || f.Has("notpdf");
}

// Page object numbers in page order, as qpdf --show-pages lists them.
std::vector<int> QpdfPageObjects(const testsupport::FixtureInfo& f) {
    std::string command = "qpdf --show-pages ";
    if (!f.userPassword.empty()) command += "--password='" + f.userPassword + "' ";
    std::string output;
    testsupport::RunCommand(command + "'" + f.Path() + "'", &output);
    std::vector<int> pages;
    std::istringstream lines(output);
    const std::regex page("^page [0-9]+: ([0-9]+) [0-9]+ R");
    std::smatch m;
    for (std::string line; std::getline(lines, line);)
        if (std::regex_search(line, m, page)) pages.push_back(std::stoi(m[1].str()));
    return pages;
}

// The page count as poppler's pdfinfo gives it, for the files that qpdf
// cannot open (-1 when poppler cannot either).
int PopplerPageCount(const testsupport::FixtureInfo& f) {
    std::string output;
    if (testsupport::RunCommand("pdfinfo '" + f.Path() + "'", &output) != 0) return -1;
    std::smatch m;
    static const std::regex pages("(^|\n)Pages: +([0-9]+)");
    return std::regex_search(output, m, pages) ? std::stoi(m[2].str()) : -1;
}

}  // namespace

TEST(ReaderCorpusTest, EveryFixtureReadsLikeQpdfOrIsRefused) {
    const std::vector<testsupport::FixtureInfo> fixtures = testsupport::LoadManifest();
    ASSERT_FALSE(fixtures.empty());
    int classic = 0;
    for (const testsupport::FixtureInfo& f : fixtures) {
        SCOPED_TRACE(f.file);
        CPdfHandler reader;
        WriterProbe probe(reader);
        ASSERT_TRUE(reader.OpenPdfFile(testsupport::Fixture(f.file)));
        reader.m_bContinue = true;
        const bool read = reader.ReadDocumentStructure();
        if (Unreadable(f)) {
            EXPECT_FALSE(read);
            EXPECT_EQ(platform::ToUtf8(reader.GetLastErrorText()),
                      "The format of PDF file is not supported by the software.");
            continue;
        }
        if (f.Has("noroot")) {
            EXPECT_FALSE(read);
            EXPECT_EQ(platform::ToUtf8(reader.GetLastErrorText()),
                      "The PDF file is damaged: its trailer names no document catalog (/Root).");
            continue;
        }
        if (f.Has("misnumbered-table")) {  // its entries name other objects than their own
            EXPECT_FALSE(read);
            EXPECT_EQ(platform::ToUtf8(reader.GetLastErrorText()), "Cannot read Cross Reference table.");
            continue;
        }
        ++classic;
        ASSERT_TRUE(read) << platform::ToUtf8(reader.GetLastErrorText());
        if (f.file == "crafted-missing-page.pdf") {  // a page that the file holds nowhere: no page list
            EXPECT_EQ(reader.LoadPageList(), 0);
            continue;
        }
        if (f.Has("kids-inline")) {  // pages that are no objects of their own: refused
            EXPECT_EQ(reader.LoadPageList(), 0);
            EXPECT_EQ(platform::ToUtf8(reader.GetLastErrorText()),
                      "The PDF file is damaged: its page tree holds a page that is not an object of its own.");
            continue;
        }
        if (f.pages < 0) {  // qpdf cannot open it (an RC4 key of the default length): poppler counts
            EXPECT_EQ(reader.LoadPageList(), PopplerPageCount(f));
            continue;
        }
        EXPECT_EQ(reader.LoadPageList(), f.pages);
        std::vector<int> pages;
        for (const ST_OBJECT_INFO& p : probe.Pages()) pages.push_back(p.nObjectNumber);
        if (f.pages <= 1000) {
            EXPECT_EQ(pages, QpdfPageObjects(f));  // qpdf takes a while to list thousands of pages
        } else {
            std::sort(pages.begin(), pages.end());
            EXPECT_TRUE(std::adjacent_find(pages.begin(), pages.end()) == pages.end());
        }
        if (f.Has("incremental") || f.Has("linearized")) {
            EXPECT_EQ(probe.Trailers().size(), 2u);
        }
        if (f.Has("inherited")) {
            // A /MediaBox written after /Resources is not taken.
            EXPECT_EQ(probe.MediaBox(), f.Has("resources-first") ? u"" : u"[0 0 300 400]");
            EXPECT_EQ(probe.ResourcesObject(), 4);
        }
        EXPECT_TRUE(reader.ClosePdfFile());
    }
    EXPECT_GT(classic, 10);
}
