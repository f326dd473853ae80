// The product's fixed settings, kept in one place: its name and version, the
// addresses it shows and opens, the help file's name and the settings key.
#pragma once

namespace product {

inline constexpr char16_t kApplicationName[] = u"Ombrix for PDF Split and Merge";
inline constexpr char16_t kVersionLine[] = u"\tOmbrix for PDF Split and Merge\n\t\tVersion 10.05.01";

// The product's web page (Help menu and logo) and the maker's addresses (About
// box). Neutral addresses under the reserved example domains.
inline constexpr char16_t kProductWebPage[] = u"https://www.example.com/pdf-split-merge/";
inline constexpr char16_t kMakerWebSite[] = u"https://www.example.com/";
inline constexpr char16_t kSupportMail[] = u"support@example.com";
inline constexpr char16_t kSalesMail[] = u"sales@example.org";

// The help file, looked for beside the executable; it is not shipped.
inline constexpr char16_t kHelpFileName[] = u"Help- Ombrix for PDF Split and Merge.chm";
inline constexpr char16_t kHelpFileMissingText[] = u"Help file not found, please reinstall the software.";

// The name of the settings key; nothing is ever read from or written to it.
inline constexpr char16_t kSettingsKey[] = u"Local AppWizard-Generated Applications";

}  // namespace product
