// CPdfWriter: copying one object into a merged file under its new number.
#include "engine/PdfWriter.h"

#include <algorithm>
#include <climits>

#include "engine/NextKeywordSearch.h"
#include "engine/PdfChars.h"
#include "engine/PdfObjectScan.h"
#include "engine/PdfObjectSyntax.h"
#include "engine/SourceWindow.h"
#include "platform/core/Files.h"
#include "platform/core/Text.h"

namespace {

using pdfchars::IsDigit;

// True when the keyword lies wholly within the first count bytes at pos.
bool KeywordWithin(const char* bytes, int32_t count, int32_t pos, const ST_KEYWORD& kw) {
    return pos >= 0 && pos + kw.nLength <= count && std::equal(kw.pBytes.begin(), kw.pBytes.end(), bytes + pos);
}

void AppendBytes(std::string& out, const char* bytes, int32_t from, int32_t to) {
    if (to > from) out.append(bytes + from, static_cast<size_t>(to - from));
}

}  // namespace

bool CPdfWriter::AppendPendingOutput() {
    if (m_pendingOutput.empty()) return true;
    if (m_captureOutput) {
        m_captureOutput->append(m_pendingOutput);
        m_pendingOutput.clear();
        return true;
    }
    bool ok = m_workFile.Append(m_pendingOutput.data(), m_pendingOutput.size());
    m_pendingOutput.clear();
    if (!ok) FailWith(CannotAccessText());
    return ok;
}

// The merge copy writes the object under its new number, renumbers its
// references, points a page's /Parent at the merged page tree, and learns the
// number of the first source page's parent (from page objects only: the scan
// calls ParentAt for them alone).
struct CPdfWriter::MergeCopySteps {
    static constexpr bool kCountIn32Bits = false;
    static constexpr bool kResetOnFailure = true;
    CPdfWriter& writer;

    bool Begin(const ST_OBJECT_INFO& object, SourceWindow&, ObjectCopyState& copy, bool&) {
        // The header found at the object's offset is written under the
        // object's new number whatever number it bears (a damaged table may
        // point at another object's header): the merged table lists it under
        // that number.
        if (!writer.LookUpNewNumber(object.nObjectNumber, copy.copyNumber)) copy.copyNumber = 0;
        writer.BeginObjectStrings();
        return true;
    }

    void ChunkStarts(ObjectCopyState&) {}

    void ParentAt(SourceWindow& chunk, int32_t pos, int32_t length, NextKeywordSearch& nextReference,
                  ObjectCopyState&) {
        if (writer.m_nParentNumber != 0 || !writer.m_bNewDocument || writer.m_bParentSkipped) return;
        const ST_KEYWORD& ref = writer.m_Keywords[KW_REF];
        const int32_t found = nextReference.Find(
            pos + writer.m_Keywords[KW_PARENT].nLength + 1, length, '0', [&](int32_t j) { return chunk.At(j); },
            [&](int32_t j) { return chunk.Matches(j, ref.pBytes.data(), ref.nLength); });
        if (found >= 0) {
            writer.m_nParentNumber = writer.ParseNumberBefore(found, chunk.Data());
            writer.m_bParentSkipped = true;
        }
    }

    bool WriteText(ObjectCopyState& copy, const char* chunk, int32_t count) {
        return writer.WriteRenumberedChunk(copy, chunk, count);
    }

    bool StreamHead(ObjectCopyState& copy, const char* chunk, int32_t end, std::string& out) {
        writer.m_pendingOutput.clear();
        const bool ok = writer.RenumberInto(copy, chunk, end);
        writer.DecryptObjectStrings(writer.m_pendingOutput, true);
        out.swap(writer.m_pendingOutput);
        return ok;
    }

    bool WriteTail(ObjectCopyState& copy, const char* chunk, int32_t endobjPos) {
        return writer.WriteRenumberedTail(copy, chunk, endobjPos + writer.m_Keywords[KW_ENDOBJ].nLength);
    }

    bool Copied() {
        ++writer.m_nNextObjectNumber;
        return true;
    }
};

bool CPdfWriter::CopyRenumberedObject(const ST_OBJECT_INFO& object) {
    MergeCopySteps steps{*this};
    return CopyObjectWith(steps, object);
}

bool CPdfWriter::WriteRenumberedChunk(ObjectCopyState& copy, const char* chunk, int32_t count, bool textEnds) {
    m_pendingOutput.clear();
    bool ok = RenumberInto(copy, chunk, count);
    DecryptObjectStrings(m_pendingOutput, textEnds);
    // What was gathered before a failure is written all the same.
    bool written = AppendPendingOutput();
    return ok && written;
}

bool CPdfWriter::WriteRenumberedTail(ObjectCopyState& copy, const char* chunk, int32_t count) {
    bool ok = WriteRenumberedChunk(copy, chunk, count, true);
    copy.headerPending = true;  // the next text is another object's
    copy.renumberText.Reset();
    return ok;
}

bool CPdfWriter::RenumberInto(ObjectCopyState& copy, const char* chunk, int32_t count) {
    const ST_KEYWORD& parent = m_Keywords[KW_PARENT];
    const ST_KEYWORD& ref = m_Keywords[KW_REF];
    const ST_KEYWORD& endobj = m_Keywords[KW_ENDOBJ];

    int32_t written = 0;  // W: the bytes before it are dealt with
    NextKeywordSearch nextReference;
    int32_t p = 0;
    // Only the object's own header is renumbered: "0 obj" met later in its
    // text (a string, a name) is no header and must add no table line.
    if (copy.headerPending) {
        int32_t number = 0, generation = 0, headerEnd = 0;
        if (pdfsyntax::ReadObjectHeader(chunk, count, pdfsyntax::kHeaderSearch, number, generation, headerEnd)) {
            copy.headerPending = false;
            if (!WriteRenumberedHeader(copy, chunk, headerEnd, written, number, generation)) return false;
            p = headerEnd;
        }
    }
    while (p < count) {
        char c = chunk[p];
        // Strings and comments are written as they stand: what they hold is no reference, key or keyword.
        static constexpr ByteSet kStops = ByteSet::WithOpeners("R/0e");
        if ((copy.renumberText.InText() && !kStops.Has(c)) || !copy.renumberText.Take(c)) {
            ++p;
            continue;
        }
        pdfsyntax::Reference other;
        if (c == 'R' && pdfsyntax::ReferenceEndingAt(chunk, count, p, other) && static_cast<int32_t>(other.start) >= written) {
            // "N G R" of another generation (or with more blanks): renumbered
            // when it names the object copied under that number, else nowhere.
            AppendBytes(m_pendingOutput, chunk, written, static_cast<int32_t>(other.start));
            int32_t mapped = 0;
            ST_OBJECT_INFO entry;
            FindObjectEntry(entry, other.number);
            if (entry.nGeneration == other.generation &&
                (LookUpNewNumber(other.number, mapped) || ReserveLinkedPage(other.number, other.generation, mapped)))
                m_pendingOutput += std::to_string(mapped) + " 0 R";
            else
                m_pendingOutput += "null";
            written = p + 1;
            ++p;
            continue;
        }
        // A page's /Parent names the merged page tree; elsewhere /Parent is
        // renumbered like every other reference.
        if (c == '/' && copy.pageObject && KeywordWithin(chunk, count, p, parent) && p + parent.nLength < count) {
            const int32_t q = nextReference.Find(
                p + parent.nLength, count, '0', [&](int32_t j) { return chunk[j]; },
                [&](int32_t j) { return KeywordWithin(chunk, count, j, ref); });
            if (q >= 0) {
                AppendBytes(m_pendingOutput, chunk, written, p + parent.nLength);
                m_pendingOutput += " 2 0 R";
                // The page's inherited attributes, their references renumbered.
                if (copy.insertInherited) m_pendingOutput += RenumberedText(m_strInheritedText);
                written = q + ref.nLength;
                p = written;
                continue;
            }
            // No reference after /Parent within the text: nothing is rewritten.
            ++p;
            continue;
        }
        if (c == '0' && KeywordWithin(chunk, count, p, ref)) {
            if (!RewriteReferences(chunk, written, p, p + ref.nLength)) return false;
            p = written;
            continue;
        }
        if (c == 'e' && KeywordWithin(chunk, count, p, endobj)) {
            AppendBytes(m_pendingOutput, chunk, written, p + endobj.nLength);
            m_pendingOutput += '\r';
            written = p + endobj.nLength;
            break;
        }
        ++p;
    }
    if (written < count) AppendBytes(m_pendingOutput, chunk, written, count);
    return true;
}

bool CPdfWriter::WriteRenumberedHeader(const ObjectCopyState& copy, const char* chunk, int32_t headerEnd,
                                       int32_t& writtenUpTo, int32_t number, int32_t generation) {
    if (!KeepGoing()) return FailAndReset(kAbortedWritingText);
    int32_t numberWritten = number;
    int32_t mapped = copy.copyNumber;
    if (mapped != 0 || LookUpNewNumber(number, mapped)) {
        // The header is replaced from the bytes already dealt with on, under
        // generation 0 whatever the source's.
        m_pendingOutput += std::to_string(mapped) + " 0 obj";
        numberWritten = mapped;
    } else {
        // Kept as it stands; bytes before writtenUpTo are out already.
        AppendBytes(m_pendingOutput, chunk, writtenUpTo, headerEnd);
    }
    writtenUpTo = headerEnd;
    if (m_bDecryptStreams) {
        m_nDecryptObject = number;
        m_nDecryptGeneration = generation;
    }
    m_nXrefNumber = numberWritten;
    ST_OBJECT_INFO entry;
    entry.nObjectNumber = numberWritten;
    entry.nOffset = m_nOutputLength;
    m_lstXref.push_back(entry);
    return true;
}

bool CPdfWriter::RewriteReferences(const char* chunk, int32_t& writtenUpTo, int32_t at, int32_t end) {
    const ST_KEYWORD& ref = m_Keywords[KW_REF];
    int32_t p = std::max(at, writtenUpTo);
    while (p < end) {
        if (!KeywordWithin(chunk, end, p, ref)) {
            ++p;
            continue;
        }
        int32_t start = p;
        std::u16string oldText = NumberBeforeReference(chunk, p, start);
        std::u16string newText;
        const bool kept = start < writtenUpTo || oldText.empty();
        if (!MapObjectNumber(oldText, newText, !kept)) return false;
        ST_OBJECT_INFO entry;
        FindObjectEntry(entry, platform::ReadInt32(oldText));
        if (entry.nGeneration != 0) newText.clear();  // "N 0 R" names an older object than the one copied
        if (kept) {
            // No number before "0 R" (no reference), or one that began in
            // bytes already written (a chunk's seam): kept.
            AppendBytes(m_pendingOutput, chunk, writtenUpTo, p + ref.nLength);
        } else if (!newText.empty()) {
            AppendBytes(m_pendingOutput, chunk, writtenUpTo, start);
            m_pendingOutput += platform::NarrowToBytes(newText) + " 0 R";
        } else {
            // An object the merged file does not hold (another page, a free or
            // unreadable entry): written as its number it would name whatever
            // object the merged file has under that number.
            AppendBytes(m_pendingOutput, chunk, writtenUpTo, start);
            m_pendingOutput += "null";
        }
        writtenUpTo = p + ref.nLength;
        p = writtenUpTo;
    }
    if (writtenUpTo < end) {
        AppendBytes(m_pendingOutput, chunk, writtenUpTo, end);
        writtenUpTo = end;
    }
    return true;
}

std::string CPdfWriter::RenumberedText(const std::string& text) {
    std::string out;
    size_t done = 0;
    for (const pdfsyntax::Reference& ref : pdfsyntax::ReferencesIn(text)) {
        out.append(text, done, ref.start - done);
        int32_t mapped = 0;
        out += LookUpNewNumber(ref.number, mapped) ? std::to_string(mapped) + " 0 R" : std::string("null");
        done = ref.end;
    }
    out.append(text, done, std::string::npos);
    return out;
}

bool CPdfWriter::MapObjectNumber(const std::u16string& oldNumber, std::u16string& newNumber, bool reservePages) {
    std::u16string text = platform::TrimWhiteSpace(oldNumber);
    if (!m_lstRenumber.empty() && !KeepGoing()) return FailAndReset(kAbortedWritingText);
    // Numbers are matched as "%d" texts: only a text that is exactly the
    // decimal form of an int32 can match an entry.
    if (text.empty() || text.size() > 11) return true;
    size_t digitsFrom = text[0] == u'-' ? 1 : 0;
    if (digitsFrom == text.size()) return true;
    for (size_t i = digitsFrom; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9') return true;
    long long value = 0;
    for (size_t i = digitsFrom; i < text.size(); ++i) value = value * 10 + (text[i] - u'0');
    if (digitsFrom) value = -value;
    if (value < INT32_MIN || value > INT32_MAX || platform::ToText(value) != text) return true;
    int32_t mapped = 0;
    // A page whose turn has not come yet gets its number now ("N 0 R" names generation 0).
    if (LookUpNewNumber(static_cast<int32_t>(value), mapped) ||
        (reservePages && ReserveLinkedPage(static_cast<int32_t>(value), 0, mapped)))
        newNumber = platform::ToText(mapped);
    return true;
}

std::u16string CPdfWriter::NumberBeforeReference(const char* chunk, int32_t position, int32_t& startPosition) {
    startPosition = position;
    if (position <= 0) return {};
    int32_t i = position - 1;
    int32_t textEnd = position;  // exclusive
    if (!IsDigit(chunk[i])) {
        while (i >= 0 && !IsDigit(chunk[i])) --i;
        if (i < 0) return {};
        textEnd = position - 1;
    }
    while (i >= 0 && IsDigit(chunk[i])) --i;
    startPosition = i + 1;
    return platform::WidenBytes(std::string_view(chunk + startPosition, static_cast<size_t>(textEnd - startPosition)));
}
