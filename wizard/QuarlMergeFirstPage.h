// CQuarlMergeFirstPage: page 4 of the wizard: the files to merge and their page
// ranges. Every file added is read at once to count its pages; a file that
// cannot be read gets a row whose red Range cell gives the reason.
#pragma once

#include <QElapsedTimer>
#include <string>

#include "platform/ui/Controls.h"
#include "wizard/PdfDetails.h"
#include "wizard/QuarlWizardPage.h"

class CPdfWriter;

class CQuarlMergeFirstPage : public CQuarlWizardPage {
    Q_OBJECT
public:
    enum { IDD = 133 };
    // Controls.
    static constexpr int IDC_GRID = 1;
    static constexpr int IDC_ADD_FILE = 1034;
    static constexpr int IDC_ADD_FOLDER = 1035;
    static constexpr int IDC_REMOVE = 1014;
    static constexpr int IDC_REMOVE_ALL = 1009;
    static constexpr int IDC_STOP_ADDING = 1038;
    static constexpr int IDC_HEADING = 1057;
    static constexpr int IDC_RANGE_HELP = 1003;
    // Grid columns.
    enum { COL_FILE_NAME = 0, COL_PAGES = 1, COL_SIZE = 2, COL_LOCATION = 3, COL_RANGE = 4 };

    static const char16_t kRangeHelpText[];
    static const char16_t kReadErrorText[];

    CQuarlMergeFirstPage();

    // Buttons.
    void OnAddFile();
    void OnAddFolder();
    void OnRemoveFile();
    void OnRemoveAllFiles();
    void OnRangeHelp();
    void OnStopAdding();

    // Adds every PDF file of the folder and of its sub-folders, skipping
    // hidden ones (a name that starts with '.') and never following a link
    // to a folder. The user's input is handled between files, so Stop Adding
    // can end the scan.
    void AddFolderFiles(const std::u16string& folder);
    // True when the text after the last '.' of the name is "pdf" in any case.
    static bool IsPdfFileName(const std::u16string& name);

    // The merge entries of one row, appended to m_lstDetails.
    void ExpandMergeRange(const std::u16string& fileName, const std::u16string& pagesText,
                          const std::u16string& folder, const std::u16string& rangeText);
    void ExpandMergeSpan(const std::u16string& fileName, const std::u16string& pagesText,
                         const std::u16string& folder, const std::u16string& token);
    static bool HasInvalidRangeChars(const std::u16string& token);

    platform::GridCtrl* Grid() const { return m_grid; }

    PdfDetailsList m_lstDetails;  // the entries built by Next
    platform::PushButton* m_btnAddFile = nullptr;
    platform::PushButton* m_btnAddFolder = nullptr;
    platform::PushButton* m_btnRemove = nullptr;
    platform::PushButton* m_btnRemoveAll = nullptr;
    bool m_bAdding = false;  // set while a folder scan runs
    int m_nValidFiles = 0;   // rows of readable files
    std::u16string m_strScanFolder;
    platform::PushButton* m_btnRangeHelp = nullptr;

protected:
    bool OnCreate() override;
    bool OnInitDialog() override;
    bool OnSetActive() override;
    intptr_t OnWizardBack() override;
    intptr_t OnWizardNext() override;
    bool OnQueryCancel() override;

private:
    void DoDataExchange();
    // Reads one file with the writer and appends its row (no row when the
    // file cannot be opened).
    void ReadFileIntoRow(CPdfWriter& writer, const std::u16string& path);
    void AppendRow(const std::u16string& path, const std::u16string& pages, const std::u16string& range,
                   bool readable);
    // Lets the user's input through now and then during a folder scan.
    void HandlePendingInput();

    platform::GridCtrl* m_grid = nullptr;
    QElapsedTimer m_inputClock;  // since the user's input was last let through
};
