// CPdfHandler: construction, the keyword table, opening and closing the
// source, and the lookups that the writer uses.
#include "engine/PdfHandler.h"

#include <algorithm>
#include <cstring>

#include "engine/PdfChars.h"
#include "engine/PdfObjectSyntax.h"
#include "platform/core/Text.h"

namespace {

const char16_t kUnableToOpenText[] = u"unable to open file.";

}  // namespace

CPdfHandler::CPdfHandler() { BuildKeywordTable(); }

CPdfHandler::~CPdfHandler() { m_file.Close(); }

void CPdfHandler::CloseSource() {
    if (m_file.IsOpen()) {
        if (m_file.ChangedWhileRead() || !m_file.StillAsOpened()) {
            m_strChangedSource = m_file.Path();
        } else {
            const auto listed = m_sourcesRead.emplace(m_file.Path(), m_file.Version());
            if (!listed.second && listed.first->second != m_file.Version()) m_strChangedSource = m_file.Path();
        }
    }
    m_file.Close();
}

std::u16string CPdfHandler::OpenSourceChange() const {
    if (m_file.IsOpen() && (m_file.ChangedWhileRead() || !m_file.StillAsOpened())) return m_file.Path();
    return {};
}

std::u16string CPdfHandler::ChangedSource() const {
    if (std::u16string open = OpenSourceChange(); !open.empty()) return open;
    if (!m_strChangedSource.empty()) return m_strChangedSource;
    for (const auto& [path, version] : m_sourcesRead) {
        platform::FileVersion now;
        if (!platform::ReadFileVersion(path, now) || now != version) return path;
    }
    return {};
}

bool CPdfHandler::FailChangedSource() { return FailWith(kCannotAccessText + m_file.Path()); }

void CPdfHandler::BuildKeywordTable() {
    static const char16_t* const kWords[KW_COUNT] = {
        u"trailer", u"startxref", u"/Parent", u"endobj", u"Kids", u"Pages", u"stream",
        u"endstream", u"0 R", u"0 obj", u"1 obj", u"/Resources", u"/MediaBox",
    };
    for (int i = 0; i < KW_COUNT; ++i) {
        m_Keywords[i].pBytes = platform::NarrowToBytes(kWords[i]);
        m_Keywords[i].nLength = static_cast<int32_t>(m_Keywords[i].pBytes.size());
    }
}

bool CPdfHandler::OpenPdfFile(const std::u16string& path) {
    CloseSource();
    if (!m_file.Open(path)) return FailWith(kUnableToOpenText);
    m_strFilePath = path;
    // Paths are told apart exactly: on this system "A.pdf" and "a.pdf" are two
    // files, and taking one for the other would keep the first one's key.
    if (m_strPrevFilePath != path || m_bPasswordFailed) {
        m_strPrevFilePath = path;
        m_bNewDocument = true;
        m_bPasswordFailed = false;
        m_bDecryptStreams = false;
    }
    m_strFileName = platform::FileNameOf(path);
    m_nFileLength = m_file.Length();
    ++m_nSourceOpenings;
    ForgetObjectHeaders();  // the headers found belong to the source they were found in
    ForgetSourceStructure();
    return true;
}

bool CPdfHandler::ClosePdfFile() {
    if (m_file.IsOpen()) {
        CloseSource();
        return true;
    }
    return FailWith(u"No open file found.");
}

void CPdfHandler::AddObjectEntry(const ST_OBJECT_INFO& entry, bool damaged) {
    m_objectIndex.emplace(entry.nObjectNumber, m_lstObjects.size());  // keeps the first (newest)
    if (damaged) m_damagedEntries.insert(m_lstObjects.size());
    m_lstObjects.push_back(entry);
}

void CPdfHandler::ClearObjectEntries() {
    m_lstObjects.clear();
    m_objectIndex.clear();
    m_xrefSubsections.clear();
    m_damagedEntries.clear();
    ForgetObjectHeaders();
}

void CPdfHandler::ForgetObjectHeaders() {
    m_headerChecks.clear();
    m_bHeadersScanned = false;
    m_foundHeaders.clear();
    m_relocatedEntries.clear();
    m_nMissingObject = 0;
    m_boundOffsets.clear();
    m_bBoundsKnown = false;
}

const ST_OBJECT_INFO* CPdfHandler::ResolvedEntry(int32_t objectNumber, bool& missing) const {
    missing = false;
    auto it = m_objectIndex.find(objectNumber);
    if (it == m_objectIndex.end()) return nullptr;
    const size_t position = it->second;
    const ST_OBJECT_INFO& entry = m_lstObjects[position];
    // A free entry's offset field is the next free number, not a place in
    // the file; an offset outside the source names nothing to read. A
    // damaged entry has no offset: its object is looked for at its header.
    const bool damaged = m_damagedEntries.count(position) != 0;
    if (entry.bFree || (!damaged && (entry.nOffset <= 0 || entry.nOffset >= m_nFileLength))) return &entry;

    if (m_headerChecks.size() < m_lstObjects.size()) m_headerChecks.resize(m_lstObjects.size());
    HeaderCheck& check = m_headerChecks[position];
    if (check.state == HeaderState::Unchecked || check.number != entry.nObjectNumber || check.offset != entry.nOffset) {
        check.number = entry.nObjectNumber;
        check.offset = entry.nOffset;
        check.state = HeaderState::OwnHeader;
        if (damaged || !HeaderNamesObject(entry)) {
            // The entry points at another object's header, or at none: the
            // object is looked for at its own header in the whole source,
            // scanned once for every such entry to come.
            if (!m_bHeadersScanned) {
                m_foundHeaders.clear();
                m_bHeadersScanned = ScanObjectHeaders(
                    m_file, m_nFileLength, [this] { return KeepGoing(); },
                    [this](int32_t number) { return m_objectIndex.count(number) != 0; }, m_foundHeaders);
            }
            auto found = m_foundHeaders.find(objectNumber);
            if (found != m_foundHeaders.end() && found->second.offset != entry.nOffset) {
                ST_OBJECT_INFO relocated = entry;
                relocated.nOffset = found->second.offset;
                relocated.nGeneration = found->second.generation;
                m_relocatedEntries[objectNumber] = relocated;
                check.state = HeaderState::Relocated;
            } else {
                // A scan that an abort cut short decides nothing: asked again next time.
                check.state = m_bHeadersScanned ? HeaderState::Missing : HeaderState::Unchecked;
            }
        }
    }
    switch (check.state) {
        case HeaderState::Relocated:
            return &m_relocatedEntries[objectNumber];
        case HeaderState::OwnHeader:
            return &entry;
        case HeaderState::Missing:
            if (m_nMissingObject == 0) m_nMissingObject = objectNumber;
            missing = true;
            return &entry;
        default:
            missing = true;  // aborted: the abort's text is the one to give
            return &entry;
    }
}

bool CPdfHandler::HeaderNamesObject(const ST_OBJECT_INFO& entry) const {
    return HeaderAt(entry.nOffset, entry.nObjectNumber);
}

std::u16string CPdfHandler::MissingObjectText(int32_t objectNumber) {
    return u"The PDF file is damaged: object " + platform::ToText(objectNumber) +
           u" is neither where its cross reference table puts it nor anywhere else in the file.";
}

int64_t CPdfHandler::GetObjectOffset(int32_t objectNumber) const {
    bool missing = false;
    const ST_OBJECT_INFO* entry = ResolvedEntry(objectNumber, missing);
    return entry ? entry->nOffset : 0;
}

void CPdfHandler::FindObjectEntry(ST_OBJECT_INFO& record, int32_t objectNumber) const {
    bool missing = false;
    if (const ST_OBJECT_INFO* entry = ResolvedEntry(objectNumber, missing)) record = *entry;
}

bool CPdfHandler::FindReadableObject(ST_OBJECT_INFO& record, int32_t objectNumber) const {
    bool missing = false;
    const ST_OBJECT_INFO* entry = ResolvedEntry(objectNumber, missing);
    // Following a free entry's offset would copy whatever stands there.
    if (!entry || missing || entry->bFree || entry->nOffset <= 0 || entry->nOffset >= m_nFileLength) return false;
    record = *entry;
    return true;
}

void CPdfHandler::CopyToBytes(std::u16string_view text, char* buffer) {
    for (size_t i = 0; i < text.size(); ++i) buffer[i] = static_cast<char>(text[i] & 0xFF);
    buffer[text.size()] = '\0';
}

void CPdfHandler::ClearPathStrings() {
    m_strFilePath.clear();
    m_strPrevFilePath.clear();
}
