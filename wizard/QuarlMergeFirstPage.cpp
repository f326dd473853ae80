// CQuarlMergeFirstPage: construction.
#include "wizard/QuarlMergeFirstPage.h"

namespace {
constexpr int kLogo = 1052;
}  // namespace

CQuarlMergeFirstPage::CQuarlMergeFirstPage() : CQuarlWizardPage(IDD, kLogo) {}
