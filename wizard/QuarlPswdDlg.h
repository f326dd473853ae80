// CQuarlPswdDlg: the modal prompt for the password of an encrypted source
// file, showing the file's name. Each prompt is a new instance.
#pragma once

#include <string>

#include "platform/ui/Dialog.h"

class CQuarlPswdDlg : public platform::Dialog {
    Q_OBJECT
public:
    enum { IDD = 136 };
    static constexpr int IDC_PASSWORD = 1022;
    static constexpr int IDC_DOCUMENT_NAME = 1026;

    // Without an owner the prompt stands alone; the sheet gives itself.
    explicit CQuarlPswdDlg(QWidget* owner = nullptr);
    // The typed password does not outlive the prompt.
    ~CQuarlPswdDlg() override;

    // The source's file name, without its folder; set before DoModal.
    void SetDocumentName(const std::u16string& name) { m_strDocumentName = name; }
    // The confirmed password; asked for only when DoModal did not return
    // IDCANCEL.
    std::u16string GetPassword() const { return m_strPassword; }

protected:
    bool OnInitDialog() override;

private:
    void OnOK() override;

    std::u16string m_strPassword;
    std::u16string m_strDocumentName;
};
