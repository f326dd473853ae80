// CSecondPage: page 1 of the wizard: the one PDF file to split. Next checks
// the path, stores it in the job and hands the file's name, folder and size
// to the options page.
#pragma once

#include "wizard/QuarlWizardPage.h"

class CSecondPage : public CQuarlWizardPage {
    Q_OBJECT
public:
    enum { IDD = 130 };
    static constexpr int IDC_SOURCE_EDIT = 1016;
    static constexpr int IDC_BROWSE = 1032;

    CSecondPage();

    bool OnInitDialog() override;
    bool OnSetActive() override;
    intptr_t OnWizardNext() override;

    void OnBrowseSource();

    // The size text shown on the options page: "<n> bytes (<n / 1024> KB)".
    static std::u16string FormatSizeText(int64_t size);

private:
    // Shows the refusal and brings the wizard back here through the standard
    // Next from page 0.
    intptr_t Refuse(const std::u16string& message);
};
