// CQuarlSplitThirdPage: page 2 of the wizard: how the source is split. It
// shows the source's name, folder and size, offers five split modes with
// their parameters and help buttons, and stores the chosen mode in the job.
#pragma once

#include <string>

#include "engine/EngineTypes.h"
#include "wizard/QuarlWizardPage.h"

class CQuarlSplitThirdPage : public CQuarlWizardPage {
    Q_OBJECT
public:
    enum { IDD = 131 };
    // Radio buttons, their edits and the help buttons.
    static constexpr int IDC_BY_PAGE_COUNT = 1000;
    static constexpr int IDC_BY_RANGE = 1001;
    static constexpr int IDC_BY_SIZE = 1043;
    static constexpr int IDC_EVEN_PAGES = 1010;
    static constexpr int IDC_ODD_PAGES = 1011;
    static constexpr int IDC_PAGE_COUNT_EDIT = 1021;
    static constexpr int IDC_RANGE_EDIT = 1008;
    static constexpr int IDC_SIZE_EDIT = 1044;
    static constexpr int IDC_HELP_PAGE_COUNT = 1003;
    static constexpr int IDC_HELP_RANGE = 1004;
    static constexpr int IDC_HELP_EVEN = 1005;
    static constexpr int IDC_HELP_ODD = 1006;
    static constexpr int IDC_HELP_SIZE = 1007;
    static constexpr int IDC_SOURCE_NAME = 1023;
    static constexpr int IDC_SOURCE_FOLDER = 1024;
    static constexpr int IDC_SOURCE_SIZE = 1025;
    // How long a help tooltip stays.
    static constexpr int kHelpTooltipMilliseconds = 32767;

    CQuarlSplitThirdPage();

    void SetFileInfo(std::u16string name, std::u16string folder, std::u16string size);

    bool OnInitDialog() override;
    bool OnSetActive() override;
    intptr_t OnWizardNext() override;
    // The keyboard goes to the checked mode, where Space changes nothing.
    void FocusInitialControl() override;

    void OnSplitByPageCount();
    void OnSplitByRange();
    void OnSplitBySize();
    void OnSplitEvenPages();
    void OnSplitOddPages();

    std::u16string m_strSourceName;
    std::u16string m_strSourceFolder;
    std::u16string m_strSourceSize;

private:
    // Checks the radio button of a mode, unchecks the others and enables only
    // that mode's edit (0: none).
    void SelectMode(int radioId, int editId);
    void SetUpHelpButton(int id, const char16_t* tooltip);
    void OnHelpButton(int id, const char16_t* tooltip);
    // Shows the refusal, stays on the page and gives the keyboard to the
    // edit that was refused.
    intptr_t Refuse(const std::u16string& message, int editId);
    void Store(SplitMode mode, const std::u16string& pagesPerFile, const std::u16string& pageRange,
               int64_t sizeLimit);
};
