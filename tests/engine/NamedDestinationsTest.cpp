// Links that name their destinations (/Dest, or a /GoTo action's /D) keep
// working in split parts and merged files that hold the destination's page:
// the output carries the entries of its sources' /Dests and /Names /Dests
// trees that its links name, and nothing else. In a merged file, a name
// that two sources (or two copies of one) give different places goes to
// each copy's own place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "engine/PdfWriter.h"
#include "platform/core/Text.h"
#include "tests/support/TestPdf.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ScratchFolder;
using Targets = std::map<int, std::vector<int>>;

const testsupport::FixtureInfo& Info(const std::string& file) {
    static const std::vector<testsupport::FixtureInfo> manifest = testsupport::LoadManifest();
    for (const testsupport::FixtureInfo& info : manifest)
        if (info.file == file) return info;
    throw std::runtime_error("not in the manifest: " + file);
}

// One page of a source (1-based; 0 in an entry for every page).
struct SourcePage {
    std::string file;
    int page = 0;
};

// What readers say of the output: qpdf accepts it and reads it without a
// warning, pdftotext without a complaint, and each page renders like the
// source page it came from.
void ExpectReadsLikeItsSources(const std::string& output, const std::vector<SourcePage>& pages) {
    std::string message;
    EXPECT_TRUE(testsupport::QpdfCheckOutput(output, &message)) << message;
    EXPECT_TRUE(testsupport::ReadersQuiet(output, &message)) << message;
    ASSERT_EQ(testsupport::QpdfPageCount(output), static_cast<int>(pages.size()));
    for (size_t k = 0; k < pages.size(); ++k) {
        const testsupport::FixtureInfo& info = Info(pages[k].file);
        EXPECT_TRUE(testsupport::PagesRenderAlike(output, static_cast<int>(k + 1), info.Path(), pages[k].page, "",
                                                  info.userPassword, &message))
            << message;
    }
}

// The output's links go where expected, and it defines only names that its
// links name, each going to a page it holds.
void ExpectLinks(const std::string& output, const Targets& expected) {
    const testsupport::LinkTargets read = testsupport::ReadLinkTargets(output);
    EXPECT_EQ(read.links, expected);
    for (const auto& [key, target] : read.names) {
        EXPECT_NE(target.first, 0) << key << " goes to no page";
        EXPECT_TRUE(target.second) << key << " is named by no link";
    }
}

// The names a file defines, each with its page, as poppler reads them.
std::vector<std::string> Destinations(const std::string& pdf) {
    std::string out;
    testsupport::RunCommand("pdfinfo -dests '" + pdf + "' 2>&1", &out);
    std::vector<std::string> names;
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
        const size_t quote = line.find('"');
        if (quote == std::string::npos) continue;
        names.push_back(std::to_string(std::atoi(line.c_str())) + ' ' + line.substr(quote));
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct NamedDestinationsTest : ::testing::Test {
    // One part of the pages of the fixture, in the order given.
    std::string Split(const std::string& file, const std::vector<int>& pages) {
        const testsupport::FixtureInfo& info = Info(file);
        return testsupport::SplitIntoPart(info.Path(), info.userPassword, pages, dest,
                                          "part " + std::to_string(++outputs) + ".pdf");
    }

    // The entries merged in order, one page per call, each source opened
    // anew for its entry as the merge job does; pages receives the source
    // page behind each page of the output.
    std::string Merge(const std::vector<SourcePage>& entries, std::vector<SourcePage>& pages) {
        testsupport::WriterBench<> bench;
        CPdfWriter& writer = bench.writer;
        const std::string name = "merged " + std::to_string(++outputs) + ".pdf";
        EXPECT_TRUE(writer.OpenOutput(dest.Path16() + u"/" + platform::FromUtf8(name)));
        for (size_t e = 0; e < entries.size(); ++e) {
            const testsupport::FixtureInfo& info = Info(entries[e].file);
            bench.owner.passwordAnswers = {platform::FromUtf8(info.userPassword)};
            const int count = bench.Open(platform::FromUtf8(info.Path()));
            EXPECT_EQ(count, info.pages) << info.file;
            for (int p = entries[e].page ? entries[e].page : 1; p <= (entries[e].page ? entries[e].page : count); ++p) {
                PageIndexList one{platform::ToText(p - 1)};
                writer.m_nSourceNumber = static_cast<int32_t>(e + 1);
                EXPECT_TRUE(writer.WritePages(&one, SPLIT_BY_PAGE_COUNT, true))
                    << info.file << " page " << p << ": " << platform::ToUtf8(writer.GetLastErrorText());
                pages.push_back({info.file, p});
            }
            writer.ClosePdfFile();
        }
        EXPECT_TRUE(writer.FinishMergedFile()) << platform::ToUtf8(writer.GetLastErrorText());
        EXPECT_TRUE(MoveOutputFiles(dest.Path16() + u"/", writer.GetWorkFolder() + u"*.*"));
        return dest.Path() + "/" + name;
    }

    // Where the source's links go, read once per fixture.
    const Targets& SourceTargets(const std::string& file) {
        auto it = sourceTargets.find(file);
        if (it == sourceTargets.end()) {
            const testsupport::FixtureInfo& info = Info(file);
            it = sourceTargets.emplace(file, testsupport::ReadLinkTargets(info.Path(), info.userPassword).links).first;
        }
        return it->second;
    }

    // Where the links of an output of these source pages go when each goes
    // to the place its source gives it: the output's page that shows the
    // source page the link goes to within the same copy of the source
    // (group gives each output page's copy), 0 where the output holds no
    // such page or the link goes nowhere in the source.
    Targets Expected(const std::vector<SourcePage>& pages, const std::vector<int>& group) {
        Targets expected;
        for (size_t k = 0; k < pages.size(); ++k) {
            auto links = SourceTargets(pages[k].file).find(pages[k].page);
            if (links == SourceTargets(pages[k].file).end()) continue;
            for (int to : links->second) {
                int at = 0;
                for (size_t j = 0; j < pages.size() && to != 0; ++j) {
                    if (group[j] == group[k] && pages[j].file == pages[k].file && pages[j].page == to)
                        at = static_cast<int>(j + 1);
                }
                expected[static_cast<int>(k + 1)].push_back(at);
            }
        }
        return expected;
    }

    ScratchFolder dest;
    int outputs = 0;
    std::map<std::string, Targets> sourceTargets;
};

// Every page alone, pages of a part in another order, and every page: a
// link goes to its page where the part holds it, and goes nowhere where it
// does not (no entry, no reference to an object the part lacks). Strings
// and names, in links and actions, values written in place or as objects
// of their own, trees of several levels, one that loops, and an encrypted
// source whose keys and strings are encrypted.
TEST_F(NamedDestinationsTest, SplitPartsKeepTheLinksToThePagesTheyHold) {
    const struct {
        std::string file;
        std::vector<std::vector<int>> parts;
    } cases[] = {
        {"pdftex-dests.pdf", {{1}, {3}, {3, 1}, {1, 2, 3, 4}}},
        {"qpdf-rc4-dests.pdf", {{1, 3}}},
        {"crafted-dests.pdf", {{1}, {3, 2}, {1, 2, 3}}},
        {"crafted-dests-loop.pdf", {{1, 2, 3}}},
        {"crafted-dests-clash.pdf", {{1, 2}}},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(SourceTargets(c.file).empty()) << c.file;
        for (const std::vector<int>& part : c.parts) {
            std::vector<SourcePage> pages;
            for (int p : part) pages.push_back({c.file, p});
            SCOPED_TRACE(c.file + " part of " + std::to_string(part.size()) + " from page " + std::to_string(part[0]));
            const std::string output = Split(c.file, part);
            ExpectReadsLikeItsSources(output, pages);
            ExpectLinks(output, Expected(pages, std::vector<int>(pages.size(), 0)));
        }
    }
    // Page 1 links to pages 2, 3 and 4 and to itself; with page 3, the part
    // holds two of those places, named as the source names them (as poppler
    // reads them too).
    EXPECT_EQ(Destinations(Split("pdftex-dests.pdf", {1, 3})), (std::vector<std::string>{"1 \"one\"", "2 \"three\""}));
}

// Parts that grow by size take one page per call: a link's place counts
// when the part ends, whichever call brought its page; the next part starts
// without the names of the last.
TEST_F(NamedDestinationsTest, PartsThatGrowByPageKeepTheirLinks) {
    const testsupport::FixtureInfo& info = Info("pdftex-dests.pdf");
    testsupport::WriterBench<> bench;
    CPdfWriter& writer = bench.writer;
    ASSERT_EQ(bench.Open(platform::FromUtf8(info.Path())), 4);
    const std::vector<std::vector<int>> parts = {{1, 2, 3, 4}, {3}};
    for (size_t k = 0; k < parts.size(); ++k) {
        const std::string name = "grown " + std::to_string(k + 1) + ".pdf";
        ASSERT_TRUE(writer.OpenOutput(dest.Path16() + u"/" + platform::FromUtf8(name)));
        std::vector<SourcePage> pages;
        for (int p : parts[k]) {
            PageIndexList one{platform::ToText(p - 1)};
            ASSERT_TRUE(writer.WritePages(&one, SPLIT_BY_SIZE, false)) << platform::ToUtf8(writer.GetLastErrorText());
            pages.push_back({info.file, p});
        }
        ASSERT_TRUE(writer.FinishSplitFile()) << platform::ToUtf8(writer.GetLastErrorText());
        ASSERT_TRUE(MoveOutputFiles(dest.Path16() + u"/", writer.GetWorkFolder() + u"*.*"));
        const std::string output = dest.Path() + "/" + name;
        ExpectReadsLikeItsSources(output, pages);
        ExpectLinks(output, Expected(pages, std::vector<int>(pages.size(), 0)));
    }
    writer.ClosePdfFile();
}

// Whole files and single pages merged: each copy's links go to its own
// pages. A file merged twice, a file whose names another source gives other
// places (and that has names of the form the renamed ones take), an
// encrypted copy of a file merged before, odd trees; pages of one file in
// entries of their own share a copy of the file until a page comes again.
TEST_F(NamedDestinationsTest, MergedFilesKeepEachCopysLinks) {
    const std::vector<std::vector<SourcePage>> merges = {
        {{"pdftex-dests.pdf", 0}, {"pdftex-dests.pdf", 0}},
        {{"pdftex-dests.pdf", 0}, {"crafted-dests-clash.pdf", 0}, {"qpdf-rc4-dests.pdf", 0},
         {"crafted-dests-clash.pdf", 0}, {"crafted-dests.pdf", 0}, {"crafted-dests-loop.pdf", 0}},
        {{"pdftex-dests.pdf", 3}, {"pdftex-dests.pdf", 1}, {"pdftex-dests.pdf", 2}, {"pdftex-dests.pdf", 3},
         {"pdftex-dests.pdf", 4}},
        {{"crafted-dests.pdf", 3}, {"gs-annots.pdf", 1}, {"crafted-dests.pdf", 1}, {"crafted-dests.pdf", 2}},
    };
    for (size_t m = 0; m < merges.size(); ++m) {
        SCOPED_TRACE("merge " + std::to_string(m + 1));
        std::vector<SourcePage> pages;
        const std::string output = Merge(merges[m], pages);
        ExpectReadsLikeItsSources(output, pages);
        // The pages of one copy: a whole file, or the pages of entries of one
        // file in a row until one comes again.
        std::vector<int> group(pages.size(), 0);
        for (size_t k = 1; k < pages.size(); ++k) {
            bool again = pages[k].file != pages[k - 1].file;
            for (size_t j = k; j-- > 0 && group[j] == group[k - 1] && !again;) again = pages[j].page == pages[k].page;
            group[k] = group[k - 1] + (again ? 1 : 0);
        }
        ExpectLinks(output, Expected(pages, group));
    }
}

// A merge of sources whose links name no destination, or whose catalog
// defines names that no link names, carries none.
TEST_F(NamedDestinationsTest, NamesThatNoLinkNamesAreNotCarried) {
    std::vector<SourcePage> pages;
    const std::string output = Merge({{"gs-annots.pdf", 0}, {"hyperref-form.pdf", 0}, {"pdftex-dests.pdf", 2}}, pages);
    const std::string bytes = testsupport::ReadFileBytes(output);
    EXPECT_EQ(bytes.find("/Dests"), std::string::npos);
    EXPECT_TRUE(Destinations(output).empty());
}

}  // namespace
