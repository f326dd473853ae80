// CQuarlMergeThirdPage: construction.
#include "wizard/QuarlMergeThirdPage.h"

namespace {
constexpr int kLogo = 1054;
}  // namespace

CQuarlMergeThirdPage::CQuarlMergeThirdPage() : CQuarlWizardPage(IDD, kLogo) {}
