// What the writer reports to, and asks of, whoever runs it: the wizard sheet in
// the program, a recording owner in tests.
#pragma once

#include <string>

class PdfWriterOwner {
public:
    virtual ~PdfWriterOwner() = default;

    // Reporting fields of the sheet.
    virtual void AddOutputName(const std::u16string& fileName) = 0;
    virtual void SetResultFolder(const std::u16string& folder) = 0;
    virtual void SetCurrentSource(const std::u16string& path) = 0;
    virtual std::u16string FormatFileProgress() = 0;  // "%d of %d files"
    virtual void SetTotalPages(int total) = 0;
    virtual void SetCurrentPage(int page) = 0;
    virtual void SetCurrentFile(int file) = 0;

    // The lines of the progress window.
    virtual void SetProgressStatus(const std::u16string& text) = 0;   // status line
    virtual void SetProgressFile(const std::u16string& text) = 0;     // "File: " line
    virtual void SetProgressOverall(const std::u16string& text) = 0;  // "Overall Progress : " line

    // The password prompt for an encrypted source, run for the worker thread;
    // the worker waits for the answer. False when the user cancelled.
    virtual bool AskPassword(const std::u16string& documentName, std::u16string& password) = 0;
};
