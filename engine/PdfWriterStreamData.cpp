// CPdfWriter: locating a stream's data by its /Length, and the stream tail
// that the split and merge copies share.
#include "engine/PdfWriter.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "engine/PdfChars.h"
#include "engine/PdfObjectSyntax.h"
#include "engine/PdfLexer.h"
#include "engine/PdfString.h"
#include "engine/PdfWriterOwner.h"

namespace {

// The most white space that may stand between a stream's data and its "endstream".
constexpr int64_t kMostBlanksBeforeEndstream = 64;

}  // namespace

int64_t CPdfWriter::DeclaredStreamLength(const SourceObject& object) {
    const pdfsyntax::OwnEntry* key = object.Entry("/Length");
    if (!key) return -1;
    const std::string_view value = object.EntryValue(*key);
    int64_t length = -1;
    if (pdfsyntax::IntegerValue(value, length)) return length >= 0 ? length : -1;
    // An indirect length: the number that its object holds.
    pdfsyntax::Reference ref;
    ST_OBJECT_INFO entry;
    SourceObject number;
    if (!pdfsyntax::IsLoneReference(value, ref) || !FindReadableObject(entry, ref.number, ref.generation) ||
        ReadSourceObject(entry, number) != ObjectRead::Read || !pdfsyntax::IntegerValue(number.Value(), length))
        return -1;
    return length >= 0 ? length : -1;
}

void CPdfWriter::DataStartsAfterStreamKeyword(int64_t streamDataPos, int64_t (&starts)[2]) const {
    // "stream" ends with CR LF or LF; a CR alone is taken as well, so after CR
    // LF the data may also begin at the LF when only that fits the length.
    char lead[2] = {0, 0};
    m_file.ReadAt(streamDataPos, lead, 2);
    starts[0] = streamDataPos;
    starts[1] = -1;
    if (lead[0] == '\r' && lead[1] == '\n') {
        starts[0] = streamDataPos + 2;
        starts[1] = streamDataPos + 1;
    } else if (lead[0] == '\r' || lead[0] == '\n') {
        starts[0] = streamDataPos + 1;
    }
}

StreamData CPdfWriter::LocateStreamData(const SourceObject& object) {
    const int64_t streamDataPos = object.StreamDataPos();
    static constexpr char kEndstream[] = "endstream";
    constexpr int64_t kEndstreamLength = sizeof kEndstream - 1;
    // A declared length that "endstream" follows says where the data end,
    // whatever bytes they hold.
    const int64_t declared = DeclaredStreamLength(object);
    if (declared >= 0) {
        int64_t starts[2];
        DataStartsAfterStreamKeyword(streamDataPos, starts);
        for (int64_t start : starts) {
            if (start < 0 || declared > m_nFileLength - start) continue;
            const int64_t end = start + declared;
            char tail[kMostBlanksBeforeEndstream + 1 + kEndstreamLength];
            const size_t got = m_file.ReadAt(end, tail, sizeof tail);
            size_t gap = 0;
            while (gap < got && gap <= kMostBlanksBeforeEndstream && pdfchars::IsPdfWhiteSpace(tail[gap])) ++gap;
            if (gap <= kMostBlanksBeforeEndstream && gap + kEndstreamLength <= got &&
                std::memcmp(tail + gap, kEndstream, kEndstreamLength) == 0) {
                StreamData data;
                data.start = start;
                data.end = end + static_cast<int64_t>(gap);
                data.declared = declared;
                data.lineEnd = start != streamDataPos;
                return data;
            }
        }
    }
    // Otherwise the data end at the first "endstream" after them, before the
    // next object or table of the source: a stream without one ends there.
    const int64_t bound = ObjectBound(object.offset + static_cast<int64_t>(object.layout.headerEnd));
    const int64_t endstreamOffset = FindInSource(streamDataPos, bound, kEndstream);
    if (endstreamOffset >= 0) return StreamDataByLineEnds(streamDataPos, endstreamOffset);
    // No "endstream": the data run up to the next object, less the white
    // space and the "endobj" that end this one. (A table whose next object
    // lies inside this one's dictionary leaves no data.)
    int64_t end = bound;
    if (end <= streamDataPos) return StreamDataByLineEnds(streamDataPos, streamDataPos);
    std::string last(static_cast<size_t>(std::min<int64_t>(end - streamDataPos, 256)), '\0');
    last.resize(m_file.ReadAt(end - static_cast<int64_t>(last.size()), &last[0], last.size()));
    size_t keep = last.size();
    auto trimBlanks = [&] {
        while (keep > 0 && pdfchars::IsPdfWhiteSpace(last[keep - 1])) --keep;
    };
    trimBlanks();
    if (keep >= 6 && last.compare(keep - 6, 6, "endobj") == 0 && (keep == 6 || !pdfchars::IsRegular(last[keep - 7]))) {
        keep -= 6;
        trimBlanks();
    }
    end -= static_cast<int64_t>(last.size() - keep);
    return StreamDataByLineEnds(streamDataPos, std::max(end, streamDataPos));
}

StreamData CPdfWriter::StreamDataByLineEnds(int64_t streamDataPos, int64_t endstreamOffset) const {
    // The line end after "stream" is passed over as the table in the tests shows.
    StreamData data;
    data.start = streamDataPos;
    data.end = endstreamOffset;
    char lead[2] = {0, 0};
    m_file.ReadAt(streamDataPos, lead, 2);
    if (pdfchars::IsLineEnd(lead[0])) {
        ++data.start;
        data.lineEnd = true;
    }
    if (pdfchars::IsLineEnd(lead[1]) && lead[1] != lead[0]) {
        ++data.start;
        data.lineEnd = true;
    }
    return data;
}

bool CPdfWriter::BuildStreamTail(const StreamData& data, std::string& tail) {
    // The stream's /Length, where it agrees with the file, says exactly where
    // the data start and end, so binary data that begin or end with CR or LF
    // bytes come through whole.
    const int64_t declared = data.declared;
    const int64_t dataPos = data.start;
    const bool lineEnd = data.lineEnd;
    const int64_t length = declared >= 0 ? declared : data.end - dataPos;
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
