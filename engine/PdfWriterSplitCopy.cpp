// CPdfWriter: copying one object into a split part, and the stream tail that
// the split and merge copies share.
#include "engine/PdfWriter.h"

#include <algorithm>
#include <vector>

#include "engine/PdfObjectSyntax.h"
#include "engine/SourceChunk.h"
#include "platform/core/Text.h"

namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

bool CPdfWriter::CopyObject(const ST_OBJECT_INFO& object) {
    if (object.nOffset == 0) return true;

    // The object starts where the work file ends now.
    int64_t outputLength = m_workFile.Length();
    if (outputLength < 0) {
        ReportCannotAccess();
        return false;
    }
    if (outputLength > kMaxOutputOffset) {
        ReportOutputTooLarge();
        return false;
    }
    m_nOutputLength = outputLength;

    m_nReadPos = object.nOffset;
    m_bInsertInherited = IsInheritingPage(object);
    m_nParentKeepEnd = m_nParentRefEnd = 0;
    m_nStreamKeyPos = m_nEndstreamKeyPos = 0;
    m_nStreamDataPos = m_nEndstreamOffset = 0;
    m_bStreamHeadWritten = false;
    bool streamFound = false;
    bool endstreamFound = false;

    if (m_nFileLength - m_nReadPos < 0) {
        m_strLastError = u"Memory allocation problem";
        ResetWriter();
        return false;
    }

    const auto& kw = m_Keywords;
    SourceChunk chunk(m_file);
    auto at = [&](int32_t pos, KeywordIndex k) { return chunk.Matches(pos, kw[k].pBytes.data(), kw[k].nLength); };

    // The first chunk gives the header; the copy loop goes on with the same bytes.
    int32_t firstLength = static_cast<int32_t>(std::min<int64_t>(m_nFileLength - m_nReadPos, kWindowSize));
    chunk.Reset(m_nReadPos, ChunkWithLookahead(m_nReadPos, firstLength));
    chunk.Need(pdfsyntax::kHeaderSearch + kw[KW_OBJ_GEN0].nLength);
    RecordXrefEntry(chunk.Data(), firstLength);
    BeginObjectStrings();
    bool reuseFirst = true;
    NextKeywordSearch nextReference;

    for (;;) {
        int32_t length = NextObjectChunkLength(m_nReadPos, object.nObjectNumber, true);  // a signed 32-bit count
        if (length < 0) return false;
        if (!reuseFirst) chunk.Reset(m_nReadPos, ChunkWithLookahead(m_nReadPos, length));
        reuseFirst = false;
        nextReference.Reset();
        m_nParentKeepEnd = m_nParentRefEnd = 0;

        int32_t endobjPos = -1;
        for (int32_t i = 0; i < length; ++i) {
            if (at(i, KW_STREAM)) {
                // Only the first "stream" that no letter precedes counts; at a
                // chunk's first byte there is nothing before it to test.
                bool afterLetter = i > 0 && IsAsciiLetter(chunk.Data()[i - 1]);
                if (!afterLetter && !streamFound) {
                    streamFound = true;
                    m_nStreamKeyPos = i;
                    m_nStreamDataPos = m_nReadPos + i + 6;
                }
                continue;
            }
            if (at(i, KW_ENDSTREAM)) {
                m_nEndstreamKeyPos = i;
                m_nEndstreamOffset = m_nReadPos + i;
                endstreamFound = true;
            }
            if (at(i, KW_ENDOBJ)) {
                endobjPos = i;
                break;
            }
            if (at(i, KW_PARENT)) {
                m_nParentKeepEnd = i + 8;
                const int32_t ref = nextReference.Find(i, length - kw[KW_REF].nLength + 1,
                                                       [&](int32_t j) { return at(j, KW_REF); });
                m_nParentRefEnd = ref >= 0 ? ref + 3 : 0;
            }
        }

        if (endobjPos >= 0) {
            if (!streamFound) return WriteObjectTail(chunk.Data(), endobjPos);
            if (endstreamFound) return CopyStream(chunk.Data());
            return WriteWholeObject(chunk.Data(), endobjPos);
        }
        if (!streamFound) {
            if (!WriteObjectChunk(chunk.All(), length)) return false;
        } else if (!m_bStreamHeadWritten) {
            if (!WriteObjectHead(chunk.Data(), length)) return false;
        } else {
            m_nReadPos += length;  // stream data, read again in one piece at the end
        }
    }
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

bool CPdfWriter::WriteObjectChunk(const char* chunk, int32_t chunkLength) {
    if (!AppendWithParentRewrite(chunk, chunkLength, "")) return false;
    m_nReadPos += chunkLength;
    return true;
}

bool CPdfWriter::WriteObjectTail(const char* chunk, int32_t endobjPos) {
    return AppendWithParentRewrite(chunk, endobjPos, "endobj\r");
}

bool CPdfWriter::WriteObjectHead(const char* chunk, int32_t chunkLength) {
    m_nStreamKeyPos += 6;
    std::string head(chunk, static_cast<size_t>(m_nStreamKeyPos));
    DecryptObjectStrings(head, true);
    if (!AppendToOutput(head)) return false;
    m_nReadPos += chunkLength;
    m_bStreamHeadWritten = true;
    return true;
}

bool CPdfWriter::WriteWholeObject(const char* chunk, int32_t endobjPos) {
    // The text through "stream" is the object's; what follows is stream data.
    size_t textEnd = m_bStreamHeadWritten ? 0 : std::min<size_t>(static_cast<size_t>(m_nStreamKeyPos) + 6, static_cast<size_t>(endobjPos) + 6);
    std::string piece(chunk, textEnd);
    DecryptObjectStrings(piece, true);
    piece.append(chunk + textEnd, static_cast<size_t>(endobjPos) + 6 - textEnd);
    piece += '\r';
    return AppendToOutput(piece);
}

bool CPdfWriter::CopyStream(const char* chunk) {
    std::string piece;
    if (!m_bStreamHeadWritten) {
        piece.assign(chunk, static_cast<size_t>(m_nStreamKeyPos) + 6);
        DecryptObjectStrings(piece, true);
    }
    if (!BuildStreamTail(m_nStreamDataPos, m_nEndstreamOffset, piece)) {
        if (!piece.empty()) AppendToOutput(piece);  // the head stands, as far as it was written
        return false;
    }
    return AppendToOutput(piece);
}

// Appends the chunk's bytes before `end` and then `suffix`. When the text holds
// "/Parent" followed by a reference, the reference is pointed at the part's
// page tree and, in the page being written, the attributes that it inherits
// are put right behind it; a "/Parent" whose reference does not end within
// the text is copied as it stands, since rewriting it would leave a broken
// reference.
bool CPdfWriter::AppendWithParentRewrite(const char* chunk, int32_t end, const char* suffix) {
    std::string piece;
    bool rewrite = m_nParentKeepEnd > 0 && m_nParentRefEnd > 0 && m_nParentKeepEnd <= m_nParentRefEnd &&
                   m_nParentRefEnd <= end;
    if (!rewrite) {
        piece.assign(chunk, static_cast<size_t>(end));
    } else {
        piece.reserve(static_cast<size_t>(end) + 64);
        piece.append(chunk, static_cast<size_t>(m_nParentKeepEnd));
        piece += platform::NarrowToBytes(platform::ToText(static_cast<long long>(m_nMaxObjectNumber) + 2));
        piece += " 0 R";
        if (m_bInsertInherited) piece += m_strInheritedText;
        piece.append(chunk + m_nParentRefEnd, static_cast<size_t>(end - m_nParentRefEnd));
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
        if (IsLineEnd(lead[0])) {
            ++dataPos;
            lineEnd = true;
        }
        if (IsLineEnd(lead[1]) && lead[1] != lead[0]) {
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
    } else if (count >= 1 && IsLineEnd(tail[dataStart + count - 1])) {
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
