// CQuarlPropertySheet: the password prompt run for the worker thread.
#include "platform/ui/UiServices.h"
#include "wizard/QuarlPropertySheet.h"
#include "wizard/QuarlPswdDlg.h"

bool CQuarlPropertySheet::RunPasswordPrompt(const std::u16string& documentName, std::u16string& password) {
    password.clear();
    // Owned by the sheet, as a dialog without a parent of its own is: it
    // stands over the wizard, which waits for the answer.
    CQuarlPswdDlg prompt(this);
    prompt.SetDocumentName(documentName);
    if (prompt.DoModal() == platform::IDCANCEL) return false;
    password = prompt.GetPassword();
    return true;
}
