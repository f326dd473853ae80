// Small helpers for the writer tests: a source file built object by object
// with known offsets, and a writer whose inner steps the tests can reach.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/PdfWriter.h"
#include "platform/core/Text.h"
#include "tests/support/TestSupport.h"

namespace writertest {

// A source file made of raw object texts. Each text is written as it stands
// (it should hold its own header and "endobj"); the offsets are remembered.
class SourceBuilder {
public:
    explicit SourceBuilder(std::string head = "%PDF-1.4\n") : m_bytes(std::move(head)) {}

    // Appends an object's text; returns its offset.
    int64_t Add(int number, const std::string& text) {
        int64_t offset = static_cast<int64_t>(m_bytes.size());
        m_offsets[number] = offset;
        m_bytes += text;
        return offset;
    }
    void AddRaw(const std::string& bytes) { m_bytes += bytes; }

    // Appends a classic table and trailer for the objects added (a reader can
    // then open the file as a whole).
    void Finish(int root, const std::string& extraTrailer = "") {
        int max = m_offsets.empty() ? 0 : m_offsets.rbegin()->first;
        int64_t xref = static_cast<int64_t>(m_bytes.size());
        m_bytes += "xref\n0 " + std::to_string(max + 1) + "\n0000000000 65535 f \n";
        for (int n = 1; n <= max; ++n) {
            char line[32];
            auto it = m_offsets.find(n);
            if (it == m_offsets.end()) std::snprintf(line, sizeof line, "0000000000 65535 f \n");
            else std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(it->second));
            m_bytes += line;
        }
        m_bytes += "trailer\n<< /Size " + std::to_string(max + 1) + " /Root " + std::to_string(root) + " 0 R" +
                   extraTrailer + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    }

    int64_t Offset(int number) const { return m_offsets.at(number); }
    const std::map<int, int64_t>& Offsets() const { return m_offsets; }
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
    std::map<int, int64_t> m_offsets;
};

class TestWriter : public CPdfWriter {
public:
    using CPdfHandler::AddObjectEntry;
    using CPdfWriter::AppendToOutput;
    using CPdfWriter::BuildStreamTail;
    using CPdfWriter::PadOffset;
    using CPdfWriter::SortXrefEntries;
    using CPdfWriter::WriteSplitXref;

    // Opens the source and lists its objects the way the reader would, without
    // the reader: newest entries first, the highest number as N.
    bool UseSource(const std::u16string& path, const SourceBuilder& source, int maxObject = -1) {
        if (!OpenPdfFile(path)) return false;
        m_lstObjects.clear();
        m_objectIndex.clear();
        int max = 0;
        for (const auto& [number, offset] : source.Offsets()) {
            AddObjectEntry(ST_OBJECT_INFO{number, 0, offset});
            max = std::max(max, number);
        }
        m_nMaxObjectNumber = maxObject >= 0 ? maxObject : max;
        return true;
    }

    // Makes the work file that long, as if that many bytes had been written.
    bool GrowOutputTo(int64_t length) { return m_workFile.ExtendTo(length); }

    ST_OBJECT_INFO Entry(int number) const {
        ST_OBJECT_INFO e;
        FindObjectEntry(e, number);
        return e;
    }

    // What the copies appended to the work file after its 16-byte header.
    std::string Appended() const {
        std::string all = testsupport::ReadFileBytes(platform::ToUtf8(m_strTempOutputFile));
        return all.size() >= 16 ? all.substr(16) : std::string();
    }
};

// A writer with a source of the given objects and an output opened, ready to copy.
struct CopyBench {
    testsupport::ScratchFolder dir;
    testsupport::RecordingOwner owner;
    TestWriter writer;
    SourceBuilder source;

    // Writes the source and opens the output; call after adding the objects.
    void Start(int maxObject = -1) {
        testsupport::WriteFileBytes(dir.Path() + "/source.pdf", source.Bytes());
        writer.m_pOwner = &owner;
        writer.m_bContinue = true;
        ASSERT_TRUE(writer.UseSource(dir.File("source.pdf"), source, maxObject));
        ASSERT_TRUE(writer.OpenOutput(dir.File("out.pdf")));
    }
};

}  // namespace writertest
