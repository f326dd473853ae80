// CPdfWriter: copying one object into a split part, and the stream tail that
// the split and merge copies share.
#include "engine/PdfWriter.h"

#include <algorithm>
#include <vector>

#include "engine/NextKeywordSearch.h"
#include "engine/PdfChars.h"
#include "engine/PdfObjectScan.h"
#include "engine/PdfObjectSyntax.h"
#include "engine/SourceWindow.h"
#include "platform/core/Text.h"

// The split copy keeps the object's header and references as they stand and,
// in a page object, points the /Parent reference of the chunk at the part's
// page tree.
struct CPdfWriter::SplitCopySteps {
    static constexpr bool kCountIn32Bits = true;  // the object's rest is a signed 32-bit count
    static constexpr bool kResetOnFailure = false;
    CPdfWriter& writer;

    bool Begin(const ST_OBJECT_INFO& object, SourceWindow& chunk, ObjectCopyState& copy, bool& firstChunkLoaded) {
        if (writer.m_nFileLength - copy.readPos < 0) return writer.FailAndReset(u"Memory allocation problem");
        // The first chunk gives the header; the copy goes on with the same bytes.
        const int32_t firstLength =
            static_cast<int32_t>(std::min<int64_t>(writer.m_nFileLength - copy.readPos, kWindowSize));
        chunk.Reset(copy.readPos, writer.ChunkWithLookahead(copy.readPos, firstLength));
        chunk.Need(pdfsyntax::kHeaderSearch + writer.m_Keywords[KW_OBJ_GEN0].nLength);
        writer.RecordXrefEntry(chunk.Data(), firstLength);
        writer.BeginObjectStrings();
        firstChunkLoaded = true;
        return true;
    }

    void ChunkStarts(ObjectCopyState& copy) { copy.parentKeepEnd = copy.parentRefEnd = 0; }

    // The chunk's last "/Parent" wins, with the first reference after it.
    void ParentAt(SourceWindow& chunk, int32_t pos, int32_t length, NextKeywordSearch& nextReference,
                  ObjectCopyState& copy) {
        const ST_KEYWORD& ref = writer.m_Keywords[KW_REF];
        copy.parentKeepEnd = pos + writer.m_Keywords[KW_PARENT].nLength + 1;
        const int32_t found = nextReference.Find(
            pos, length - ref.nLength + 1, '0', [&](int32_t j) { return chunk.At(j); },
            [&](int32_t j) { return chunk.Matches(j, ref.pBytes.data(), ref.nLength); });
        copy.parentRefEnd = found >= 0 ? found + ref.nLength : 0;
    }

    bool WriteText(ObjectCopyState& copy, const char* chunk, int32_t count) {
        return writer.AppendWithParentRewrite(copy, chunk, count, "");
    }

    bool StreamHead(const ObjectCopyState&, const char* chunk, int32_t end, std::string& out) {
        out.assign(chunk, static_cast<size_t>(end));
        writer.DecryptObjectStrings(out, true);
        return true;
    }

    bool WriteTail(const ObjectCopyState& copy, const char* chunk, int32_t endobjPos) {
        if (!copy.streamFound) return writer.AppendWithParentRewrite(copy, chunk, endobjPos, "endobj\r");
        return writer.WriteWholeObject(copy, chunk, endobjPos);
    }

    bool Copied() { return true; }
};

bool CPdfWriter::CopyObject(const ST_OBJECT_INFO& object) {
    if (object.nOffset == 0) return true;
    if (!m_captureOutput && IsDeferredField(object)) return CopyDeferredField(object, false);
    SplitCopySteps steps{*this};
    return CopyObjectWith(steps, object);
}

bool CPdfWriter::HeaderNamesObject(const ST_OBJECT_INFO& entry) const {
    return HeaderAt(entry.nOffset, entry.nObjectNumber);
}

void CPdfWriter::RecordXrefEntry(const char* firstChunk, int32_t chunkLength) {
    // The part keeps the object's number and generation: its table line, and
    // every reference to it, name both.
    int32_t number = 0, generation = 0, headerEnd = 0;
    if (!pdfsyntax::ReadObjectHeader(firstChunk, chunkLength, pdfsyntax::kHeaderSearch, number, generation, headerEnd)) return;
    m_lstXref.push_back(ST_OBJECT_INFO{number, generation, m_nOutputLength});
    if (m_bDecryptStreams) {
        m_nDecryptObject = number;
        m_nDecryptGeneration = generation;
    }
}

// A stream object without "endstream": the text through "stream" is the
// object's, what follows up to "endobj" is written as it stands.
bool CPdfWriter::WriteWholeObject(const ObjectCopyState& copy, const char* chunk, int32_t endobjPos) {
    const size_t endobjEnd = static_cast<size_t>(endobjPos) + static_cast<size_t>(m_Keywords[KW_ENDOBJ].nLength);
    const size_t streamEnd = static_cast<size_t>(copy.streamKeyPos) + static_cast<size_t>(m_Keywords[KW_STREAM].nLength);
    size_t textEnd = copy.streamHeadWritten ? 0 : std::min(streamEnd, endobjEnd);
    std::string piece(chunk, textEnd);
    DecryptObjectStrings(piece, true);
    piece.append(chunk + textEnd, endobjEnd - textEnd);
    piece += '\r';
    return AppendToOutput(piece);
}

// Appends the chunk's bytes before `end` and then `suffix`. When the text holds
// "/Parent" followed by a reference, the reference is pointed at the part's
// page tree and, in the page being written, the attributes that it inherits
// are put right behind it; a "/Parent" whose reference does not end within
// the text is copied as it stands, since rewriting it would leave a broken
// reference.
bool CPdfWriter::AppendWithParentRewrite(const ObjectCopyState& copy, const char* chunk, int32_t end,
                                         const char* suffix) {
    std::string piece;
    bool rewrite = copy.parentKeepEnd > 0 && copy.parentRefEnd > 0 && copy.parentKeepEnd <= copy.parentRefEnd &&
                   copy.parentRefEnd <= end;
    if (!rewrite) {
        piece.assign(chunk, static_cast<size_t>(end));
    } else {
        piece.reserve(static_cast<size_t>(end) + 64);
        piece.append(chunk, static_cast<size_t>(copy.parentKeepEnd));
        piece += platform::NarrowToBytes(platform::ToText(static_cast<long long>(m_nMaxObjectNumber) + 2));
        piece += " 0 R";
        if (copy.insertInherited) piece += m_strInheritedText;
        piece.append(chunk + copy.parentRefEnd, static_cast<size_t>(end - copy.parentRefEnd));
    }
    piece += suffix;
    DecryptObjectStrings(piece, *suffix != '\0');  // the tail ends the object's text
    return AppendToOutput(piece);
}

bool CPdfWriter::BuildStreamTail(int64_t streamDataPos, int64_t endstreamOffset, std::string& tail) {
    // The stream's /Length, where it agrees with the file, says exactly where
    // the data start and end, so binary data that begin or end with CR or LF
    // bytes come through whole. Otherwise the line end after "stream" is
    // passed over as the table in the tests shows.
    int64_t dataPos = streamDataPos;
    bool lineEnd = false;
    int64_t declared = -1;
    if (!LocateDeclaredStreamData(streamDataPos, endstreamOffset, dataPos, declared, lineEnd)) {
        char lead[2] = {0, 0};
        m_file.ReadAt(streamDataPos, lead, 2);
        if (pdfchars::IsLineEnd(lead[0])) {
            ++dataPos;
            lineEnd = true;
        }
        if (pdfchars::IsLineEnd(lead[1]) && lead[1] != lead[0]) {
            ++dataPos;
            lineEnd = true;
        }
    }
    int64_t length = declared >= 0 ? declared : endstreamOffset - dataPos;
    if (length < 0 || length > kMaxOutputOffset) return false;

    size_t start = tail.size();
    tail.reserve(start + static_cast<size_t>(length) + 20);
    // CR LF, not a CR alone: a reader takes "stream" CR LF as the line end
    // and would otherwise swallow a first data byte that is an LF.
    if (lineEnd) tail += "\r\n";
    size_t dataStart = tail.size();
    tail.resize(dataStart + static_cast<size_t>(length));  // zero bytes stand for what a short read misses
    m_file.ReadAt(dataPos, &tail[dataStart], static_cast<size_t>(length));

    // Drop the one end-of-line marker before "endstream": CR LF, or a single
    // CR or LF. A line end before it belongs to the data and stays.
    size_t count = static_cast<size_t>(length);
    if (declared >= 0) {
        // Exactly the declared bytes.
    } else if (count >= 2 && tail[dataStart + count - 2] == '\r' && tail[dataStart + count - 1] == '\n') {
        count -= 2;
    } else if (count >= 1 && pdfchars::IsLineEnd(tail[dataStart + count - 1])) {
        count -= 1;
    }
    tail.resize(dataStart + count);

    if (m_bDecryptStreams && count > 0) {
        std::vector<unsigned char> stored(tail.begin() + static_cast<std::ptrdiff_t>(dataStart), tail.end());
        DecryptStreamData(reinterpret_cast<unsigned char*>(&tail[dataStart]), stored.data(), static_cast<int>(count));
    }
    tail += "\rendstream\rendobj\r";
    return true;
}
