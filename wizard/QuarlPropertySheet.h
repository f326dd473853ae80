// CQuarlPropertySheet: the wizard window. It owns the pages, the progress
// window and the job; it is the board on which the engine reports the
// outputs it opens, the current source and the merge progress (the writer's
// owner); and it carries the drop-down "&Help" button with its menu.
#pragma once

#include <QMenu>
#include <memory>
#include <string>
#include <vector>

#include "engine/PdfWriterOwner.h"
#include "platform/ui/Controls.h"
#include "platform/ui/PropertySheet.h"
#include "wizard/FirstPage.h"
#include "wizard/QuarlMergeFirstPage.h"
#include "wizard/QuarlMergeSecondPage.h"
#include "wizard/QuarlMergeThirdPage.h"
#include "wizard/QuarlSplitFourthPage.h"
#include "wizard/QuarlSplitThirdPage.h"
#include "wizard/SecondPage.h"
#include "wizard/QuarlProgressAnimate.h"
#include "wizard/SplitMergeJob.h"

class CQuarlPropertySheet : public platform::PropertySheet, public PdfWriterOwner {
    Q_OBJECT
public:
    // Commands of the Help menu and the Help button.
    static constexpr int ID_HELP = 57670;
    static constexpr int ID_ABOUT = 32793;
    static constexpr int ID_HELP_FILE = 32794;
    static constexpr int ID_HOMEPAGE = 32795;
    static constexpr int IDC_HELP_BUTTON = 32796;
    static constexpr int IDR_HELP_MENU = 171;
    static constexpr int IDI_APPLICATION_ICON = 156;

    CQuarlPropertySheet();
    ~CQuarlPropertySheet() override;

    // Adds the wizard's pages in page order.
    void AddWizardPages();

    // --- Reporting fields (QuarlPropertySheetOwner.cpp) ---
    void AddOutputName(const std::u16string& fileName) override;
    void SetResultFolder(const std::u16string& folder) override;
    std::u16string GetResultFolder() const;
    void SetCurrentSource(const std::u16string& path) override;
    std::u16string GetCurrentSource() const;
    std::u16string FormatFileProgress() override;
    void SetTotalPages(int total) override { m_nTotalPages = total; }
    void SetCurrentPage(int page) override { m_nCurrentPage = page; }
    void SetCurrentFile(int file) override { m_nCurrentFile = file; }
    void SetProgressStatus(const std::u16string& text) override;
    void SetProgressFile(const std::u16string& text) override;
    void SetProgressOverall(const std::u16string& text) override;
    bool AskPassword(const std::u16string& documentName, std::u16string& password) override;

    // Clears the keep-going flag of the job's writer.
    void ClearKeepGoing();

    // Opens the help file beside the executable, shown maximised or normally.
    void ShowHelpFile(int showCommand);
    void OpenProductWebPage();
    void ShowAboutBox();
    platform::MenuButton* HelpButton() const { return m_pHelpButton; }

    bool m_bSplitDone = false;
    bool m_bMergeDone = false;
    int32_t m_nTotalPages = 0;
    int32_t m_nCurrentPage = 0;
    std::u16string m_strCurrentSource;
    platform::MenuButton* m_pHelpButton = nullptr;
    std::unique_ptr<QMenu> m_menuHelp;
    int32_t m_nTotalFiles = 0;
    int32_t m_nCurrentFile = 0;
    std::u16string m_strResultFolder;
    std::vector<std::u16string>* m_pOutputNames = nullptr;
    // The pages, in page order.
    CFirstPage m_pageFirst;
    CSecondPage m_pageSplitSource;
    CQuarlSplitThirdPage m_pageSplitOptions;
    CQuarlSplitFourthPage m_pageSplitDestination;
    CQuarlMergeFirstPage m_pageMergeFiles;
    CQuarlMergeSecondPage m_pageMergeOrder;
    CQuarlMergeThirdPage m_pageMergeOutput;
    CSplitMergeJob m_job;
    CQuarlProgressAnimate* m_pProgressWnd = nullptr;

protected:
    bool OnInitDialog() override;
    void OnPaint(QPainter& painter) override;
    bool OnCommand(int id, int notifyCode) override;
    bool PreTranslateMessage(QKeyEvent* event, QWidget* target) override;

    // The password prompt for the worker, run on the user-interface thread;
    // false when the user cancelled (QuarlPropertySheetPassword.cpp).
    bool RunPasswordPrompt(const std::u16string& documentName, std::u16string& password);

private:
    void OnHelpButtonClicked();
    void TrackHelpMenu(const QPoint& screenPoint);
};
