// CQuarlMergeSecondPage: construction.
#include "wizard/QuarlMergeSecondPage.h"

namespace {
constexpr int kLogo = 1053;
}  // namespace

CQuarlMergeSecondPage::CQuarlMergeSecondPage() : CQuarlWizardPage(IDD, kLogo) {}
