// CQuarlMergeThirdPage: page 6 of the wizard: the merged output file, the start of
// the merge and its completion.
#pragma once

#include <string>

#include "wizard/QuarlWizardPage.h"

class CQuarlMergeThirdPage : public CQuarlWizardPage {
    Q_OBJECT
public:
    enum { IDD = 135 };
    static constexpr int IDC_HEADING = 1059;
    static constexpr int IDC_OUTPUT = 1020;
    static constexpr int IDC_BROWSE = 1003;

    CQuarlMergeThirdPage();

    void OnBrowseMergeOutput();
    // The worker's completion message: delivers the merged file, shows the
    // summary and returns the wizard to its first page. Returns 1.
    intptr_t OnMergeDone(uintptr_t wParam, intptr_t lParam);

    std::u16string m_strOutputPath;  // the path last chosen with Browse

protected:
    bool OnInitDialog() override;
    bool OnWizardFinish() override;
    void OnCancel() override {}
    void ShowJobSummary(const std::u16string& status, const JobDelivery& delivery) override;
};
