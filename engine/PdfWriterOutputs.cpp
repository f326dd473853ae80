// CPdfWriter: construction, destruction, output files, appends and resets.
#include "engine/PdfWriter.h"

#include <algorithm>
#include <cerrno>

#include "engine/PdfEncryptRC4.h"
#include "engine/PdfWriterOwner.h"
#include "engine/SharedTexts.h"
#include "platform/core/Files.h"
#include "platform/core/Text.h"

namespace {

// "%PDF-1.4" and CR, then a comment of four bytes above 127 so that tools
// treat the file as binary, ended by CR LF.
constexpr char kHeader[16] = {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\r',
                              '%', '\xE2', '\xE3', '\xCF', '\xD3', '\r', '\n'};

}  // namespace

CPdfWriter::CPdfWriter() {
    m_nXrefNumber = 3;
    m_bContinue = false;
    m_bNewDocument = false;
    // The work folder lives in the program's private temporary folder; with
    // no such folder there is no work folder, and no output can be opened.
    std::u16string temp = platform::GetTempFolderPath();
    if (!temp.empty()) m_szTempFolder = temp + kWorkFolderName + platform::kPathSeparator;
}

CPdfWriter::~CPdfWriter() {
    CloseOutput();
    m_pEncrypt.reset();
    m_encryptParams.FreeBuffers();
    if (!m_szTempFolder.empty()) {
        platform::DeleteFilesInFolder(m_szTempFolder);
        platform::RemoveFolder(m_szTempFolder);
    }
}

bool CPdfWriter::OpenOutput(const std::u16string& destinationPath) {
    ForgetChangedSource();  // only the sources of this output count at its end
    m_bSourceChangedAtFinish = false;
    m_nOutputWriteError = 0;
    m_strOutputFile = destinationPath;
    m_nNextObjectNumber = 3;  // 1 and 2 stay free for a merged file's catalog and page tree
    m_nNextNewNumber = 3;
    ClearOutputForm();
    ClearOutputLayers();
    ClearOutputDestinations();
    std::u16string name = platform::FileNameOf(destinationPath);
    if (m_pOwner) m_pOwner->AddOutputName(name);
    m_strTempOutputFile = m_szTempFolder + name;
    m_strOutputFolder = platform::FolderOf(destinationPath);
    if (m_pOwner) m_pOwner->SetResultFolder(m_strOutputFolder);
    CloseOutput();  // whatever comes, nothing more goes into an earlier output
    // Creating the work file empties a file of its name: never the open source.
    if (m_file.IsFileAt(m_strTempOutputFile))
        return FailWith(u"Source and destination file cannot have same path and name.");
    // The work folder is made only inside the program's own temporary folder
    // while that is the one this run made, never the folders above it: a
    // folder that vanished is never made again, and the output fails with the
    // system's reason, as it does for a name too long, a folder that cannot
    // be written or a full disk. A work folder chosen elsewhere (tests,
    // benchmarks) is made as it stands.
    // Once made for the job it is not asked for again: a work folder that
    // vanishes later fails the work file's creation with its reason.
    int error = m_szTempFolder.empty() ? ENOENT : 0;
    if (error == 0 && !m_bWorkFolderMade) {
        error = platform::CreateWorkFolder(m_szTempFolder);
        if (error == EINVAL) error = platform::CreateOneFolder(m_szTempFolder);
        m_bWorkFolderMade = error == 0;
    }
    if (error == 0 && !m_workFile.Create(m_strTempOutputFile, kHeader, sizeof kHeader))
        error = m_workFile.LastError();
    if (error != 0 || !m_workFile.IsOpen()) {
        // The output as the user will find it: the work folder is the program's own.
        std::u16string text = kCannotAccessText + m_strOutputFile;
        if (error != 0) text += u": " + platform::SystemErrorText(error);
        m_nOutputWriteError = error;
        return FailWith(text);
    }
    m_nOutputLength = static_cast<int64_t>(sizeof kHeader);
    return true;
}

std::u16string CPdfWriter::WithWorkFileReason(std::u16string text) const {
    const int error = m_workFile.LastError();
    if (error != 0) text += u": " + platform::SystemErrorText(error);
    m_nOutputWriteError = error;
    return text;
}

bool CPdfWriter::EndOutputWrite() {
    m_workFile.Append("\r", 1);
    return true;
}

bool CPdfWriter::FailAndReset(const std::u16string& text) {
    m_strLastError = text;
    ResetWriter();
    return false;
}

// One append to the work file, which stays open while the output is written.
bool CPdfWriter::AppendToOutput(const std::string& bytes) {
    if (m_captureOutput) {
        m_captureOutput->append(bytes);
        return true;
    }
    if (!m_workFile.Append(bytes.data(), bytes.size())) return FailWith(CannotAccessText());
    return true;
}

// The appends gathered so far go out to the work file; when they cannot, the
// reason is the text of the append that failed.
bool CPdfWriter::FlushOutput() {
    if (m_workFile.Flush()) return true;
    return FailWith(CannotAccessText());
}

std::u16string CPdfWriter::OutputTooLargeText() const {
    return u"The output file would reach 2 GB, more than a file of this program may hold: " +
           platform::FileNameOf(m_strOutputFile);
}

void CPdfWriter::ResetWriter() {
    m_lstXref.clear();
    m_arrKids.clear();
    ClearOutputForm();
    ClearOutputLayers();
    ClearOutputDestinations();
    m_lstWritten.clear();
    m_lstRenumber.clear();
    m_nMaxObjectNumber = 0;
    SetMediaBox(std::u16string());
    ClearPathStrings();
    m_encryptParams.FreeBuffers();
}

void CPdfWriter::PrepareForJob() {
    ResetWriter();
    CloseOutput();  // an output that a failed job left open
    ForgetChangedSource();
    m_bWorkFolderMade = false;
    m_nOutputWriteError = 0;
}

void CPdfWriter::SetSourcePath(const std::u16string& path) {
    m_strJobSourcePath = path;
    if (m_pOwner) m_pOwner->SetCurrentSource(path);
}

bool MoveOutputFiles(const std::u16string& destinationFolder, const std::u16string& sourcePattern) {
    // The pattern names every file of one folder ("*.*"); the folder is what moves.
    std::u16string sourceFolder = platform::FolderOf(sourcePattern);
    if (sourceFolder.empty() || destinationFolder.empty()) return false;
    return platform::MoveFilesIntoFolder(sourceFolder, destinationFolder);
}

// ObjectListIndex ----------------------------------------------------------

namespace {
bool SameEntry(const ST_OBJECT_INFO& a, const ST_OBJECT_INFO& b) {
    return a.nObjectNumber == b.nObjectNumber && a.nGeneration == b.nGeneration && a.nOffset == b.nOffset;
}
}  // namespace

void ObjectListIndex::CatchUp(const std::vector<ST_OBJECT_INFO>& list) {
    bool stale = list.size() < m_count ||
                 (m_count > 0 && (!SameEntry(list.front(), m_first) || !SameEntry(list[m_count - 1], m_last)));
    if (stale) {
        m_firstOffsets.clear();
        m_otherOffsets.clear();
        m_count = 0;
    }
    if (m_count == list.size()) return;
    for (size_t i = m_count; i < list.size(); ++i) {
        const auto first = m_firstOffsets.emplace(list[i].nObjectNumber, list[i].nOffset);
        if (!first.second && first.first->second != list[i].nOffset)
            m_otherOffsets.emplace(list[i].nObjectNumber, list[i].nOffset);
    }
    m_count = list.size();
    m_first = list.front();
    m_last = list.back();
}

bool ObjectListIndex::HasNumber(const std::vector<ST_OBJECT_INFO>& list, int32_t number) {
    CatchUp(list);
    return m_firstOffsets.count(number) != 0;
}

bool ObjectListIndex::HasEntry(const std::vector<ST_OBJECT_INFO>& list, int32_t number, int64_t offset) {
    CatchUp(list);
    auto it = m_firstOffsets.find(number);
    if (it == m_firstOffsets.end()) return false;
    return it->second == offset || (!m_otherOffsets.empty() && m_otherOffsets.count({number, offset}) != 0);
}
