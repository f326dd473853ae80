// A writer for the merge tests: a hand-made source whose object offsets are
// known, a work folder inside a scratch folder, and access to the steps.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/PdfWriter.h"
#include "platform/core/Text.h"
#include "tests/support/TestSupport.h"

namespace mergetest {

class TestWriter : public CPdfWriter {
public:
    using CPdfWriter::AddObjectEntry;
    using CPdfWriter::AddToMergeClosure;
    using CPdfWriter::AppendToOutput;
    using CPdfWriter::MapObjectNumber;
    using CPdfWriter::NumberBeforeReference;
    using CPdfWriter::WriteMergedXref;
    using CPdfWriter::WriteRenumberedChunk;
    using CPdfWriter::WriteRenumberedTail;

    explicit TestWriter(const testsupport::ScratchFolder& scratch) : m_scratch(scratch) {
        m_szTempFolder = platform::FromUtf8(scratch.Path() + "/work/");
        m_pOwner = &owner;
        m_bContinue = true;
    }

    // Writes a source made of "%PDF-1.4\n" and the given object texts, opens
    // it and lists each object at its offset. Returns the offsets.
    std::vector<int64_t> LoadSource(const std::vector<std::pair<int32_t, std::string>>& objects,
                                    const std::string& name = "source.pdf") {
        std::string bytes = "%PDF-1.4\n";
        std::vector<int64_t> offsets;
        for (const auto& object : objects) {
            offsets.push_back(static_cast<int64_t>(bytes.size()));
            bytes += object.second;
        }
        std::string path = m_scratch.Path() + "/" + name;
        testsupport::WriteFileBytes(path, bytes);
        if (!OpenPdfFile(platform::FromUtf8(path))) return {};
        for (size_t i = 0; i < objects.size(); ++i) {
            ST_OBJECT_INFO entry;
            entry.nObjectNumber = objects[i].first;
            entry.nOffset = offsets[i];
            AddObjectEntry(entry);
        }
        return offsets;
    }

    ST_OBJECT_INFO Entry(int32_t number) const {
        ST_OBJECT_INFO record;
        FindObjectEntry(record, number);
        return record;
    }

    void SetPages(const std::vector<int32_t>& numbers) {
        m_lstPages.clear();
        for (int32_t n : numbers) m_lstPages.push_back(Entry(n));
    }

    // Opens an output in the work folder and returns the length it starts with.
    bool StartOutput(const std::string& name = "merged.pdf") {
        return OpenOutput(platform::FromUtf8(m_scratch.Path() + "/dest/" + name));
    }

    std::string WorkFileBytes() const { return testsupport::ReadFileBytes(platform::ToUtf8(m_strTempOutputFile)); }
    // The bytes after the 16-byte header.
    std::string Body() const { return WorkFileBytes().substr(16); }

    std::vector<std::pair<int32_t, int32_t>> Map() const {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const auto& e : m_lstRenumber) out.emplace_back(e.nOldNumber, e.nNewNumber);
        return out;
    }

    void SetMap(const std::vector<std::pair<int32_t, int32_t>>& entries) {
        m_lstRenumber.clear();
        for (const auto& e : entries) m_lstRenumber.push_back({e.first, e.second});
    }

    std::vector<int32_t> XrefNumbers() const {
        std::vector<int32_t> out;
        for (const auto& e : m_lstXref) out.push_back(e.nObjectNumber);
        return out;
    }

    std::vector<std::u16string> Kids() const { return m_arrKids; }

    bool WritePage(int index) { return WriteMergedPages({platform::ToText(index)}, true); }

    testsupport::RecordingOwner owner;

private:
    const testsupport::ScratchFolder& m_scratch;
};

}  // namespace mergetest
