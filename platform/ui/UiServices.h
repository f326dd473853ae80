// The services of the desktop that the program asks for by name: message
// boxes, file and folder dialogs, and opening a file, folder or address with
// its associated program. All of them go through one replaceable interface, so
// that tests can answer and record them; the real one uses Qt.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QFileDialog;
class QString;
class QWidget;

namespace platform {

// Results of dialogs and message boxes.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Message box flags.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_TOPMOST = 0x40000;
inline constexpr unsigned kMessageBoxButtonsMask = 0xF;
inline constexpr unsigned kMessageBoxIconMask = 0xF0;

// How an opened target's window is shown.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOW = 5;

// The application's name: the caption of every message box.
void SetApplicationName(const std::u16string& name);
std::u16string GetApplicationName();

struct FileDialogOptions {
    std::u16string title;            // empty: the system's default title
    std::u16string filter;           // "Name|pattern|Name|pattern||"
    std::u16string defaultExtension; // without the dot; empty for none
    std::u16string initialFile;
    bool allowMultiple = false;      // open dialogs only
};

// Receives why a target could not be opened, on the user-interface thread.
using OpenFailedHandler = std::function<void(const std::u16string& reason)>;

class UiServices {
public:
    virtual ~UiServices() = default;

    // A message box with the application name as caption. Without an icon
    // flag an OK box shows the exclamation icon, a Yes/No box the question
    // icon. Returns IDOK, IDYES or IDNO.
    virtual int MessageBox(QWidget* owner, const std::u16string& text, unsigned flags) = 0;
    // Ends the open message box that shows this text as its No button (OK in
    // an OK box) would: the program's own answer to a question that events
    // have settled meanwhile. Nothing happens when no such box is open.
    virtual void EndMessageBox(const std::u16string& text) = 0;

    // File dialogs: true and the chosen paths (one unless allowMultiple) after
    // OK, false after Cancel.
    virtual bool GetOpenFileNames(QWidget* owner, const FileDialogOptions& options,
                                  std::vector<std::u16string>& paths) = 0;
    virtual bool GetSaveFileName(QWidget* owner, const FileDialogOptions& options, std::u16string& path) = 0;

    // The folder browser: true and the chosen folder (no trailing separator).
    virtual bool BrowseForFolder(QWidget* owner, const std::u16string& title, std::u16string& folder) = 0;

    // Opens a file, a folder, a web address or a "mailto:" address with the
    // program associated with it. The opening goes on after the call
    // returns; when it fails (the target is not there, no program opens it,
    // the program cannot start), failed, when given, receives the reason,
    // at once or later. False when it failed at once.
    virtual bool OpenWithAssociatedProgram(const std::u16string& target, int showCommand,
                                           OpenFailedHandler failed) = 0;
    bool OpenWithAssociatedProgram(const std::u16string& target, int showCommand) {
        return OpenWithAssociatedProgram(target, showCommand, nullptr);
    }
};

// The services in use: the Qt ones unless a test has installed its own.
UiServices& Services();
// Installs other services (not owned); null restores the Qt ones.
void SetServices(UiServices* services);

// The program's usual message box: the application name as caption, the
// parent being the active window, or the modal window of the program when
// none of its windows is active; the box stands centred over its parent.
int AfxMessageBox(const std::u16string& text, unsigned flags = MB_OK);

// The real services, on Qt's QMessageBox, QFileDialog and QDesktopServices.
class QtUiServices : public UiServices {
public:
    int MessageBox(QWidget* owner, const std::u16string& text, unsigned flags) override;
    void EndMessageBox(const std::u16string& text) override;
    bool GetOpenFileNames(QWidget* owner, const FileDialogOptions& options,
                          std::vector<std::u16string>& paths) override;
    bool GetSaveFileName(QWidget* owner, const FileDialogOptions& options, std::u16string& path) override;
    bool BrowseForFolder(QWidget* owner, const std::u16string& title, std::u16string& folder) override;
    // Runs the desktop's opener (xdg-open) and watches it: when it ends with
    // a failure, its last line of error output is the reason. Without an
    // opener on the PATH, Qt's own opening, which tells only whether it
    // started.
    using UiServices::OpenWithAssociatedProgram;
    bool OpenWithAssociatedProgram(const std::u16string& target, int showCommand, OpenFailedHandler failed) override;
};

// The reason given when the opener failed without saying why.
inline constexpr char16_t kNoProgramOpensItText[] = u"No program could open it.";

// The width a message box needs for this caption in the window manager's
// title bar, which draws it in a font of its own beside an icon and buttons.
int MessageBoxCaptionWidth(const QString& caption);

// Turns a filter of the form "Name|pattern|Name|pattern||" into Qt's form
// "Name (pattern);;Name (pattern)". Patterns separated by ';' become
// space-separated and match letters in either case ("*.[pP][dD][fF]"); "*.*"
// becomes "*". The names stay as written.
std::u16string QtFilterFromWindowsFilter(const std::u16string& filter);

// Sets up a file dialog as the open (save false) or save dialog of these
// options: title, filter (shown by its names), default extension, initial
// file.
void ConfigureFileDialog(QFileDialog& dialog, const FileDialogOptions& options, bool save);

}  // namespace platform
