// CQuarlPswdDlg: caption and file name, the refusal of an empty password and
// the wiping of the typed text.
#include "wizard/QuarlPswdDlg.h"

#include <QLineEdit>

#include "platform/ui/UiServices.h"
#include "wizard/ProductSettings.h"

namespace {

// Overwrites the characters before releasing them, so the password does not
// linger in freed memory; the volatile writes are not optimised away.
void Wipe(std::u16string& text) {
    volatile char16_t* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) p[i] = u'\0';
    text.clear();
    text.shrink_to_fit();
}

}  // namespace

CQuarlPswdDlg::CQuarlPswdDlg(QWidget* owner) : Dialog(IDD, owner) {}

CQuarlPswdDlg::~CQuarlPswdDlg() { Wipe(m_strPassword); }

bool CQuarlPswdDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    setWindowTitle(QString::fromStdU16String(product::kApplicationName));
    SetDlgItemText(IDC_DOCUMENT_NAME, m_strDocumentName);
    // The focus goes to the first tab stop, the OK button.
    return true;
}

void CQuarlPswdDlg::OnOK() {
    Wipe(m_strPassword);
    m_strPassword = GetDlgItemText(IDC_PASSWORD);
    if (m_strPassword.empty()) {
        platform::AfxMessageBox(u"Enter Password", platform::MB_OK | platform::MB_TOPMOST);
        return;
    }
    // Taken as typed (blanks too); the edit lets it go once it is held here.
    if (auto* edit = Item<QLineEdit>(IDC_PASSWORD)) edit->clear();
    Dialog::OnOK();
}
