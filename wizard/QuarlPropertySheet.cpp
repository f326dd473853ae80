// CQuarlPropertySheet: construction, the window's set-up, the Help button and
// menu, the help file and the product web page, painting and keys.
#include "wizard/QuarlPropertySheet.h"

#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>

#include "platform/core/Text.h"
#include "platform/ui/OfficeStyle.h"
#include "platform/ui/UiServices.h"
#include "wizard/AboutSoftwareDlg.h"
#include "wizard/ProductSettings.h"

namespace {
const QColor kSheetFill(218, 223, 234);
}

CQuarlPropertySheet::CQuarlPropertySheet() : PropertySheet(u"", nullptr, 0) {
    setWindowIcon(platform::LoadIcon(IDI_APPLICATION_ICON));
    // The output-name list exists from construction to destruction, so readers such as the merge
    // summary find it non-null for the sheet's whole life.
    m_pOutputNames = new std::vector<std::u16string>();
}

CQuarlPropertySheet::~CQuarlPropertySheet() {
    // The sheet frees the progress window, the output-name list and the Help button here, nulling
    // each pointer after its delete.
    delete m_pProgressWnd;
    m_pProgressWnd = nullptr;
    if (m_pOutputNames) m_pOutputNames->clear();
    delete m_pOutputNames;
    m_pOutputNames = nullptr;
    delete m_pHelpButton;
    m_pHelpButton = nullptr;
}

void CQuarlPropertySheet::AddWizardPages() {
    AddPage(&m_pageFirst);
    AddPage(&m_pageSplitSource);
    AddPage(&m_pageSplitOptions);
    AddPage(&m_pageSplitDestination);
    AddPage(&m_pageMergeFiles);
    AddPage(&m_pageMergeOrder);
    AddPage(&m_pageMergeOutput);
}

bool CQuarlPropertySheet::OnInitDialog() {
    platform::ApplyOfficeLook();
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);

    // The Cancel button is relabelled "&Close" and the standard Help button is hidden; the
    // drop-down button made next takes its place.
    if (QPushButton* close = Button(platform::IDCANCEL)) close->setText(QStringLiteral("&Close"));
    if (QWidget* help = GetDlgItem(platform::IDHELP)) help->hide();

    m_pHelpButton = new platform::MenuButton(this);
    m_pHelpButton->setText(QStringLiteral("&Help"));
    m_pHelpButton->setGeometry(QRect(QPoint(550, 410), QPoint(625, 434)));
    m_pHelpButton->setFocusPolicy(Qt::StrongFocus);
    m_pHelpButton->setGeometry(548, 411, 75, 23);
    m_pHelpButton->show();
    // The button is registered under IDC_HELP_BUTTON, the id that OnCommand hands to
    // OnHelpButtonClicked.
    RegisterItem(IDC_HELP_BUTTON, m_pHelpButton);

    m_menuHelp = platform::LoadPopupMenu(IDR_HELP_MENU, 0, this);
    m_pHelpButton->SetMenu(m_menuHelp.get());
    m_pHelpButton->SetRightArrow(false);

    // F1 without Shift, Ctrl or Alt sends the standard Help command.
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    // WindowShortcut makes F1 work only while the sheet's window is active. ID_HELP then opens the
    // help file maximised through OnCommand.
    f1->setContext(Qt::WindowShortcut);
    connect(f1, &QShortcut::activated, this, [this] { DispatchCommand(ID_HELP, platform::BN_CLICKED); });

    return PropertySheet::OnInitDialog();
}

// Every paint fills the whole sheet with the one flat colour kSheetFill.
void CQuarlPropertySheet::OnPaint(QPainter& painter) { painter.fillRect(rect(), kSheetFill); }

bool CQuarlPropertySheet::OnCommand(int id, int notifyCode) {
    // Only clicks are handled here. ID_HELP_FILE arriving as a command opens the help normally,
    // while the same choice read from MenuResult opens it maximised.
    if (notifyCode == platform::BN_CLICKED) {
        switch (id) {
            case ID_HELP: ShowHelpFile(platform::SW_SHOWMAXIMIZED); return true;
            case ID_ABOUT: ShowAboutBox(); return true;
            case ID_HELP_FILE: ShowHelpFile(platform::SW_SHOWNORMAL); return true;
            case ID_HOMEPAGE: OpenProductWebPage(); return true;
            case IDC_HELP_BUTTON: OnHelpButtonClicked(); return true;
            default: break;
        }
    }
    return PropertySheet::OnCommand(id, notifyCode);
}

void CQuarlPropertySheet::OnHelpButtonClicked() {
    if (!m_pHelpButton) return;
    // A result of 0 is handled by popping the menu up here; any other id not listed is ignored.
    switch (m_pHelpButton->MenuResult()) {
        case ID_ABOUT: ShowAboutBox(); break;
        case ID_HELP_FILE: ShowHelpFile(platform::SW_SHOWMAXIMIZED); break;
        case ID_HOMEPAGE: OpenProductWebPage(); break;
        case 0: {
            // A click shows the menu at the pointer; a press from the
            // keyboard (Alt+H, Space) shows it under the button, where the
            // user is looking, wherever the pointer rests.
            const QPoint pointer = QCursor::pos();
            // A pointer inside the button's own rectangle counts as a mouse click and opens the
            // menu at the pointer; anywhere else, the menu opens at the button's bottom-left
            // corner.
            const bool byMouse = m_pHelpButton->rect().contains(m_pHelpButton->mapFromGlobal(pointer));
            TrackHelpMenu(byMouse ? pointer : m_pHelpButton->mapToGlobal(QPoint(0, m_pHelpButton->height())));
            break;
        }
        default: break;
    }
}

void CQuarlPropertySheet::TrackHelpMenu(const QPoint& screenPoint) {
    // A fresh menu is loaded for each popup and destroyed before the chosen command is dispatched.
    std::unique_ptr<QMenu> menu = platform::LoadPopupMenu(IDR_HELP_MENU, 0, this);
    const int command = platform::TrackPopupMenu(menu.get(), screenPoint);
    menu.reset();
    // 0 means the menu closed with no choice.
    if (command != 0) DispatchCommand(command, platform::BN_CLICKED);
}

bool CQuarlPropertySheet::PreTranslateMessage(QKeyEvent* event, QWidget* target) {
    // Escape is swallowed for every event type before anything else runs.
    if (event->key() == Qt::Key_Escape) return true;
    // A typed lowercase h while the Help button has focus pops the menu at sheet point (549, 434),
    // the button's bottom edge (411 + 23). The key still goes on to the base.
    if (event->type() == QEvent::KeyPress && target == m_pHelpButton && event->text() == QStringLiteral("h"))
        TrackHelpMenu(mapToGlobal(QPoint(549, 434)));
    return PropertySheet::PreTranslateMessage(event, target);
}

void CQuarlPropertySheet::ShowHelpFile(int showCommand) {
    std::u16string helpPath;
    const std::u16string exe = QCoreApplication::applicationFilePath().toStdU16String();
    // The help path is the executable's folder, with its trailing separator, plus the help file
    // name. With no separator the path stays empty and the message below is shown.
    const size_t slash = exe.rfind(platform::kPathSeparator);
    if (!exe.empty() && slash != std::u16string::npos)
        helpPath = exe.substr(0, slash + 1) + product::kHelpFileName;
    // The help file is not shipped: a missing one is reported here.
    if (helpPath.empty() || !platform::Services().OpenWithAssociatedProgram(helpPath, showCommand))
        platform::AfxMessageBox(product::kHelpFileMissingText, platform::MB_OK | platform::MB_TOPMOST);
}

void CQuarlPropertySheet::OpenProductWebPage() {
    platform::Services().OpenWithAssociatedProgram(product::kProductWebPage, platform::SW_SHOWNORMAL);
}

void CQuarlPropertySheet::ShowAboutBox() {
    CAboutSoftwareDlg about(this);
    about.DoModal();
}
