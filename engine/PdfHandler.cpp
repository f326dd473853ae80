// CPdfHandler: construction, the keyword table, opening and closing the
// source, and the lookups that the writer uses.
#include "engine/PdfHandler.h"

#include <algorithm>
#include <cstring>

#include "engine/PdfChars.h"
#include "platform/core/Text.h"

namespace {

// Also the text of a source that got shorter while it was read: it can no
// longer be read as it was.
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

std::u16string CPdfHandler::ChangedSource() const {
    if (m_file.IsOpen() && (m_file.ChangedWhileRead() || !m_file.StillAsOpened())) return m_file.Path();
    if (!m_strChangedSource.empty()) return m_strChangedSource;
    for (const auto& [path, version] : m_sourcesRead) {
        platform::FileVersion now;
        if (!platform::ReadFileVersion(path, now) || now != version) return path;
    }
    return {};
}

bool CPdfHandler::FailChangedSource() { return FailWith(kUnableToOpenText); }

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

void CPdfHandler::AddObjectEntry(const ST_OBJECT_INFO& entry) {
    m_objectIndex.emplace(entry.nObjectNumber, m_lstObjects.size());  // keeps the first (newest)
    m_lstObjects.push_back(entry);
}

void CPdfHandler::ClearObjectEntries() {
    m_lstObjects.clear();
    m_objectIndex.clear();
}

int64_t CPdfHandler::GetObjectOffset(int32_t objectNumber) const {
    auto it = m_objectIndex.find(objectNumber);
    return it == m_objectIndex.end() ? 0 : m_lstObjects[it->second].nOffset;
}

void CPdfHandler::FindObjectEntry(ST_OBJECT_INFO& record, int32_t objectNumber) const {
    auto it = m_objectIndex.find(objectNumber);
    if (it != m_objectIndex.end()) record = m_lstObjects[it->second];
}

bool CPdfHandler::FindReadableObject(ST_OBJECT_INFO& record, int32_t objectNumber) const {
    auto it = m_objectIndex.find(objectNumber);
    if (it == m_objectIndex.end()) return false;
    const ST_OBJECT_INFO& entry = m_lstObjects[it->second];
    // A free entry's offset field is the next free number, not a place in the
    // file: following it would copy whatever stands there.
    if (entry.bFree || entry.nOffset <= 0 || entry.nOffset >= m_nFileLength) return false;
    record = entry;
    return true;
}

int32_t CPdfHandler::ParseNumberBefore(int32_t position, const char* window) const {
    if (position <= 0) return 0;
    int32_t i = position - 1;
    while (i >= 0 && !pdfchars::IsDigit(window[i])) --i;
    if (i < 0) return 0;
    int32_t end = i + 1;
    while (i >= 0 && pdfchars::IsDigit(window[i])) --i;
    // A number too large for 32 bits names no object: it saturates rather
    // than wrapping round to the number of another one.
    int64_t value = 0;
    for (int32_t k = i + 1; k < end; ++k) value = std::min<int64_t>(value * 10 + (window[k] - '0'), INT32_MAX);
    return static_cast<int32_t>(value);
}

void CPdfHandler::CopyToBytes(std::u16string_view text, char* buffer) {
    for (size_t i = 0; i < text.size(); ++i) buffer[i] = static_cast<char>(text[i] & 0xFF);
    buffer[text.size()] = '\0';
}

void CPdfHandler::ClearPathStrings() {
    m_strFilePath.clear();
    m_strPrevFilePath.clear();
}
