// CSplitFinishDetailsDlg: the summary shown when a split has ended: its
// completion text, the source, the destination folder as a link that opens
// it, and the table of the parts written, each under its own number, those
// that did not arrive marked with the reason.
#pragma once

#include <QFont>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "wizard/JobDelivery.h"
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

    // The parts that the split finished, in order (so each one's place is
    // its own number), each with why it did not arrive, when it did not.
    void SetParts(std::vector<OutputArrival> parts) { m_lstParts = std::move(parts); }

    // The sheet's output names; emptied once shown.
    std::vector<std::u16string>* m_pOutputList = nullptr;
    std::vector<OutputArrival> m_lstParts;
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
