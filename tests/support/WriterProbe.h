// The tests' view of the reader's and writer's inner state and steps: the
// lists, indexes and counters that the engine keeps to itself, and the steps
// that the tests call one by one. Made on a reader (its own state only) or on
// a writer (both).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/PdfEncryptRC4.h"
#include "engine/PdfWriter.h"

// Gives tests direct access to the inner state of a CPdfHandler or CPdfWriter. Each state member
// returns a reference to the engine's own field, so a test's assignment changes what the engine's
// next step sees. Each step member forwards to the engine's method with the caller's arguments.
// The probe holds only a reference and a pointer, so the reader or writer must outlive it.
class WriterProbe {
public:
    // A probe made on a bare reader leaves m_writer null, so any writer member aborts through
    // Writer() instead of touching memory.
    explicit WriterProbe(CPdfHandler& reader) : m_reader(reader) {}
    // A CPdfWriter binds to CPdfHandler&, so one object serves both halves; m_writer keeps the
    // writer type for the writer-only members.
    explicit WriterProbe(CPdfWriter& writer) : m_reader(writer), m_writer(&writer) {}

    // --- The reader's state ---
    std::vector<ST_OBJECT_INFO>& Objects() { return m_reader.m_lstObjects; }
    // Like every accessor here, it returns the live container, so a test can plant or remove
    // entries that the reader's next lookup will meet.
    std::unordered_map<int32_t, size_t>& ObjectIndex() { return m_reader.m_objectIndex; }
    std::vector<ST_TRAILER>& Trailers() { return m_reader.m_lstTrailers; }
    std::vector<ST_OBJECT_INFO>& Pages() { return m_reader.m_lstPages; }
    std::vector<uint32_t>& PageInherited() { return m_reader.m_pageInherited; }
    std::vector<std::string>& InheritedTexts() { return m_reader.m_inheritedTexts; }
    int32_t& MaxObjectNumber() { return m_reader.m_nMaxObjectNumber; }
    int32_t& ResourcesObject() { return m_reader.m_nResourcesObject; }
    int32_t& RootObject() { return m_reader.m_nRootObject; }
    std::u16string& MediaBox() { return m_reader.m_strMediaBox; }
    bool& NewDocument() { return m_reader.m_bNewDocument; }
    bool& PasswordFailed() { return m_reader.m_bPasswordFailed; }
    bool& DecryptStreams() { return m_reader.m_bDecryptStreams; }
    platform::ReadOnlyFile& File() { return m_reader.m_file; }
    int64_t& FileLength() { return m_reader.m_nFileLength; }
    std::u16string& FileName() { return m_reader.m_strFileName; }
    std::u16string& FilePath() { return m_reader.m_strFilePath; }
    std::u16string& PrevFilePath() { return m_reader.m_strPrevFilePath; }

    // --- The reader's steps ---
    template <class... Args>
    void ParseTrailerDictionary(Args&&... args) {
        // Perfect forwarding lets a test call the reader's method with whatever argument list that
        // method takes, without this header repeating its signature; ReadStartXrefValue below
        // works the same way.
        m_reader.ParseTrailerDictionary(std::forward<Args>(args)...);
    }
    template <class... Args>
    int64_t ReadStartXrefValue(Args&&... args) {
        return m_reader.ReadStartXrefValue(std::forward<Args>(args)...);
    }
    // A single const reference is all AddObjectEntry takes, so no forwarding template is needed.
    void AddObjectEntry(const ST_OBJECT_INFO& entry) { m_reader.AddObjectEntry(entry); }

    // --- The writer's state ---
    std::vector<ST_OBJECT_INFO>& Xref() { return Writer().m_lstXref; }
    std::vector<std::u16string>& Kids() { return Writer().m_arrKids; }
    std::vector<ST_OBJECT_INFO>& Closure() { return Writer().m_lstClosure; }
    std::vector<ST_OBJECT_INFO>& Written() { return Writer().m_lstWritten; }
    std::vector<ST_CROSS_OBJECT_NUMBER>& Renumber() { return Writer().m_lstRenumber; }
    int32_t& NextObjectNumber() { return Writer().m_nNextObjectNumber; }
    int32_t& InfoObject() { return Writer().m_nInfoObject; }
    int32_t& CurrentSplitMode() { return Writer().m_nCurrentSplitMode; }
    int64_t& OutputLength() { return Writer().m_nOutputLength; }
    std::u16string& ResourcesNumber() { return Writer().m_strResourcesNumber; }
    std::u16string& JobSourcePath() { return Writer().m_strJobSourcePath; }
    std::u16string& OutputFile() { return Writer().m_strOutputFile; }
    std::u16string& WorkFolder() { return Writer().m_szTempFolder; }
    platform::WorkFile& WorkFile() { return Writer().m_workFile; }
    int32_t& DecryptObject() { return Writer().m_nDecryptObject; }
    int32_t& DecryptGeneration() { return Writer().m_nDecryptGeneration; }
    ST_ENCRYPT_PARAMS& EncryptParams() { return Writer().m_encryptParams; }
    // Returns the owning pointer itself, so a test can install, replace or reset the writer's
    // encryptor.
    std::unique_ptr<PdfEncryptRC4>& Encrypt() { return Writer().m_pEncrypt; }
    // The attributes inserted behind the /Parent of the page being copied.
    std::string& InheritedText() { return Writer().m_strInheritedText; }

    // --- The writer's steps ---
    bool AppendToOutput(const std::string& bytes) { return Writer().AppendToOutput(bytes); }
    bool BuildStreamTail(const StreamData& data, std::string& tail) { return Writer().BuildStreamTail(data, tail); }
    StreamData StreamDataByLineEnds(int64_t streamDataPos, int64_t endstreamOffset) {
        return Writer().StreamDataByLineEnds(streamDataPos, endstreamOffset);
    }
    int WriteSplitXref() { return Writer().WriteSplitXref(); }
    int WriteMergedXref() { return Writer().WriteMergedXref(); }
    bool SortXrefEntries(std::vector<ST_OBJECT_INFO>& entries) { return Writer().SortXrefEntries(entries); }
    // Static, so a test can pad an offset text in place without any probe or writer object.
    static void PadOffset(std::u16string& offsetText) { CPdfWriter::PadOffset(offsetText); }
    void AddToMergeClosure(const ST_OBJECT_INFO& entry) { Writer().AddToMergeClosure(entry); }

private:
    // Every writer member passes through here. On a probe made from a reader, it prints a message
    // and aborts the whole test process rather than dereferencing null.
    CPdfWriter& Writer() {
        if (m_writer == nullptr) {
            std::fprintf(stderr, "WriterProbe: the writer's state asked of a reader\n");
            std::abort();
        }
        return *m_writer;
    }

    // For a probe made on a writer, this is that writer's own CPdfHandler base.
    CPdfHandler& m_reader;
    // Stays null for a probe made on a reader; it is the sign that Writer() checks.
    CPdfWriter* m_writer = nullptr;
};
