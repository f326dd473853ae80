// An owner that ignores every report and cancels the password prompt: what
// the benchmark and fuzz programs give the writer.
#pragma once

#include <string>

#include "engine/PdfWriterOwner.h"

class QuietOwner : public PdfWriterOwner {
public:
    void AddOutputName(const std::u16string&) override {}
    void SetResultFolder(const std::u16string&) override {}
    void SetCurrentSource(const std::u16string&) override {}
    std::u16string FormatFileProgress() override { return u""; }
    void SetTotalPages(int) override {}
    void SetCurrentPage(int) override {}
    void SetCurrentFile(int) override {}
    void SetProgressStatus(const std::u16string&) override {}
    void SetProgressFile(const std::u16string&) override {}
    void SetProgressOverall(const std::u16string&) override {}
    bool AskPassword(const std::u16string&, std::u16string&) override { return false; }
};
