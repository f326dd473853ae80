// The service seam: the installed services, the application name, and the Qt
// implementation of message boxes, file dialogs and opening targets.
#include "platform/ui/UiServices.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QShowEvent>
#include <QUrl>
#include <algorithm>

#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/core/Files.h"
#include "platform/ui/Dialog.h"

namespace platform {

namespace {

std::u16string& ApplicationName() {
    static std::u16string name;
    return name;
}

UiServices*& InstalledServices() {
    static UiServices* services = nullptr;
    return services;
}

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

// A message box centred over its owner's window. QMessageBox takes its
// final size only as it shows, after the dialog has placed it by the size it
// had before; so it is placed again then, before it appears.
class CentredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        if (parentWidget() && !event->spontaneous()) CenterOverOwner(*this);
    }
};

// The message boxes open now, the innermost last (each runs its own event
// loop, in which another may open).
std::vector<QMessageBox*>& OpenMessageBoxes() {
    static std::vector<QMessageBox*> boxes;
    return boxes;
}

}  // namespace

void SetApplicationName(const std::u16string& name) {
    ApplicationName() = name;
    QCoreApplication::setApplicationName(Q(name));
}

std::u16string GetApplicationName() { return ApplicationName(); }

UiServices& Services() {
    static QtUiServices qtServices;
    UiServices* installed = InstalledServices();
    return installed ? *installed : qtServices;
}

void SetServices(UiServices* services) { InstalledServices() = services; }

int AfxMessageBox(const std::u16string& text, unsigned flags) {
    // Over the window that the user works in; while another program has the
    // keyboard, over this one's modal window (its wizard or a dialog of it),
    // never alone in the middle of the screen.
    QWidget* owner = QApplication::activeWindow();
    if (!owner) owner = QApplication::activeModalWidget();
    return Services().MessageBox(owner, text, flags);
}

int QtUiServices::MessageBox(QWidget* owner, const std::u16string& text, unsigned flags) {
    const bool yesNo = (flags & kMessageBoxButtonsMask) == MB_YESNO;
    unsigned icon = flags & kMessageBoxIconMask;
    if (icon == 0) icon = yesNo ? MB_ICONQUESTION : MB_ICONEXCLAMATION;

    CentredMessageBox box(owner);
    box.setWindowTitle(Q(GetApplicationName()));
    box.setText(Q(text));
    box.setTextFormat(Qt::PlainText);
    box.setIcon(icon == MB_ICONQUESTION ? QMessageBox::Question : QMessageBox::Warning);
    if (flags & MB_TOPMOST) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (yesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    // Plain text buttons, whatever the desktop's style would put on them.
    for (QAbstractButton* button : box.buttons()) button->setIcon(QIcon());
    // Wide enough for the caption: the window manager draws it in its own
    // font, often larger and bold, beside an icon and the window's buttons.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(MessageBoxCaptionWidth(box.windowTitle()), 0, QSizePolicy::Fixed,
                                      QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    OpenMessageBoxes().push_back(&box);
    const int pressed = box.exec();
    OpenMessageBoxes().erase(std::find(OpenMessageBoxes().begin(), OpenMessageBoxes().end(), &box));
    if (yesNo) return pressed == QMessageBox::Yes ? IDYES : IDNO;
    return IDOK;
}

void QtUiServices::EndMessageBox(const std::u16string& text) {
    const QString wanted = Q(text);
    for (QMessageBox* box : OpenMessageBoxes()) {
        if (box->text() != wanted) continue;
        // Hidden at once; its loop ends when control returns to it.
        box->done(box->standardButtons().testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok);
    }
}

int MessageBoxCaptionWidth(const QString& caption) {
    QFont font = QApplication::font();
    font.setPointSizeF(std::max<qreal>(font.pointSizeF(), 11.0));
    font.setBold(true);
    // Room for the window's icon, its close button and the frame's margins.
    constexpr int kCaptionExtras = 120;
    return QFontMetrics(font).horizontalAdvance(caption) + kCaptionExtras;
}

namespace {

// A file pattern that matches its letters in either case: "*.pdf" becomes
// "*.[pP][dD][fF]". Extensions are told apart without regard to case, and on
// Linux a plain "*.pdf" hides "REPORT.PDF" in the desktop's own file dialog.
// Patterns that hold a set of their own are left alone.
QString CaseInsensitivePattern(const QString& pattern) {
    if (pattern.contains(QLatin1Char('['))) return pattern;
    QString result;
    for (const QChar c : pattern) {
        const QChar lower = c.toLower();
        const QChar upper = c.toUpper();
        if (lower == upper) {
            result += c;
        } else {
            result += QLatin1Char('[');
            result += lower;
            result += upper;
            result += QLatin1Char(']');
        }
    }
    return result;
}

}  // namespace

std::u16string QtFilterFromWindowsFilter(const std::u16string& filter) {
    QStringList parts = Q(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString name = parts[i].trimmed();
        const QString patterns = parts[i + 1].trimmed();
        if (name.isEmpty() && patterns.isEmpty()) break;
        QStringList list = patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : list) {
            p = p.trimmed();
            // Every file, with a dot or not.
            p = p == QLatin1String("*.*") ? QStringLiteral("*") : CaseInsensitivePattern(p);
        }
        // The name is shown as it is written; the dialog reads the patterns
        // from the last parentheses and hides them (HideNameFilterDetails).
        filters << name + QStringLiteral(" (") + list.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;")).toStdU16String();
}

void ConfigureFileDialog(QFileDialog& dialog, const FileDialogOptions& options, bool save) {
    dialog.setWindowTitle(Q(options.title));
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setNameFilter(Q(QtFilterFromWindowsFilter(options.filter)));
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The program asks its own question about existing names.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(options.allowMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    if (!options.defaultExtension.empty()) dialog.setDefaultSuffix(Q(options.defaultExtension));
    if (!options.initialFile.empty()) dialog.selectFile(Q(options.initialFile));
}

bool QtUiServices::GetOpenFileNames(QWidget* owner, const FileDialogOptions& options,
                                    std::vector<std::u16string>& paths) {
    paths.clear();
    QFileDialog dialog(owner);
    ConfigureFileDialog(dialog, options, false);
    if (dialog.exec() != QDialog::Accepted) return false;
    for (const QString& file : dialog.selectedFiles()) paths.push_back(file.toStdU16String());
    return !paths.empty();
}

bool QtUiServices::GetSaveFileName(QWidget* owner, const FileDialogOptions& options, std::u16string& path) {
    path.clear();
    QFileDialog dialog(owner);
    ConfigureFileDialog(dialog, options, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    path = dialog.selectedFiles().first().toStdU16String();
    return true;
}

bool QtUiServices::BrowseForFolder(QWidget* owner, const std::u16string& title, std::u16string& folder) {
    const QString chosen = QFileDialog::getExistingDirectory(owner, Q(title), QString(),
                                                             QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty()) return false;
    folder = chosen.toStdU16String();
    return true;
}

namespace {

// What a finished opener wrote last to its error output: its last line that
// is not blank, without the blanks around it.
std::u16string LastErrorLine(int fd) {
    std::string bytes;
    char buffer[4096];
    off_t offset = 0;
    for (ssize_t n; (n = ::pread(fd, buffer, sizeof buffer, offset)) > 0; offset += n) {
        bytes.append(buffer, static_cast<size_t>(n));
        // Only the end matters: a program that writes much keeps the last part.
        if (bytes.size() > 64 * 1024) bytes.erase(0, bytes.size() - 16 * 1024);
    }
    const QStringList lines = QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()))
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        if (const QString line = it->trimmed(); !line.isEmpty()) return line.toStdU16String();
    return {};
}

// Starts the opener for one target with its error output in a file of its
// own (in memory). The program that the opener starts may write there too,
// for as long as it runs: it is never handed a pipe that this program's end
// would close under it. -1 when the opener could not be started, with the
// errno in error.
pid_t StartOpener(const QString& opener, const QString& argument, int errorsFd, int& error) {
    const QByteArray program = QFile::encodeName(opener);
    const QByteArray target = QFile::encodeName(argument);
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(target.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, errorsFd, STDERR_FILENO);
    ::posix_spawnattr_init(&attributes);
    // The signals that this program ignores are its own affair.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    error = ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv, environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// Waits for the opener without holding up the window: its end is looked for
// every tenth of a second, and a failure goes to failed with its reason.
void WatchOpener(pid_t pid, int errorsFd, const OpenFailedHandler& failed) {
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, timer, [timer, pid, errorsFd, failed] {
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == 0) return;
        timer->stop();
        timer->deleteLater();
        const bool opened = ended == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::u16string reason = opened ? std::u16string() : LastErrorLine(errorsFd);
        ::close(errorsFd);
        if (opened || !failed) return;
        failed(reason.empty() ? std::u16string(kNoProgramOpensItText) : reason);
    });
    timer->start(100);
}

}  // namespace

bool QtUiServices::OpenWithAssociatedProgram(const std::u16string& target, int /*showCommand*/,
                                             OpenFailedHandler failed) {
    auto failNow = [&failed](const std::u16string& reason) {
        if (failed) failed(reason);
        return false;
    };
    if (target.empty()) return failNow(SystemErrorText(ENOENT));
    const QString text = Q(target);
    // Local paths (absolute or relative) become file URLs; addresses with a
    // scheme ("https:", "mailto:") are opened as they are.
    QUrl url(text, QUrl::StrictMode);
    const bool hasScheme = url.isValid() && url.scheme().size() > 1;
    QString argument = text;
    if (!hasScheme) {
        // The desktop's opener cannot be asked whether the file is there
        // before it runs: that much is checked here.
        if (!QFileInfo::exists(text)) return failNow(SystemErrorText(ENOENT));
        argument = QFileInfo(text).absoluteFilePath();
        url = QUrl::fromLocalFile(argument);
    }
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) return QDesktopServices::openUrl(url) || failNow(kNoProgramOpensItText);
    const int errorsFd = ::memfd_create("opener-errors", MFD_CLOEXEC);
    if (errorsFd < 0) return QDesktopServices::openUrl(url) || failNow(kNoProgramOpensItText);
    int error = 0;
    const pid_t pid = StartOpener(opener, argument, errorsFd, error);
    if (pid < 0) {
        ::close(errorsFd);
        return failNow(SystemErrorText(error));
    }
    WatchOpener(pid, errorsFd, failed);
    return true;
}

}  // namespace platform
