// CQuarlPDFSplitAndMergeApp: the global objects and the start-up.
#include "wizard/QuarlPDFSplitAndMergeApp.h"

#include "platform/core/Files.h"
#include "platform/ui/UiServices.h"
#include "wizard/ProductSettings.h"
#include "wizard/QuarlPropertySheet.h"

const QBrush g_brushAboutBkgnd(QColor(255, 255, 255));
CQuarlPDFSplitAndMergeApp theApp;
const QBrush g_brushProgressBkgnd(QColor(255, 255, 255));

bool CQuarlPDFSplitAndMergeApp::InitInstance() {
    // The common-control classes, the framework's own initialisation, control
    // containment and OLE have no counterpart here: Qt needs none of them.
    // A file size limit (ulimit -f) ends a job with its reason, not the program.
    platform::IgnoreFileSizeSignal();
    platform::SetApplicationName(product::kApplicationName);
    m_strRegistryKey = product::kSettingsKey;

    CQuarlPropertySheet sheet;
    sheet.SetWizardMode();
    sheet.AddWizardPages();
    sheet.DoModal();
    return false;
}
