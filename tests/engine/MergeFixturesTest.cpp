// Merged files built from the committed fixtures, as the merge job builds them
// (one page per call): qpdf accepts them and every page renders like the
// source page it came from.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "engine/PdfWriter.h"
#include "platform/core/Text.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::FixtureInfo;

struct Entry {
    std::string file;
    int page;  // 1-based; 0 for the whole file
};

struct SourcePage {
    std::string path, password;
    int page;
    bool render;  // false for the pages of a whole file that are not compared
};

const FixtureInfo& Info(const std::string& file) {
    static const std::vector<FixtureInfo> manifest = testsupport::LoadManifest();
    for (const FixtureInfo& info : manifest)
        if (info.file == file) return info;
    throw std::runtime_error("not in the manifest: " + file);
}

// Runs the entries through one writer as the merge worker does and returns
// the source page behind each page of the output, in order.
std::vector<SourcePage> Merge(CPdfWriter& writer, testsupport::RecordingOwner& owner, const std::vector<Entry>& entries,
                              const std::u16string& destination) {
    std::vector<SourcePage> pages;
    writer.m_pOwner = &owner;
    writer.m_bContinue = true;
    writer.PrepareForJob();
    EXPECT_TRUE(writer.OpenOutput(destination));
    owner.totalFiles = static_cast<int>(entries.size());
    for (size_t e = 0; e < entries.size(); ++e) {
        const FixtureInfo& info = Info(entries[e].file);
        if (!info.userPassword.empty()) owner.passwordAnswers.push_back(platform::FromUtf8(info.userPassword));
        EXPECT_TRUE(writer.OpenPdfFile(platform::FromUtf8(info.Path()))) << info.file;
        EXPECT_TRUE(writer.ReadDocumentStructure()) << info.file;
        int32_t count = writer.LoadPageList();
        EXPECT_EQ(count, info.pages) << info.file;
        std::vector<int> wanted;
        if (entries[e].page == 0) {
            for (int k = 1; k <= count; ++k) wanted.push_back(k);
        } else {
            wanted.push_back(entries[e].page);
        }
        for (int k : wanted) {
            PageIndexList list{platform::ToText(k - 1)};
            writer.m_nSourceNumber = static_cast<int32_t>(e + 1);
            writer.m_nSourcePageCount = count;
            EXPECT_TRUE(writer.WritePages(&list, SPLIT_BY_PAGE_COUNT, true))
                << info.file << " page " << k << ": " << platform::ToUtf8(writer.GetLastErrorText());
            // Of a whole file, its first and last pages are compared.
            bool render = true;
            if (entries[e].page == 0 && k != 1 && k != count) render = false;
            pages.push_back({info.Path(), info.userPassword, k, render});
        }
        writer.ClosePdfFile();
    }
    EXPECT_TRUE(writer.FinishMergedFile()) << platform::ToUtf8(writer.GetLastErrorText());
    return pages;
}

void ExpectGoodMerge(const std::string& output, const std::vector<SourcePage>& pages) {
    std::string message;
    EXPECT_TRUE(testsupport::QpdfCheckOutput(output, &message)) << message;
    ASSERT_EQ(testsupport::QpdfPageCount(output), static_cast<int>(pages.size()));
    for (size_t i = 0; i < pages.size(); ++i) {
        if (!pages[i].render) continue;
        EXPECT_TRUE(testsupport::PagesRenderAlike(output, static_cast<int>(i + 1), pages[i].path, pages[i].page, "",
                                                  pages[i].password, &message))
            << message;
    }
}

class MergeFixturesTest : public ::testing::Test {
protected:
    // render: compare the pages with their sources' (false: qpdf's check alone).
    std::string Run(const std::vector<Entry>& entries, bool render = true) {
        CPdfWriter writer;
        testsupport::RecordingOwner owner;
        std::vector<SourcePage> pages = Merge(writer, owner, entries, scratch.File("merged.pdf"));
        if (!render)
            for (SourcePage& page : pages) page.render = false;
        // The writer removes its work files when it goes: keep a copy.
        std::string output = scratch.Path() + "/kept.pdf";
        testsupport::WriteFileBytes(output, testsupport::ReadFileBytes(platform::ToUtf8(writer.GetTempOutputFile())));
        ExpectGoodMerge(output, pages);
        return output;
    }
    testsupport::ScratchFolder scratch;
};

}  // namespace

// Whole files of every producer whose files the engine reads, in one output:
// LF line ends, nested trees, incremental updates, inherited attributes,
// linearized files, images whose data end in CR or LF.
TEST_F(MergeFixturesTest, WholeFilesOfSeveralProducers) {
    std::vector<Entry> entries;
    for (const FixtureInfo& info : testsupport::LoadManifest()) {
        // Forms are merged by the form tests below: a merged form draws with
        // the first source's /DR and /DA, and asks the viewer to draw every
        // field when one source does, so forms of several producers in one
        // file need not look as each source does alone.
        if (info.Has("refused") || info.Has("encrypted") || info.Has("longkids") || info.Has("form")) continue;
        entries.push_back({info.file, 0});
    }
    ASSERT_GE(entries.size(), 8u);
    Run(entries);
}

TEST_F(MergeFixturesTest, SinglePagesInANewOrderAndTheSameSourceTwice) {
    std::string output = Run({
        {"pdftex-nested.pdf", 12},
        {"mupdf-inherited.pdf", 5},
        {"pdftex-nested.pdf", 1},
        {"mupdf-inherited.pdf", 1},
        {"mupdf-inherited.pdf", 6},
        {"mupdf-incremental.pdf", 2},
        {"gs-annots.pdf", 2},
        {"gs-pages.pdf", 3},
        {"gs-pages.pdf", 3},
    });
    // Every page of the inherited source got the root's resources.
    std::string bytes = testsupport::ReadFileBytes(output);
    size_t count = 0;
    for (size_t at = bytes.find("/Parent 2 0 R/MediaBox [0 0 300 400]/Resources "); at != std::string::npos;
         at = bytes.find("/Parent 2 0 R/MediaBox [0 0 300 400]/Resources ", at + 1))
        ++count;
    EXPECT_EQ(count, 3u);
}

TEST_F(MergeFixturesTest, PagesOfALongFlatTree) {
    Run({{"qpdf-longkids.pdf", 1}, {"qpdf-longkids.pdf", 3750}, {"qpdf-longkids.pdf", 7500}});
}

// A popup written inside the first page's /Annots names its text note as its
// /Parent, before the page's own /Parent: only the page's is pointed at the
// merged page tree, and the popup still names its note.
TEST_F(MergeFixturesTest, AnAnnotationInsideAPageKeepsItsOwnParent) {
    const std::string output = Run({{"crafted-inherit-annot-parent.pdf", 0}});
    static const char kScript[] = R"PY(
for a in val(val(d['pages'][0]['object']).get('/Annots')) or []:
    if val(a).get('/Subtype') == '/Popup':
        print((val(val(a).get('/Parent')) or {}).get('/Subtype'))
)PY";
    std::string parent;
    ASSERT_TRUE(testsupport::QueryQpdfJson(output, {"pages"}, kScript, &parent)) << parent;
    EXPECT_EQ(parent, "/Text\n");
}

// Filled forms merged whole with another file: every page lists the fields of
// its source page with the same names, types and values, and the form asks
// the viewer to draw its fields where the source does.
TEST_F(MergeFixturesTest, FilledFormsKeepTheirFields) {
    for (const FixtureInfo& info : testsupport::LoadManifest()) {
        if (!info.Has("form")) continue;
        SCOPED_TRACE(info.file);
        const std::string output = Run({{info.file, 0}, {"gs-pages.pdf", 1}});
        const testsupport::PageForms source = testsupport::ReadPageForms(info.Path(), info.userPassword);
        const testsupport::PageForms merged = testsupport::ReadPageForms(output);
        ASSERT_TRUE(source.read && merged.read);
        EXPECT_EQ(merged.needAppearances, source.needAppearances);
        for (int p = 1; p <= info.pages + 1; ++p) {
            auto want = source.fields.find(p);
            auto got = merged.fields.find(p);
            EXPECT_EQ(got == merged.fields.end() ? std::vector<std::string>() : got->second,
                      want == source.fields.end() ? std::vector<std::string>() : want->second)
                << "page " << p;
        }
    }
}

namespace {

// How the fields of the entries' pages look in their sources, by page of
// the merged file.
std::map<int, std::vector<std::string>> SourceLooks(const std::vector<Entry>& entries) {
    std::map<int, std::vector<std::string>> looks;
    int page = 0;
    for (const Entry& entry : entries) {
        const std::map<int, std::vector<std::string>> source = testsupport::ReadFieldLooks(Info(entry.file).Path());
        EXPECT_FALSE(source.empty()) << entry.file;
        for (int p = 1; p <= Info(entry.file).pages; ++p) {
            if (entry.page != 0 && entry.page != p) continue;
            ++page;
            if (source.count(p)) looks[page] = source.at(p);
        }
    }
    return looks;
}

}  // namespace

// The forms of several sources in one file: the fields of each are listed,
// and keep their looks. The merged form's /DA and /Q are its first form's
// (form-check.pdf has neither, nor a /DR); the /DR holds every source's
// fonts (form-radio.pdf's /Helv and form-text.pdf's are the same font: one
// entry); a field that relied on its form's /DA gets it written in. The
// viewer draws every field (form-text.pdf asks for it), check boxes too,
// whose own appearances their source shows: the pages are not compared.
// Only the fields of the pages taken are listed.
TEST_F(MergeFixturesTest, FormsOfSeveralSources) {
    const std::vector<Entry> entries{{"form-check.pdf", 0}, {"form-radio.pdf", 2}, {"form-text.pdf", 1}};
    const std::string output = Run(entries, false);
    const testsupport::PageForms merged = testsupport::ReadPageForms(output);
    ASSERT_TRUE(merged.read);
    EXPECT_TRUE(merged.needAppearances);
    const std::map<int, std::vector<std::string>> expected{
        {1, {"agree|/Btn|\"/Yes\""}},
        {2, {"decline|/Btn|\"/Off\""}},
        {3, {"second|/Btn|\"/Y\"", "second|/Btn|\"/Y\""}},
        {4, {"name|/Tx|\"u:Ada Lovelace\""}},
    };
    EXPECT_EQ(merged.fields, expected);
    EXPECT_EQ(testsupport::ReadFieldLooks(output), SourceLooks(entries));
    const std::string bytes = testsupport::ReadFileBytes(output);
    const size_t form = bytes.find("/AcroForm << /Fields [ ");
    ASSERT_NE(form, std::string::npos);
    const std::string entry = bytes.substr(form, bytes.find(">> \r", bytes.find("/NeedAppearances", form)) - form);
    EXPECT_EQ(entry.find("options"), std::string::npos);
    EXPECT_EQ(entry.find("/DA"), std::string::npos) << entry;
    EXPECT_EQ(entry.find("/Q"), std::string::npos) << entry;
    const size_t dr = entry.find("/DR << /Font << /Helv ");
    ASSERT_NE(dr, std::string::npos) << entry;
    EXPECT_NE(entry.find(" 0 R >> >> /NeedAppearances true", dr), std::string::npos) << entry;
}

// Forms of several sources in one file keep each source's looks where the
// merged form asks the viewer to draw the fields: a field that relied on
// its own form's /DA, /Q or /DR fonts is drawn as in its source, also where
// two forms give one font name to different fonts (form-text.pdf's /Helv is
// Helvetica, form-clash.pdf's and form-fieldres.pdf's Courier-Bold,
// hyperref's Helvetica with an encoding of its own), and a font only one
// source's /DR holds is found. Where a later source's font is renamed, the
// /DR of its widgets and fields give the new name their own font, and /DA
// strings written as objects name it (form-fieldres.pdf, also encrypted,
// and opened again for pages in another order after another form).
TEST_F(MergeFixturesTest, FormsOfSeveralSourcesKeepTheirLooks) {
    const std::vector<std::vector<Entry>> merges{
        {{"form-text.pdf", 0}, {"form-clash.pdf", 0}},
        {{"form-clash.pdf", 0}, {"form-text.pdf", 0}},
        {{"form-clash.pdf", 0}, {"hyperref-form.pdf", 1}, {"hyperref-form.pdf", 2}, {"form-clash.pdf", 0}},
        {{"hyperref-form.pdf", 1}, {"form-clash.pdf", 2}, {"qpdf-rc4-form.pdf", 0}, {"form-clash.pdf", 1}},
        {{"form-text.pdf", 0}, {"form-fieldres.pdf", 0}},
        {{"form-fieldres.pdf", 0}, {"form-fieldres.pdf", 0}},
        {{"form-text.pdf", 0}, {"qpdf-rc4-fieldres.pdf", 0}},
        {{"form-text.pdf", 1},
         {"form-fieldres.pdf", 2},
         {"form-fieldres.pdf", 1},
         {"form-clash.pdf", 1},
         {"form-fieldres.pdf", 1},
         {"form-fieldres.pdf", 0}},
    };
    // What poppler says drawing a file's pages, line by line.
    auto drawing = [this](const std::string& path) {
        std::string said;
        EXPECT_EQ(testsupport::RunCommand("pdftoppm -r 20 -gray '" + path + "' '" + scratch.Path() + "/drawn'", &said), 0);
        std::set<std::string> lines;
        std::istringstream in(said);
        for (std::string line; std::getline(in, line);) lines.insert(line);
        return lines;
    };
    for (size_t m = 0; m < merges.size(); ++m) {
        SCOPED_TRACE("merge " + std::to_string(m));
        // Every page is compared with its source's (whole files here have two pages).
        const std::string output = Run(merges[m]);
        EXPECT_EQ(testsupport::ReadFieldLooks(output), SourceLooks(merges[m]));
        // Drawing the fields, poppler finds every font that a /DA names: it
        // says nothing that it does not say of the sources.
        std::set<std::string> known;
        for (const Entry& entry : merges[m])
            for (const std::string& line : drawing(Info(entry.file).Path())) known.insert(line);
        for (const std::string& line : drawing(output)) EXPECT_TRUE(known.count(line)) << line;
    }
}
