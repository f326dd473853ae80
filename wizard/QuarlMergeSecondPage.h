// CQuarlMergeSecondPage: page 5 of the wizard: the order of the merge entries.
// It shows the entries that the merge files page built, one row each, lets the
// user move them with Up and Down, and on Next hands their order to the job.
#pragma once

#include "platform/ui/Controls.h"
#include "wizard/PdfDetails.h"
#include "wizard/QuarlWizardPage.h"

class CQuarlMergeSecondPage : public CQuarlWizardPage {
    Q_OBJECT
public:
    enum { IDD = 134 };
    static constexpr int IDC_GRID = 2;
    static constexpr int IDC_UP = 1036;
    static constexpr int IDC_DOWN = 1013;
    static constexpr int IDC_HEADING = 1058;
    enum { COL_NO = 0, COL_FILE_NAME = 1, COL_PAGE_NUMBER = 2, COL_LOCATION = 3 };

    CQuarlMergeSecondPage();

    void OnMoveUp();
    void OnMoveDown();

    platform::GridCtrl* Grid() const { return m_grid; }

    const PdfDetailsList* m_pSourceDetails = nullptr;  // the merge files page's entries
    platform::PushButton* m_btnUp = nullptr;
    platform::PushButton* m_btnDown = nullptr;

protected:
    bool OnCreate() override;
    bool OnInitDialog() override;
    bool OnSetActive() override;
    intptr_t OnWizardNext() override;

private:
    // Swaps the current row with its neighbour (-1 above, +1 below).
    void MoveRow(int step, const char16_t* noSelectionText);

    platform::GridCtrl* m_grid = nullptr;
};
