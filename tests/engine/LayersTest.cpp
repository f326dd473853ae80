// Layers (optional content) in split parts and merged files: content that a
// source hides stays hidden, each group keeps its state, and a part's link to
// a page it does not hold reads as null without a complaint.
#include <gtest/gtest.h>

#include "engine/PdfWriter.h"
#include "platform/core/Text.h"
#include "tests/support/TestPdf.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ScratchFolder;

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The layers of a file as qpdf reads them: "groups|off|order|name", with the
// groups by name in the order of /OCGs, the groups that are off by default
// (with /BaseState /OFF, those /ON does not list), the names that /Order
// lists (flattened) and the default configuration's /Name.
std::string Layers(const std::string& pdf, const std::string& password = "") {
    static const char kScript[] = R"(
import json, sys
objects = json.load(sys.stdin)["qpdf"][1]
def get(v):
    return objects["obj:" + v]["value"] if isinstance(v, str) and v.endswith(" R") else v
def name(v):
    return get(v)["/Name"][2:]
def flat(v):
    out = []
    for item in get(v):
        item = get(item)
        out += flat(item) if isinstance(item, list) else [item[2:] if isinstance(item, str) else name(item)]
    return out
root = get(get(objects["trailer"]["value"])["/Root"])
if "/OCProperties" not in root:
    print("none"); sys.exit()
props = get(root["/OCProperties"])
groups = get(props["/OCGs"])
d = get(props.get("/D", {}))
if d.get("/BaseState") == "/OFF":
    on = set(get(d.get("/ON", [])))
    off = [g for g in groups if g not in on]
else:
    off = get(d.get("/OFF", []))
print(",".join(name(g) for g in groups) + "|" + ",".join(name(g) for g in off) + "|" +
      ",".join(flat(d.get("/Order", []))) + "|" + d.get("/Name", "u:")[2:])
)";
    ScratchFolder tmp;
    testsupport::WriteFileBytes(tmp.Path() + "/layers.py", kScript);
    std::string pw = password.empty() ? "" : " --password=" + Quote(password);
    std::string out;
    testsupport::RunCommand("qpdf --json=2 --json-key=qpdf" + pw + " " + Quote(pdf) + " 2>/dev/null | python3 " +
                                Quote(tmp.Path() + "/layers.py"),
                            &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// The lines of the file's last cross-reference table, by object number.
std::map<int, std::string> TableLines(const std::string& bytes) {
    std::map<int, std::string> lines;
    size_t at = bytes.rfind("\rxref\r");
    if (at == std::string::npos) return lines;
    at += 6;
    while (bytes.compare(at, 7, "trailer") != 0) {
        const size_t end = bytes.find('\r', at);
        int first = 0, count = 0;
        if (end == std::string::npos || std::sscanf(bytes.substr(at, end - at).c_str(), "%d %d", &first, &count) != 2)
            return {};
        at = end + 1;
        for (int k = 0; k < count; ++k, at += 20) lines[first + k] = bytes.substr(at, 18);
    }
    return lines;
}

struct LayersTest : ::testing::Test {
    // Splits the pages (1-based) of the fixture into one part, and returns its path.
    std::string Split(const std::string& file, const std::vector<int>& pages, const std::string& password = "") {
        return testsupport::SplitIntoPart(testsupport::FixtureUtf8(file), password, pages, dest,
                                          "part " + std::to_string(++outputs) + ".pdf");
    }

    // Merges the fixtures (with their passwords), in order, one page per call:
    // the pages given (1-based), all when none are.
    std::string Merge(const std::vector<std::pair<std::string, std::string>>& files, const std::vector<int>& only = {}) {
        testsupport::WriterBench<> bench;
        CPdfWriter& writer = bench.writer;
        const std::string name = "merged " + std::to_string(++outputs) + ".pdf";
        EXPECT_TRUE(writer.OpenOutput(dest.Path16() + u"/" + platform::FromUtf8(name)));
        for (size_t f = 0; f < files.size(); ++f) {
            bench.owner.passwordAnswers = {platform::FromUtf8(files[f].second)};
            const int pages = bench.Open(testsupport::Fixture(files[f].first));
            EXPECT_GT(pages, 0) << files[f].first;
            std::vector<int> wanted = only;
            if (wanted.empty())
                for (int p = 1; p <= pages; ++p) wanted.push_back(p);
            for (int p : wanted) {
                PageIndexList one{platform::ToText(p - 1)};
                writer.m_nSourceNumber = static_cast<int32_t>(f + 1);
                EXPECT_TRUE(writer.WritePages(&one, SPLIT_BY_PAGE_COUNT, true))
                    << platform::ToUtf8(writer.GetLastErrorText());
            }
            writer.ClosePdfFile();
        }
        EXPECT_TRUE(writer.FinishMergedFile()) << platform::ToUtf8(writer.GetLastErrorText());
        EXPECT_TRUE(MoveOutputFiles(dest.Path16() + u"/", writer.GetWorkFolder() + u"*.*"));
        return dest.Path() + "/" + name;
    }

    ScratchFolder dest;
    int outputs = 0;
};

// Every page alone, and all pages together: the part carries its source's
// layers, so what the source hides stays hidden. A plain or encrypted source
// (whose catalog's strings are decrypted), ocgx2's indirect arrays and a
// configuration that switches all but /ON off.
TEST_F(LayersTest, SplitPartsKeepTheirSourcesLayers) {
    const struct {
        std::string file, password;
        std::vector<std::vector<int>> parts;
        std::string layers;
    } cases[] = {
        {"pdftex-layers.pdf", "", {{1}, {2}, {2, 1}}, "Shown,Hidden|Hidden|Shown,Hidden|"},
        {"pdftex-layers-off.pdf", "", {{1}}, "Lit,Dark|Dark|Lit,Dark|Lights"},
        {"qpdf-rc4-layers.pdf", "", {{1}}, "Lit,Dark|Dark|Lit,Dark|Lights"},
    };
    for (const auto& c : cases) {
        const std::string source = testsupport::FixtureUtf8(c.file);
        ASSERT_EQ(Layers(source, c.password), c.layers) << c.file;
        for (const std::vector<int>& pages : c.parts) {
            SCOPED_TRACE(c.file + " part of " + std::to_string(pages.size()) + " from page " + std::to_string(pages[0]));
            const std::string part = Split(c.file, pages, c.password);
            std::string message;
            EXPECT_TRUE(testsupport::QpdfCheckOutput(part, &message)) << message;
            EXPECT_EQ(Layers(part), c.layers);
            for (size_t k = 0; k < pages.size(); ++k) {
                EXPECT_TRUE(testsupport::PagesRenderAlike(part, static_cast<int>(k + 1), source, pages[k], "",
                                                          c.password, &message))
                    << message;
            }
        }
    }
}

// Two layered sources in one file, the second with /BaseState /OFF, and a
// source without layers between them: one list of groups, one /OFF of
// every group off in its source, /Order joined, the first /Name kept.
TEST_F(LayersTest, MergedFileJoinsTheLayersOfItsSources) {
    const std::string merged =
        Merge({{"pdftex-layers.pdf", ""}, {"gs-pages.pdf", ""}, {"qpdf-rc4-layers.pdf", ""}});
    std::string message;
    EXPECT_TRUE(testsupport::QpdfCheckOutput(merged, &message)) << message;
    EXPECT_EQ(Layers(merged), "Shown,Hidden,Lit,Dark|Hidden,Dark|Shown,Hidden,Lit,Dark|Lights");
    ASSERT_EQ(testsupport::QpdfPageCount(merged), 2 + 6 + 1);
    // Page of the merged file, and the source page it shows (the encrypted
    // source's page is that of its plain original).
    const struct {
        int page;
        std::string file;
        int sourcePage;
    } pages[] = {{1, "pdftex-layers.pdf", 1}, {2, "pdftex-layers.pdf", 2}, {3, "gs-pages.pdf", 1},
                 {9, "pdftex-layers-off.pdf", 1}};
    for (const auto& p : pages) {
        EXPECT_TRUE(testsupport::PagesRenderAlike(merged, p.page, testsupport::FixtureUtf8(p.file), p.sourcePage, "",
                                                  "", &message))
            << "page " << p.page << ": " << message;
    }
    // A source without layers adds nothing to the catalog.
    const std::string plain = Merge({{"gs-pages.pdf", ""}});
    EXPECT_EQ(testsupport::ReadFileBytes(plain).find("/OCProperties"), std::string::npos);
    EXPECT_EQ(Layers(plain), "none");
}

// A page merged twice from one opening is copied twice, the second time
// under a new renumbering map with new copies of the groups it names: those
// join the merged file's layers, so the second copy hides what its source hides.
TEST_F(LayersTest, APageMergedTwiceHidesItsLayerTwice) {
    const std::string merged = Merge({{"pdftex-layers.pdf", ""}}, {1, 1});
    std::string message;
    EXPECT_TRUE(testsupport::QpdfCheckOutput(merged, &message)) << message;
    EXPECT_EQ(Layers(merged), "Shown,Hidden,Shown,Hidden|Hidden,Hidden|Shown,Hidden,Shown,Hidden|");
    const std::string source = testsupport::FixtureUtf8("pdftex-layers.pdf");
    for (int page : {1, 2})
        EXPECT_TRUE(testsupport::PagesRenderAlike(merged, page, source, 1, "", "", &message)) << page << message;
}

// Page 2 links to page 1 by the page's object: its part does not hold that
// object, and its table gives the number a free line, so readers take the
// link's target as null and say nothing.
TEST_F(LayersTest, LinkToAPageThePartDoesNotHoldReadsAsNull) {
    const std::string part = Split("pdftex-layers.pdf", {2});
    std::string message;
    EXPECT_TRUE(testsupport::QpdfCheckOutput(part, &message)) << message;
    // pdfseparate copies the page with every object it names: it reads the
    // link's target. (qpdf --json stumbles on ocgx2's widget that no form
    // lists, in the source too.)
    ScratchFolder tmp;
    for (const std::string& command : {"pdftotext " + Quote(part) + " -", "pdftoppm -r 10 " + Quote(part),
                                       "pdfseparate " + Quote(part) + " " + Quote(tmp.Path() + "/page-%d.pdf")}) {
        std::string said;
        EXPECT_EQ(testsupport::RunCommand("{ " + command + " >/dev/null; } 2>&1", &said), 0) << command;
        EXPECT_EQ(said, "") << command;
    }
    const std::string bytes = testsupport::ReadFileBytes(part);
    ASSERT_NE(bytes.find("/D [5 0 R /Fit]"), std::string::npos);
    const std::map<int, std::string> lines = TableLines(bytes);
    ASSERT_TRUE(lines.count(5)) << "no line for the linked page";
    EXPECT_EQ(lines.at(5), "0000000000 65535 f");
    EXPECT_EQ(lines.at(0), "0000000000 65535 f");
    // The part of both pages holds page 1: its line is in use.
    const std::map<int, std::string> both = TableLines(testsupport::ReadFileBytes(Split("pdftex-layers.pdf", {2, 1})));
    ASSERT_TRUE(both.count(5));
    EXPECT_EQ(both.at(5).substr(11), "00000 n");
}

}  // namespace
