// Texts that the engine writes and the wizard acts on, kept in one place so
// that the two sides cannot drift apart.
#pragma once

// The folder, under the program's temporary folder, in which outputs are
// built before they are moved to their destination.
inline constexpr char16_t kWorkFolderName[] = u"BrevantTemp";

// Last-error texts that decide what a job does next. The wizard compares them
// without regard to case.
inline constexpr char16_t kUnsupportedEncryptionText[] =
    u"The PDF document is protected with an encryption not supported by the software.";
inline constexpr char16_t kWrongPasswordText[] = u"Wrong password";
inline constexpr char16_t kPasswordCancelledText[] = u"Password prompt cancelled";

// A page that the merge was asked for and the source does not hold ("%d": the
// page's number, as asked).
inline constexpr char16_t kPageNotInFileText[] = u"Page %d is not in the file.";
