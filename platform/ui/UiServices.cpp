// The service seam: the installed services, the application name, and the Qt
// implementation of message boxes, file dialogs and opening targets.
#include "platform/ui/UiServices.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <algorithm>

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
    return Services().MessageBox(QApplication::activeWindow(), text, flags);
}

int QtUiServices::MessageBox(QWidget* owner, const std::u16string& text, unsigned flags) {
    const bool yesNo = (flags & kMessageBoxButtonsMask) == MB_YESNO;
    unsigned icon = flags & kMessageBoxIconMask;
    if (icon == 0) icon = yesNo ? MB_ICONQUESTION : MB_ICONEXCLAMATION;

    QMessageBox box(owner);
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

bool QtUiServices::OpenWithAssociatedProgram(const std::u16string& target, int /*showCommand*/) {
    if (target.empty()) return false;
    const QString text = Q(target);
    // Local paths (absolute or relative) become file URLs; addresses with a
    // scheme ("https:", "mailto:") are opened as they are.
    QUrl url(text, QUrl::StrictMode);
    const bool hasScheme = url.isValid() && url.scheme().size() > 1;
    if (!hasScheme) {
        // The desktop's opener runs on its own and cannot report a missing
        // file: that much is checked here.
        if (!QFileInfo::exists(text)) return false;
        url = QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath());
    }
    return QDesktopServices::openUrl(url);
}

}  // namespace platform
