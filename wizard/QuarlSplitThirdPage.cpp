// CQuarlSplitThirdPage: set-up, the mode buttons, the help buttons and the
// checks of Next.
#include "wizard/QuarlSplitThirdPage.h"

#include <limits>

#include "platform/core/Text.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UiServices.h"
#include "wizard/PageTextRules.h"
#include "wizard/QuarlPropertySheet.h"

namespace {

constexpr int kLogo = 1050;
constexpr int kInfoGroup = 1066;
constexpr int kOptionsGroup = 1067;
constexpr int kHelpBitmap = 157;
// The key colour that SetUpHelpButton passes with each state's bitmap to SetBitmaps, once for each
// of the button's two images.
const QColor kHelpTransparent(255, 235, 139);
// One colour for every background state of a help button, and for FgColorIn too, so hover, focus
// and rest all look the same.
const QColor kHelpBackground(218, 223, 234);

constexpr char16_t kPageCountTip[] =
    u"Select this option to divide the PDF file into a certain number of pages. For example, \nif you type 3, "
    u"then the original PDF file will get split into files having three consecutive pages each. ";
constexpr char16_t kRangeTip[] =
    u"Select this option to split the PDF file into different page range where hyphen denotes a page range, "
    u"semicolon separates files, and comma extracts specified pages. For example:\n"
    u"1-5; = Extracts 5 initial pages and creates a new PDF \n"
    u"2; = Extracts only page number 2 and creates a new PDF \n"
    u"2, 7; = Extracts page number 2 and 7 and creates a new PDF \n"
    u"8; 9; = Creates separate PDFs for page number 8 and page number 9 only";
// The text that a click on the range help button sets; it differs from kRangeTip only in the
// spacing of the last example.
constexpr char16_t kRangeTipAfterClick[] =
    u"Select this option to split the PDF file into different page range where hyphen denotes a page range, "
    u"semicolon separates files, and comma extracts specified pages. For example:\n"
    u"1-5; = Extracts 5 initial pages and creates a new PDF \n"
    u"2; = Extracts only page number 2 and creates a new PDF \n"
    u"2, 7; = Extracts page number 2 and 7 and creates a new PDF \n"
    u"8; 9;= Creates separate PDFs for page number 8 and page number 9 only";
constexpr char16_t kEvenTip[] = u"It will create a new PDF having only even number of pages from the original PDF.";
// The text that a click on the even help button sets; it differs from kEvenTip only by a trailing
// space.
constexpr char16_t kEvenTipAfterClick[] =
    u"It will create a new PDF having only even number of pages from the original PDF. ";
constexpr char16_t kOddTip[] = u"It will create a new PDF having only odd number of pages from the original PDF.";
constexpr char16_t kSizeTip[] = u"Splits the PDF file as per the given file size in Kilo Bytes.";

// The order matters to FocusInitialControl, which gives the keyboard to the first checked and
// enabled button in this list.
constexpr int kRadios[] = {CQuarlSplitThirdPage::IDC_BY_PAGE_COUNT, CQuarlSplitThirdPage::IDC_BY_RANGE,
                           CQuarlSplitThirdPage::IDC_BY_SIZE, CQuarlSplitThirdPage::IDC_EVEN_PAGES,
                           CQuarlSplitThirdPage::IDC_ODD_PAGES};
// Even and odd modes have no edit: SelectMode passes 0 for them, which matches none of these ids,
// so all three edits end up disabled.
constexpr int kEdits[] = {CQuarlSplitThirdPage::IDC_PAGE_COUNT_EDIT, CQuarlSplitThirdPage::IDC_RANGE_EDIT,
                          CQuarlSplitThirdPage::IDC_SIZE_EDIT};

// The limit in bytes of a size typed in KB; a size too large for bytes in a
// signed 64-bit number counts as the largest limit.
int64_t SizeLimitBytes(int64_t kilobytes) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    // The test avoids overflow in the multiplication: 100 KB gives 102400 bytes, 9007199254740991
    // KB gives 9223372036854774784 bytes, and anything above that gives the largest int64_t.
    return kilobytes > kMax / 1024 ? kMax : kilobytes * 1024;
}

}  // namespace

CQuarlSplitThirdPage::CQuarlSplitThirdPage() : CQuarlWizardPage(IDD, kLogo) {}

// The values are only held here; OnSetActive writes them to the static controls each time the page
// becomes active.
void CQuarlSplitThirdPage::SetFileInfo(std::u16string name, std::u16string folder, std::u16string size) {
    m_strSourceName = std::move(name);
    m_strSourceFolder = std::move(folder);
    m_strSourceSize = std::move(size);
}

bool CQuarlSplitThirdPage::OnInitDialog() {
    CQuarlWizardPage::OnInitDialog();
    // The page opens in page-count mode with 1 page per file; the range edit gets "1;" even though
    // it starts disabled.
    SelectMode(IDC_BY_PAGE_COUNT, IDC_PAGE_COUNT_EDIT);
    SetDlgItemInt(IDC_PAGE_COUNT_EDIT, 1);
    SetDlgItemText(IDC_RANGE_EDIT, u"1;");
    SetHeadingFont({kInfoGroup, kOptionsGroup});

    SetUpHelpButton(IDC_HELP_PAGE_COUNT, kPageCountTip);
    SetUpHelpButton(IDC_HELP_RANGE, kRangeTip);
    SetUpHelpButton(IDC_HELP_EVEN, kEvenTip);
    SetUpHelpButton(IDC_HELP_ODD, kOddTip);
    SetUpHelpButton(IDC_HELP_SIZE, kSizeTip);
    // The click handlers for range and even pass the after-click texts, while the other three set
    // the same text again.
    MapCommand(IDC_HELP_PAGE_COUNT, [this] { OnHelpButton(IDC_HELP_PAGE_COUNT, kPageCountTip); });
    MapCommand(IDC_HELP_RANGE, [this] { OnHelpButton(IDC_HELP_RANGE, kRangeTipAfterClick); });
    MapCommand(IDC_HELP_EVEN, [this] { OnHelpButton(IDC_HELP_EVEN, kEvenTipAfterClick); });
    MapCommand(IDC_HELP_ODD, [this] { OnHelpButton(IDC_HELP_ODD, kOddTip); });
    MapCommand(IDC_HELP_SIZE, [this] { OnHelpButton(IDC_HELP_SIZE, kSizeTip); });

    MapCommand(IDC_BY_PAGE_COUNT, [this] { OnSplitByPageCount(); });
    MapCommand(IDC_BY_RANGE, [this] { OnSplitByRange(); });
    MapCommand(IDC_BY_SIZE, [this] { OnSplitBySize(); });
    MapCommand(IDC_EVEN_PAGES, [this] { OnSplitEvenPages(); });
    MapCommand(IDC_ODD_PAGES, [this] { OnSplitOddPages(); });
    return true;
}

// A missing button is skipped, so a template without one of the help ids still initialises.
void CQuarlSplitThirdPage::SetUpHelpButton(int id, const char16_t* tooltip) {
    auto* button = Item<platform::PushButton>(id);
    if (!button) return;
    const QPixmap image = platform::LoadBitmap(kHelpBitmap);
    button->SetBitmaps(image, kHelpTransparent, image, kHelpTransparent);
    button->DrawBorder(false);
    button->SetColor(platform::PushButton::BkColorIn, kHelpBackground);
    button->SetColor(platform::PushButton::BkColorOut, kHelpBackground);
    button->SetColor(platform::PushButton::BkColorFocus, kHelpBackground);
    button->SetColor(platform::PushButton::FgColorIn, kHelpBackground);
    button->SetAlign(platform::PushButton::ImageRight);
    button->SetTooltipText(QString::fromStdU16String(tooltip));
    // The tooltip stays for 32767 ms unless the platform button limits it.
    button->SetTooltipDisplayTime(kHelpTooltipMilliseconds);
}

void CQuarlSplitThirdPage::OnHelpButton(int id, const char16_t* tooltip) {
    // A click shows nothing at once; it only sets the tooltip again.
    if (auto* button = Item<platform::PushButton>(id)) {
        button->SetTooltipText(QString::fromStdU16String(tooltip));
        button->SetTooltipDisplayTime(kHelpTooltipMilliseconds);
    }
}

bool CQuarlSplitThirdPage::OnSetActive() {
    // The flags are posted, not applied at once, so they take effect after events already queued
    // for the sheet.
    PostWizardButtons(platform::PSWIZB_BACK | platform::PSWIZB_NEXT);
    SetDlgItemText(IDC_SOURCE_NAME, m_strSourceName);
    SetDlgItemText(IDC_SOURCE_FOLDER, m_strSourceFolder);
    SetDlgItemText(IDC_SOURCE_SIZE, m_strSourceSize);
    // The base step runs last, once the source's name, folder and size are already on the page.
    return CQuarlWizardPage::OnSetActive();
}

void CQuarlSplitThirdPage::FocusInitialControl() {
    for (int radio : kRadios) {
        QWidget* button = GetDlgItem(radio);
        // Only a checked button that is enabled can take the focus; if none qualifies, the base
        // class picks the control.
        if (button && IsDlgButtonChecked(radio) && button->isEnabled()) {
            button->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    CQuarlWizardPage::FocusInitialControl();
}

void CQuarlSplitThirdPage::SelectMode(int radioId, int editId) {
    // Enables only the edit whose id equals editId and disables the rest, then checks only
    // radioId's button.
    for (int edit : kEdits) EnableDlgItem(edit, edit == editId);
    for (int radio : kRadios) CheckDlgButton(radio, radio == radioId);
}

void CQuarlSplitThirdPage::OnSplitByPageCount() { SelectMode(IDC_BY_PAGE_COUNT, IDC_PAGE_COUNT_EDIT); }
void CQuarlSplitThirdPage::OnSplitByRange() { SelectMode(IDC_BY_RANGE, IDC_RANGE_EDIT); }
void CQuarlSplitThirdPage::OnSplitBySize() { SelectMode(IDC_BY_SIZE, IDC_SIZE_EDIT); }
void CQuarlSplitThirdPage::OnSplitEvenPages() { SelectMode(IDC_EVEN_PAGES, 0); }
void CQuarlSplitThirdPage::OnSplitOddPages() { SelectMode(IDC_ODD_PAGES, 0); }

intptr_t CQuarlSplitThirdPage::Refuse(const std::u16string& message, int editId) {
    platform::AfxMessageBox(message, platform::MB_OK | platform::MB_TOPMOST);
    // Asks the sheet to select the page at index 1, and only when the page has a parent sheet.
    if (platform::PropertySheet* sheet = GetParentSheet()) sheet->SetActivePage(1);
    // The focus move is queued, so it lands after the activation that follows the message box.
    FocusRefusedItem(editId);
    return 0;
}

void CQuarlSplitThirdPage::Store(SplitMode mode, const std::u16string& pagesPerFile,
                                 const std::u16string& pageRange, int64_t sizeLimit) {
    // Without a sheet, nothing is stored and Next still returns 0.
    if (CQuarlPropertySheet* sheet = Sheet()) sheet->m_job.SetSplitOptions(mode, pagesPerFile, pageRange, sizeLimit);
}

// The first checked radio in this if-chain decides the mode; if none is checked, nothing is
// stored. Both a refusal and a success return 0, so a refusal differs only by the steps that
// Refuse takes.
intptr_t CQuarlSplitThirdPage::OnWizardNext() {
    if (IsDlgButtonChecked(IDC_BY_PAGE_COUNT)) {
        const std::u16string text = GetDlgItemText(IDC_PAGE_COUNT_EDIT);
        if (text.empty())
            return Refuse(u"Specify the number of pages to Split. See help for more details.", IDC_PAGE_COUNT_EDIT);
        // Checked before the format, so a value such as "0" gets the greater-than-zero message
        // rather than the format one.
        if (platform::ReadInt32(text) <= 0)
            return Refuse(u"Number of pages should be greater than zero.", IDC_PAGE_COUNT_EDIT);
        if (!IsValidPageCountText(text))
            return Refuse(u"Page number format is incorrect. See help for more details.", IDC_PAGE_COUNT_EDIT);
        // Each mode stores empty texts and a 0 limit for the parameters it does not use, so values
        // from an earlier mode are replaced.
        Store(SPLIT_BY_PAGE_COUNT, text, u"", 0);
    } else if (IsDlgButtonChecked(IDC_BY_RANGE)) {
        const std::u16string text = GetDlgItemText(IDC_RANGE_EDIT);
        if (text.empty()) return Refuse(u"Specify the page range to Split. See help for more details.", IDC_RANGE_EDIT);
        if (!IsValidPageRangeText(text))
            return Refuse(u"Page Range format is incorrect. See help for more details.", IDC_RANGE_EDIT);
        // The range text is stored as typed; only its format was checked here, not the pages it
        // names against the source.
        Store(SPLIT_BY_RANGE, u"", text, 0);
    } else if (IsDlgButtonChecked(IDC_EVEN_PAGES)) {
        Store(SPLIT_EVEN_PAGES, u"", u"", 0);
    } else if (IsDlgButtonChecked(IDC_ODD_PAGES)) {
        Store(SPLIT_ODD_PAGES, u"", u"", 0);
    } else if (IsDlgButtonChecked(IDC_BY_SIZE)) {
        const std::u16string text = GetDlgItemText(IDC_SIZE_EDIT);
        if (text.empty())
            return Refuse(u"Specify the file size to Spit the selected file. See help for more details.",
                          IDC_SIZE_EDIT);
        // The size is read as a 64-bit number so that large kilobyte counts reach SizeLimitBytes.
        const int64_t kilobytes = platform::ReadInt64(text);
        if (kilobytes <= 0) return Refuse(u"Please give numeric value greater than zero.", IDC_SIZE_EDIT);
        // Stored in bytes, not KB: 2 KB is stored as 2048.
        Store(SPLIT_BY_SIZE, u"", u"", SizeLimitBytes(kilobytes));
    }
    return 0;
}
