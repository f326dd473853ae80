// CSecondPage: construction.
#include "wizard/SecondPage.h"

namespace {
constexpr int kLogo = 1049;
}  // namespace

CSecondPage::CSecondPage() : CQuarlWizardPage(IDD, kLogo) {}
