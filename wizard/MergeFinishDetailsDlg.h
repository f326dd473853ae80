// CMergeFinishDetailsDlg: the summary shown when a merge has ended: the
// completion text, the merge entries (those left out marked with the
// reason), and links to the merged file and to its folder.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/Dialog.h"
#include "wizard/MyHyperLink.h"
#include "wizard/PdfDetails.h"
#include "wizard/SplitMergeJob.h"

class CMergeFinishDetailsDlg : public platform::Dialog {
    Q_OBJECT
public:
    enum { IDD = 170 };
    static constexpr int IDC_STATUS = 1075;
    static constexpr int IDC_SOURCES_LABEL = 1077;
    static constexpr int IDC_LIST = 1012;
    static constexpr int IDC_FILE_LABEL = 1078;
    static constexpr int IDC_FOLDER_LABEL = 1079;
    static constexpr int IDC_FILE_LINK = 1080;
    static constexpr int IDC_FOLDER_LINK = 1081;

    explicit CMergeFinishDetailsDlg(QWidget* parent = nullptr);

    void SetStatusText(const std::u16string& text) { m_strStatus = text; }
    void SetDestFolder(const std::u16string& folder) { m_strDestFolder = folder; }

    // Set by the caller before DoModal.
    // The entries in merge order: those that the merged file holds, numbered
    // in its order, and those left out, marked with the reason.
    const MergeOutcomeList* m_pSourceList = nullptr;
    std::u16string m_strDestFolder;
    std::vector<std::u16string>* m_pOutputList = nullptr;  // emptied once shown
    std::u16string m_strStatus;
    platform::ListView* m_list = nullptr;
    CMyHyperLink m_linkFolder;
    CMyHyperLink m_linkFile;

protected:
    bool OnInitDialog() override;
    // Escape does not close the summary.
    bool PreTranslateMessage(QKeyEvent* event, QWidget* target) override;

private:
    void DoDataExchange();
};
