// One job run against real files, set up as the pages set it up, with the
// checks a user would make on its outputs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/wizard/gtest/JobTestSupport.h"

namespace jobtest {

struct JobRun {
    JobRun() {
        job.m_pNotifyWnd = &receiver;
        job.m_writer.m_pOwner = &owner;
        job.m_writer.m_bContinue = true;
        receiver.outputNames = &owner.outputNames;
    }

    unsigned Split(const std::u16string& source, SplitMode mode, const std::u16string& pagesPerFile,
                   const std::u16string& pageRange, int64_t sizeLimit) {
        job.SetSplitSource(source);
        job.SetSplitOptions(mode, pagesPerFile, pageRange, sizeLimit);
        job.SetSplitDestination(scratch.File("out.pdf"));
        return SplitWorkerThread(&job);
    }

    unsigned Merge(const PdfDetailsList& entries, const std::string& outputName = "merged.pdf") {
        mergeList = entries;
        job.m_pMergeList = std::make_shared<const PdfDetailsList>(mergeList);
        job.SetMergeOutput(scratch.File(outputName));
        return MergeWorkerThread(&job);
    }

    std::string Out(const std::string& name) const { return scratch.Path() + "/" + name; }

    testsupport::ScratchFolder scratch;
    HookOwner owner;
    CSplitMergeJob job;
    CompletionReceiver receiver{job};
    PdfDetailsList mergeList;
};

// The manifest row of a committed fixture; fails the test when it is missing.
inline testsupport::FixtureInfo FixtureRow(const std::string& file) {
    static const std::vector<testsupport::FixtureInfo> rows = testsupport::LoadManifest();
    for (const auto& row : rows)
        if (row.file == file) return row;
    ADD_FAILURE() << "no fixture " << file;
    return {};
}

// A merge entry for a file, its folder ending in a separator.
inline ST_PDF_DETAILS Entry(const std::u16string& path, const std::u16string& pageText) {
    return ST_PDF_DETAILS{platform::FileNameOf(path), platform::FolderOf(path), pageText};
}

// One page of an output and the page of a source it must look like.
struct SourcePage {
    std::string pdf;
    int page;
    std::string password;
};

// The output passes qpdf's check, has exactly the pages given, and each page
// renders like its source page.
// tolerated names qpdf warnings that the case brings with it.
inline void ExpectOutput(const std::string& output, const std::vector<SourcePage>& pages,
                         const std::vector<std::string>& tolerated = {}) {
    std::string message;
    EXPECT_TRUE(testsupport::QpdfCheckOutput(output, &message, tolerated)) << output << "\n" << message;
    const std::vector<std::string> images = RenderPages(output);
    ASSERT_EQ(images.size(), pages.size()) << output;
    for (size_t k = 0; k < pages.size(); ++k) {
        const auto& source = SourceRendering(pages[k].pdf, pages[k].password);
        ASSERT_GE(static_cast<int>(source.size()), pages[k].page) << pages[k].pdf;
        EXPECT_TRUE(!images[k].empty() && images[k] == source[pages[k].page - 1])
            << output << " page " << k + 1 << " does not look like " << pages[k].pdf << " page " << pages[k].page;
    }
}

// Pages of one source, by 1-based number.
inline std::vector<SourcePage> PagesOf(const std::string& pdf, const std::vector<int>& numbers,
                                       const std::string& password = "") {
    std::vector<SourcePage> pages;
    for (int n : numbers) pages.push_back({pdf, n, password});
    return pages;
}

}  // namespace jobtest
