// CQuarlPropertySheet: the password prompt run for the worker thread.
#include "wizard/QuarlPropertySheet.h"

bool CQuarlPropertySheet::RunPasswordPrompt(const std::u16string& /*documentName*/, std::u16string& password) {
    // Until the prompt dialog exists every prompt counts as cancelled.
    password.clear();
    return false;
}
