// CQuarlSplitThirdPage: construction.
#include "wizard/QuarlSplitThirdPage.h"

namespace {
constexpr int kLogo = 1050;
}  // namespace

CQuarlSplitThirdPage::CQuarlSplitThirdPage() : CQuarlWizardPage(IDD, kLogo) {}
