// CSplitFinishDetailsDlg: the summary shown when a split has ended: its
// completion text, the source, the destination folder as a link that opens
// it, and the table of the parts written.
#pragma once

#include <QFont>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "wizard/MyHyperLink.h"

class CSplitFinishDetailsDlg : public platform::Dialog {
    Q_OBJECT
public:
    enum { IDD = 169 };
    static constexpr int IDC_STATUS = 1074;
    static constexpr int IDC_SOURCE_LABEL = 1069;
    static constexpr int IDC_SOURCE = 1070;
    static constexpr int IDC_FOLDER_LABEL = 1071;
    static constexpr int IDC_FOLDER_LINK = 1072;
    static constexpr int IDC_LIST = 1012;

    explicit CSplitFinishDetailsDlg(QWidget* parent = nullptr);

    void SetStatusText(const std::u16string& text) { m_strStatus = text; }
    void SetDestFolder(const std::u16string& folder) { m_strDestFolder = folder; }
    void SetSourceFile(const std::u16string& path) { m_strSourceFile = path; }

    // The sheet's output names; listed, then emptied.
    std::vector<std::u16string>* m_pOutputList = nullptr;
    std::u16string m_strDestFolder;
    std::u16string m_strSourceFile;
    QFont m_fontBold;
    std::u16string m_strStatus;
    platform::ListView* m_list = nullptr;
    CMyHyperLink m_linkFolder;

protected:
    bool OnInitDialog() override;
    // Escape does not close the summary.
    bool PreTranslateMessage(QKeyEvent* event, QWidget* target) override;

private:
    void DoDataExchange();
};
