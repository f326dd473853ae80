// CPdfHandler: reading one object of the source by its tokens.
#include <algorithm>

#include "engine/PdfHandler.h"
#include "engine/PdfLexer.h"
#include "engine/PdfObjectSyntax.h"
#include "platform/core/Text.h"

std::u16string CPdfHandler::DamagedObjectText(int32_t objectNumber) {
    return u"The PDF file is damaged: object " + platform::ToText(objectNumber) + u" cannot be read.";
}

int64_t CPdfHandler::ObjectBound(int64_t offset) const {
    if (!m_bBoundsKnown || m_nBoundEntries != m_lstObjects.size() || m_nBoundTrailers != m_lstTrailers.size()) {
        m_boundOffsets.clear();
        for (const ST_OBJECT_INFO& entry : m_lstObjects)
            if (!entry.bFree && entry.nOffset > 0) m_boundOffsets.push_back(entry.nOffset);
        // The tables: each section's "xref", which a trailer's startxref or /Prev names.
        for (const ST_TRAILER& trailer : m_lstTrailers) {
            for (int64_t at : {trailer.nStartXref, trailer.nPrev})
                if (at > 0 && at <= m_nFileLength - m_nHeaderOffset) m_boundOffsets.push_back(at + m_nHeaderOffset);
        }
        std::sort(m_boundOffsets.begin(), m_boundOffsets.end());
        m_boundOffsets.erase(std::unique(m_boundOffsets.begin(), m_boundOffsets.end()), m_boundOffsets.end());
        m_bBoundsKnown = true;
        m_nBoundEntries = m_lstObjects.size();
        m_nBoundTrailers = m_lstTrailers.size();
    }
    auto next = std::upper_bound(m_boundOffsets.begin(), m_boundOffsets.end(), offset);
    return next == m_boundOffsets.end() ? m_nFileLength : std::min(*next, m_nFileLength);
}

ObjectRead CPdfHandler::ReadSourceObject(const ST_OBJECT_INFO& entry, SourceObject& object, bool references) const {
    object.offset = entry.nOffset;
    object.text = std::string_view();
    object.layout.value.complete = false;
    object.layout.value.entries.clear();
    object.layout.value.references.clear();
    if (entry.nOffset < 0 || entry.nOffset >= m_nFileLength) return ObjectRead::NoHeader;
    // Another object listed a few bytes on (a damaged table) cannot cut this
    // one's header short.
    const int64_t bound = std::max(ObjectBound(entry.nOffset + pdfsyntax::kHeaderSearch),
                                   std::min(entry.nOffset + pdfsyntax::kHeaderSearch, m_nFileLength));
    const size_t length = static_cast<size_t>(bound - entry.nOffset);
    if (const char* view = m_file.View(entry.nOffset)) {
        object.text = std::string_view(view, length);
        if (!pdfsyntax::ReadObjectLayout(object.text, pdfsyntax::kHeaderSearch, object.layout, references))
            return ObjectRead::NoHeader;
    } else {
        // Read in growing pieces until the object's end lies in what was
        // read: a small object costs a small read.
        size_t wanted = 4096;
        for (;;) {
            wanted = std::min(wanted, length);
            object.storage.resize(wanted);
            object.storage.resize(m_file.ReadAt(entry.nOffset, &object.storage[0], wanted));
            object.text = object.storage;
            const bool all = object.storage.size() < wanted || wanted == length;
            if (!pdfsyntax::ReadObjectLayout(object.text, pdfsyntax::kHeaderSearch, object.layout, references))
                return ObjectRead::NoHeader;
            if (all) break;
            // The token after the value must lie whole in the piece, or it
            // may be an "endobj" that the piece cuts.
            if (object.layout.value.complete) {
                pdfsyntax::Lexer after(object.text, object.layout.value.end);
                if (after.Next().end < object.text.size()) break;
            }
            wanted *= 4;
        }
    }
    return object.layout.value.complete ? ObjectRead::Read : ObjectRead::Damaged;
}

int64_t CPdfHandler::FindInSource(int64_t from, int64_t to, std::string_view word) const {
    from = std::max<int64_t>(from, 0);
    to = std::min(to, m_nFileLength);
    if (to - from < static_cast<int64_t>(word.size())) return -1;
    if (const char* view = m_file.View(from)) {
        const size_t at = std::string_view(view, static_cast<size_t>(to - from)).find(word);
        return at == std::string_view::npos ? -1 : from + static_cast<int64_t>(at);
    }
    // Piece by piece, each read overlapping the one before by the word's
    // length less one, so that a word that a piece cuts is found whole.
    constexpr int64_t kPiece = int64_t{1} << 16;
    const int64_t overlap = static_cast<int64_t>(word.size()) - 1;
    std::string piece;
    for (int64_t at = from; at < to - overlap; at += kPiece) {
        const int64_t length = std::min(kPiece + overlap, to - at);
        piece.resize(static_cast<size_t>(length));
        piece.resize(m_file.ReadAt(at, &piece[0], piece.size()));
        const size_t hit = piece.find(word);
        if (hit != std::string::npos) return at + static_cast<int64_t>(hit);
        if (static_cast<int64_t>(piece.size()) < length) break;
    }
    return -1;
}
