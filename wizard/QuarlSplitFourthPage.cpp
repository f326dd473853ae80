// CQuarlSplitFourthPage: construction.
#include "wizard/QuarlSplitFourthPage.h"

namespace {
constexpr int kLogo = 1051;
}  // namespace

CQuarlSplitFourthPage::CQuarlSplitFourthPage() : CQuarlWizardPage(IDD, kLogo) {}
