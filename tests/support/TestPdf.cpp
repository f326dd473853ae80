// The source builder, and the reader and writer that the tests drive over hand-made sources.
#include "tests/support/TestPdf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "tests/support/WriterProbe.h"

namespace testsupport {

// Runs the split job's steps in order on a WriterBench: open and read the source, open the part,
// write the listed pages, finish the part, close, then move the work folder's files into the
// folder. Each failed step adds a test failure, but the steps after it still run.
std::string SplitIntoPart(const std::string& source, const std::string& password, const std::vector<int>& pages,
                          const ScratchFolder& folder, const std::string& name) {
    WriterBench<> bench;
    // AskPassword hands out answers front first, so this password answers only the first prompt; a
    // later prompt gets false.
    bench.owner.passwordAnswers = {platform::FromUtf8(password)};
    CPdfWriter& writer = bench.writer;
    EXPECT_GT(bench.Open(platform::FromUtf8(source)), 0) << source;
    PageIndexList list;
    // The writer takes 0-based page indexes as text, so pages {2, 5} become "1" and "4".
    for (int p : pages) list.push_back(platform::ToText(p - 1));
    EXPECT_TRUE(writer.OpenOutput(folder.Path16() + u"/" + platform::FromUtf8(name)));
    EXPECT_TRUE(writer.WritePages(&list, SPLIT_BY_PAGE_COUNT, false)) << platform::ToUtf8(writer.GetLastErrorText());
    EXPECT_TRUE(writer.FinishSplitFile()) << platform::ToUtf8(writer.GetLastErrorText());
    writer.ClosePdfFile();
    // The writer writes into its own work folder; the part reaches the scratch folder only through
    // this move, and the returned path relies on it.
    EXPECT_TRUE(MoveOutputFiles(folder.Path16() + u"/", writer.GetWorkFolder() + u"*.*"));
    return folder.Path() + "/" + name;
}

SourceBuilder::SourceBuilder(std::string entryEnd, std::string eol)
    : m_entryEnd(std::move(entryEnd)), m_eol(std::move(eol)) {
    // The header and its line end come first, so with the default "\n" the first object starts at
    // offset 9; with "\r\n" it starts at 10.
    bytes = "%PDF-1.4" + m_eol;
}

// Records the offset twice: in m_offsets for Finish and as an in-use entry for the next Section.
// Adding n again replaces both with the new offset, while the older bytes stay in the file.
int64_t SourceBuilder::Add(int n, const std::string& text) {
    const int64_t offset = static_cast<int64_t>(bytes.size());
    bytes += text;
    m_offsets[n] = offset;
    m_pending[n] = EntryInfo(offset, 'n');
    return offset;
}

int64_t SourceBuilder::Object(int n, const std::string& body, int generation) {
    const int64_t offset =
        Add(n, std::to_string(n) + " " + std::to_string(generation) + " obj" + m_eol + body + m_eol + "endobj" + m_eol);
    // Add always lists generation 0, so the generation is set afterwards on the pending entry
    // only; m_offsets keeps no generation.
    m_pending[n].generation = generation;
    return offset;
}

int64_t SourceBuilder::Section(const std::string& keys) {
    // The free head (object 0, generation 65535) is added only before the first section, and only
    // when the caller has not given entry 0 already.
    if (m_prev < 0 && m_pending.count(0) == 0) m_pending[0] = EntryInfo(0, 'f', 65535);
    const int64_t offset = static_cast<int64_t>(bytes.size());
    bytes += "xref" + m_eol;
    // The std::map keeps entries sorted by number, and each run of consecutive numbers becomes one
    // subsection: pending 0, 1, 2, 5 give "0 3" with three entries, then "5 1".
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        auto end = it;
        int count = 0;
        while (end != m_pending.end() && end->first == it->first + count) ++end, ++count;
        bytes += std::to_string(it->first) + " " + std::to_string(count) + m_eol;
        for (; it != end; ++it) {
            char line[32];
            // Ten-digit value, space, five-digit generation, space, kind: 18 bytes; m_entryEnd
            // adds the last two of the 20. The 32-byte buffer holds the 18 characters and the NUL.
            std::snprintf(line, sizeof line, "%010lld %05d %c", static_cast<long long>(it->second.value),
                          it->second.generation, it->second.kind);
            bytes += line + m_entryEnd;
        }
        // /Size is the highest number ever listed plus one, across all sections; a later section
        // that lists only object 2 after one that reached 4 still writes /Size 5.
        m_size = std::max(m_size, std::prev(end)->first + 1);
    }
    // Cleared so that the next section lists only entries given after this one.
    m_pending.clear();
    std::string dict = "<< /Size " + std::to_string(m_size);
    // Each later trailer points to the previous section's offset, which chains the sections as
    // incremental updates.
    if (m_prev >= 0) dict += " /Prev " + std::to_string(m_prev);
    if (!keys.empty()) dict += " " + keys;
    dict += " >>";
    bytes += "trailer" + m_eol + dict + m_eol + "startxref" + m_eol + std::to_string(offset) + m_eol + "%%EOF" + m_eol;
    // Remembered for the next section's /Prev.
    m_prev = offset;
    return offset;
}

// Works only from m_offsets: it ignores the pending entries and the chosen line ends, and writes
// no /Prev.
void SourceBuilder::Finish(int root, const std::string& extraTrailer) {
    // Every number from 1 to the highest added is listed; objects 1 and 3 give "0 4", with 2
    // listed as free.
    int max = m_offsets.empty() ? 0 : m_offsets.rbegin()->first;
    int64_t xref = static_cast<int64_t>(bytes.size());
    bytes += "xref\n0 " + std::to_string(max + 1) + "\n0000000000 65535 f \n";
    for (int n = 1; n <= max; ++n) {
        char line[32];
        auto it = m_offsets.find(n);
        if (it == m_offsets.end()) std::snprintf(line, sizeof line, "0000000000 65535 f \n");
        else std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(it->second));
        bytes += line;
    }
    bytes += "trailer\n<< /Size " + std::to_string(max + 1) + " /Root " + std::to_string(root) + " 0 R" +
             extraTrailer + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

std::string StreamObject(const std::string& data) {
    // /Length counts only the data; the "\n" before "endstream" is outside it, so "abc" gives
    // /Length 3.
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string References(const std::vector<int>& numbers) {
    std::string out;
    // Numbers are separated by single spaces and always use generation 0; an empty list gives an
    // empty string.
    for (int n : numbers) out += (out.empty() ? "" : " ") + std::to_string(n) + " 0 R";
    return out;
}

std::string FlatTree(int count) {
    SourceBuilder pdf;
    std::vector<int> kids;
    // With count 0 the Kids array is empty and /Count is 0.
    for (int i = 0; i < count; ++i) kids.push_back(3 + i);
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [" + References(kids) + "] /Count " + std::to_string(count) + " >>");
    for (int k : kids) pdf.Object(k, "<< /Type /Page /Parent 2 0 R >>");
    // A single section, which also lists object 0 as free.
    pdf.Section("/Root 1 0 R");
    return pdf.bytes;
}

std::string LargeSource(int count) {
    SourceBuilder pdf;
    std::vector<int> kids;
    // Pages take the odd numbers 3, 5, 7, …, each followed by its content stream at k + 1; count 2
    // gives pages 3 and 5 with streams 4 and 6.
    for (int i = 0; i < count; ++i) kids.push_back(3 + 2 * i);
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [" + References(kids) + "] /Count " + std::to_string(count) +
                      " /MediaBox [0 0 200 200] >>");
    std::string padding;
    while (padding.size() < 96 * 1024) padding += "% padding that no reader draws\n";
    for (int k : kids) {
        pdf.Object(k, "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(k + 1) + " 0 R >>");
        pdf.Object(k + 1, StreamObject(padding + "0.5 g 50 50 100 100 re f"));
    }
    pdf.Section("/Root 1 0 R");
    return pdf.bytes;
}

bool TestReader::OpenBytes(const ScratchFolder& dir, const std::string& bytes, const std::string& name) {
    WriteFileBytes(dir.Path() + "/" + name, bytes);
    // The flag is set before opening, so a reader reused after a cancelled job can open again.
    m_bContinue = true;
    return OpenPdfFile(dir.File(name));
}

std::string TestReader::Error() const { return platform::ToUtf8(GetLastErrorText()); }

std::vector<int> TestReader::PageNumbers() const {
    std::vector<int> out;
    // The page list in the reader's order, as object numbers.
    for (const ST_OBJECT_INFO& p : GetPages()) out.push_back(p.nObjectNumber);
    return out;
}

TestWriter::TestWriter(const ScratchFolder& scratch) : m_scratch(&scratch) {
    // The writer makes its work folder only inside the program's temporary
    // folder; this one, in the scratch folder, is made here.
    WriterProbe(*this).WorkFolder() = platform::FromUtf8(scratch.Path() + "/work/");
    // The path written just above is created, with any missing parent folders.
    platform::CreateFolderPath(WriterProbe(*this).WorkFolder());
    m_pOwner = &owner;
    m_bContinue = true;
}

bool TestWriter::UseSource(const std::u16string& path, const SourceBuilder& source, int maxObject) {
    if (!OpenPdfFile(path)) return false;
    WriterProbe probe(*this);
    // The table that OpenPdfFile read is dropped, so that only the builder's objects are listed,
    // each with generation 0.
    probe.Objects().clear();
    probe.ObjectIndex().clear();
    int max = 0;
    for (const auto& [number, offset] : source.Offsets()) {
        probe.AddObjectEntry(ST_OBJECT_INFO{number, 0, offset});
        max = std::max(max, number);
    }
    // A maxObject of 0 or more claims a highest number other than the real one, for example one
    // larger than any object listed.
    probe.MaxObjectNumber() = maxObject >= 0 ? maxObject : max;
    return true;
}

// Builds the source with Add only, so the file has no xref table or trailer. Unlike UseSource,
// this does not clear entries that the writer already lists.
std::vector<int64_t> TestWriter::LoadSource(const std::vector<std::pair<int32_t, std::string>>& objects,
                                            const std::string& name) {
    if (m_scratch == nullptr) {
        ADD_FAILURE() << "LoadSource needs a writer made on a scratch folder";
        return {};
    }
    SourceBuilder source;
    std::vector<int64_t> offsets;
    for (const auto& object : objects) offsets.push_back(source.Add(object.first, object.second));
    std::string path = m_scratch->Path() + "/" + name;
    WriteFileBytes(path, source.bytes);
    // A failed open also returns an empty list, so callers cannot tell it from a missing scratch
    // folder.
    if (!OpenPdfFile(platform::FromUtf8(path))) return {};
    WriterProbe probe(*this);
    for (size_t i = 0; i < objects.size(); ++i) {
        ST_OBJECT_INFO entry;
        entry.nObjectNumber = objects[i].first;
        entry.nOffset = offsets[i];
        probe.AddObjectEntry(entry);
    }
    return offsets;
}

ST_OBJECT_INFO TestWriter::Entry(int32_t number) const {
    ST_OBJECT_INFO record;
    // The result of FindObjectEntry is not checked; for an unlisted number the record is returned
    // as that call leaves it.
    FindObjectEntry(record, number);
    return record;
}

void TestWriter::SetPages(const std::vector<int32_t>& numbers) {
    std::vector<ST_OBJECT_INFO>& pages = WriterProbe(*this).Pages();
    pages.clear();
    // Each page's entry is copied from the object table as it stands now, so SetPages must come
    // after the source is loaded.
    for (int32_t n : numbers) pages.push_back(Entry(n));
}

bool TestWriter::StartOutput(const std::string& name) {
    if (m_scratch == nullptr) {
        ADD_FAILURE() << "StartOutput needs a writer made on a scratch folder";
        return false;
    }
    return OpenOutput(platform::FromUtf8(m_scratch->Path() + "/dest/" + name));
}

// Lets tests reach large output offsets without writing that much data.
bool TestWriter::GrowOutputTo(int64_t length) { return WriterProbe(*this).WorkFile().ExtendTo(length); }

std::string TestWriter::WorkFileBytes() const {
    // What the writer gathered is read with what it wrote, as a reader of the finished file sees it.
    WriterProbe(const_cast<TestWriter&>(*this)).WorkFile().Flush();
    return ReadFileBytes(platform::ToUtf8(GetTempOutputFile()));
}

std::string TestWriter::Appended() const {
    std::string all = WorkFileBytes();
    // A work file shorter than the 16-byte header gives an empty string rather than a throw.
    return all.size() >= 16 ? all.substr(16) : std::string();
}

std::vector<std::pair<int32_t, int32_t>> TestWriter::Map() {
    std::vector<std::pair<int32_t, int32_t>> out;
    // In the order the writer holds them.
    for (const auto& e : WriterProbe(*this).Renumber()) out.emplace_back(e.nOldNumber, e.nNewNumber);
    return out;
}

void TestWriter::SetMap(const std::vector<std::pair<int32_t, int32_t>>& entries) {
    std::vector<ST_CROSS_OBJECT_NUMBER>& map = WriterProbe(*this).Renumber();
    // Replaces the whole map; the given pairs are kept in the given order.
    map.clear();
    for (const auto& e : entries) map.push_back({e.first, e.second});
}

std::vector<int32_t> TestWriter::XrefNumbers() {
    std::vector<int32_t> out;
    for (const auto& e : WriterProbe(*this).Xref()) out.push_back(e.nObjectNumber);
    return out;
}

// Writes the source as built so far, so objects added after Start are not in the file.
void CopyBench::Start(int maxObject) {
    WriteFileBytes(dir.Path() + "/source.pdf", source.bytes);
    writer.m_pOwner = &owner;
    writer.m_bContinue = true;
    // ASSERT_TRUE returns from this function on failure, so the output is not opened when
    // UseSource fails.
    ASSERT_TRUE(writer.UseSource(dir.File("source.pdf"), source, maxObject));
    ASSERT_TRUE(writer.OpenOutput(dir.File("out.pdf")));
}

}  // namespace testsupport
