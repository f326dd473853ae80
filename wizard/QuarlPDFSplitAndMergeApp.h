// CQuarlPDFSplitAndMergeApp: the application. Its initialisation runs the
// whole program as one modal wizard and returns FALSE, so the process ends
// when the wizard closes.
#pragma once

#include <QBrush>
#include <string>

class CQuarlPDFSplitAndMergeApp {
public:
    CQuarlPDFSplitAndMergeApp() = default;
    ~CQuarlPDFSplitAndMergeApp() = default;

    // Runs the wizard modally; returns false when it has closed.
    bool InitInstance();

    // The settings key's name; nothing is read from or written to it.
    std::u16string GetRegistryKey() const { return m_strRegistryKey; }

private:
    std::u16string m_strRegistryKey;
};

// Built before the application's entry in this order, destroyed in reverse.
extern const QBrush g_brushAboutBkgnd;     // white, the About box's background
extern CQuarlPDFSplitAndMergeApp theApp;
extern const QBrush g_brushProgressBkgnd;  // white, the progress window's background
