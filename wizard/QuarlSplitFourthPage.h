// CQuarlSplitFourthPage: page 3 of the wizard: the base output file, the start
// of the split and its completion (the outputs delivered, the summary shown,
// the wizard back on its first page).
#pragma once

#include <string>

#include "wizard/QuarlWizardPage.h"

class CQuarlSplitFourthPage : public CQuarlWizardPage {
    Q_OBJECT
public:
    enum { IDD = 132 };
    static constexpr int IDC_DEST_EDIT = 1017;
    static constexpr int IDC_BROWSE = 1033;

    CQuarlSplitFourthPage();

    bool OnInitDialog() override;
    bool OnWizardFinish() override;

    void OnBrowseDestination();
    // The completion message of the split worker; wParam points to its
    // 8-bit result text. Returns 1.
    intptr_t OnSplitDone(uintptr_t wParam, intptr_t lParam);

protected:
    void ShowJobSummary(const std::u16string& status, const JobDelivery& delivery) override;

private:
    // The most parts that the chosen mode can make of the source, counted as
    // the split counts them; at least one.
    int64_t CountPossibleParts() const;
    // True when one of the parts that the split can make ("base N.pdf", N up
    // to parts) would take the name of an existing entry (the source of the
    // split included, a link too, dangling or not).
    static bool WouldNameExistingFile(const std::u16string& basePath, int64_t parts);
};
