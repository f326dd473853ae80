// The completion's file work on real folders: linked and refusing
// destinations, names that are taken there, links inside the work folder,
// work folders that lost an output or were replaced, endings that deliver
// nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/Files.h"
#include "platform/core/Text.h"
#include "tests/support/TestSupport.h"
#include "wizard/JobDelivery.h"

namespace fs = std::filesystem;

namespace {

// Tests build every path and name as UTF-8 text and convert it here at each call into the
// delivery's UTF-16 text.
std::u16string U(const std::string& s) { return platform::FromUtf8(s); }

// What the delivery says of each finished output: its name, and why it did
// not arrive.
std::vector<std::pair<std::string, std::string>> Arrivals(const JobDelivery& delivery) {
    // Pairs keep the order of the delivery's outputs, so comparing with an ArrivalList checks
    // order as well as content; an output that arrived has an empty reason.
    std::vector<std::pair<std::string, std::string>> arrivals;
    for (const OutputArrival& output : delivery.outputs)
        arrivals.emplace_back(platform::ToUtf8(output.name), platform::ToUtf8(output.strNotDelivered));
    return arrivals;
}
using ArrivalList = std::vector<std::pair<std::string, std::string>>;

// A private work folder holding finished outputs, as a worker leaves it, and
// the list of names that the engine reported for them.
struct Delivery {
    // Members are set up in declaration order, so scratch exists and work already holds its path
    // when this body runs.
    Delivery() {
        fs::create_directories(work);
        // Owner-only permissions make this a private folder; the "folder opened to others" case
        // below expects widening them to make the delivery report the folder as lost.
        fs::permissions(work, fs::perms::owner_all);
        // Each output holds "new " plus its name, e.g. "new a 2.pdf", so a test can tell a
        // delivered output from a file the user or a test put there.
        for (const std::string name : {"a 1.pdf", "a 2.pdf"}) testsupport::WriteFileBytes(work + "/" + name, "new " + name);
        names = {u"a 1.pdf", u"a 2.pdf"};
        record.path = U(work + "/");
        // The folder is held here, before any case damages it; the removed, replaced and opened
        // cases below expect the delivery to report it lost after this point.
        EXPECT_TRUE(record.folder.Hold(record.path));
        // finishedOutputs is what the worker finished, while names is the engine's report, which
        // tests extend with unfinished names and which the delivery rewrites to what arrived.
        record.finishedOutputs = names;
    }
    // moveFiles false is the ending that must deliver nothing; names goes by pointer because the
    // delivery rewrites it.
    JobDelivery To(const std::string& destFolder, bool moveFiles = true) {
        return DeliverJobOutputs(record, U(destFolder), &names, moveFiles);
    }

    // Declared first, so it is made before work and record and removed after them when a Delivery
    // ends.
    testsupport::ScratchFolder scratch;
    std::string work = scratch.Path() + "/work";
    std::vector<std::u16string> names;
    JobWorkRecord record;
};

TEST(JobDelivery, LinkedDestinationFolderReceivesTheOutputs) {
    Delivery d;
    fs::create_directories(d.scratch.Path() + "/real/Documents");
    // Documents is a link to the real folder, and the destination below is given through the link.
    fs::create_directory_symlink(d.scratch.Path() + "/real/Documents", d.scratch.Path() + "/Documents");
    const JobDelivery result = d.To(d.scratch.Path() + "/Documents/");
    EXPECT_EQ(result.strMoveFailure, u"");
    EXPECT_EQ(d.names, (std::vector<std::u16string>{u"a 1.pdf", u"a 2.pdf"}));
    // Reading through the real path shows that the output went into the link's target.
    EXPECT_EQ(testsupport::ReadFileBytes(d.scratch.Path() + "/real/Documents/a 2.pdf"), "new a 2.pdf");
    // The link must still be a link afterwards, not replaced by a folder of its own.
    EXPECT_TRUE(fs::is_symlink(d.scratch.Path() + "/Documents"));
    EXPECT_FALSE(fs::exists(d.work));
}

TEST(JobDelivery, LinksInsideTheWorkFolderAreNeverFollowed) {
    Delivery d;
    fs::create_directories(d.scratch.Path() + "/elsewhere");
    testsupport::WriteFileBytes(d.scratch.Path() + "/elsewhere/precious.pdf", "precious");
    // A file link and a folder link, both pointing outside the work folder, sit beside the real
    // outputs.
    fs::create_symlink(d.scratch.Path() + "/elsewhere/precious.pdf", d.work + "/a 3.pdf");
    fs::create_directory_symlink(d.scratch.Path() + "/elsewhere", d.work + "/folder");
    d.names.push_back(u"a 3.pdf");  // reported by the engine, never finished
    const std::string dest = d.scratch.Path() + "/dest";
    EXPECT_EQ(d.To(dest + "/").strMoveFailure, u"");
    EXPECT_EQ(d.names, (std::vector<std::u16string>{u"a 1.pdf", u"a 2.pdf"}));
    // symlink_status sees a link itself, even a dangling one, so this shows no link was carried to
    // the destination.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dest + "/a 3.pdf")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dest + "/folder")));
    EXPECT_EQ(testsupport::ReadFileBytes(d.scratch.Path() + "/elsewhere/precious.pdf"), "precious");
    // The work folder is removed with its links, and the file they pointed to survives, as checked
    // above.
    EXPECT_FALSE(fs::exists(fs::symlink_status(d.work)));
}

TEST(JobDelivery, WorkFolderThatIsALinkDeliversNothingAndStays) {
    testsupport::ScratchFolder scratch;
    fs::create_directories(scratch.Path() + "/real");
    // Owner-only like a good work folder, so being a link is the only thing that differs.
    fs::permissions(scratch.Path() + "/real", fs::perms::owner_all);
    testsupport::WriteFileBytes(scratch.Path() + "/real/a 1.pdf", "not ours");
    fs::create_directory_symlink(scratch.Path() + "/real", scratch.Path() + "/work");
    JobWorkRecord record;
    record.path = U(scratch.Path() + "/work/");
    EXPECT_FALSE(record.folder.Hold(record.path));  // a link is never held
    record.finishedOutputs = {u"a 1.pdf"};
    std::vector<std::u16string> names{u"a 1.pdf"};
    EXPECT_EQ(DeliverJobOutputs(record, U(scratch.Path() + "/dest/"), &names, true).strMoveFailure,
              u"The program's work folder was removed or replaced.");
    // The delivery empties names: nothing arrived, so nothing may be listed.
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(testsupport::ReadFileBytes(scratch.Path() + "/real/a 1.pdf"), "not ours");
    // The linked folder and the file behind it stay as they were.
    EXPECT_TRUE(fs::is_symlink(scratch.Path() + "/work"));
    EXPECT_FALSE(fs::exists(scratch.Path() + "/dest/a 1.pdf"));
}

// A finished output that is no longer in the work folder, or a work folder
// that is not the one made for the run: nothing at all is moved, the status
// names the first output missing, and a folder that took the work folder's
// place is left as it is.
TEST(JobDelivery, MissingOutputOrReplacedFolderMovesNothing) {
    struct MissingCase {
        const char* name;
        std::function<void(Delivery&)> damage;
        const char16_t* failure;
    };
    // Every lost-folder case passes this same pointer, so c.failure == kLost at the check below
    // picks those cases without comparing text.
    const char16_t* kLost = u"The program's work folder was removed or replaced.";
    for (const MissingCase& c : {
             // Only the second output is missing, yet nothing moves, not even "a 1.pdf", which is
             // still in place.
             MissingCase{"second output deleted", [](Delivery& d) { fs::remove(d.work + "/a 2.pdf"); },
                         u"\"a 2.pdf\" is no longer in the work folder: nothing was moved."},
             MissingCase{"first output now a link",
                         [](Delivery& d) {
                             fs::remove(d.work + "/a 1.pdf");
                             testsupport::WriteFileBytes(d.scratch.Path() + "/planted.pdf", "planted");
                             // The first output becomes a link to a file outside the work folder,
                             // which the delivery must not count as a finished output.
                             fs::create_symlink(d.scratch.Path() + "/planted.pdf", d.work + "/a 1.pdf");
                         },
                         u"\"a 1.pdf\" is no longer in the work folder: nothing was moved."},
             MissingCase{"folder removed", [](Delivery& d) { fs::remove_all(d.work); }, kLost},
             MissingCase{"folder replaced by one with the same files",
                         [](Delivery& d) {
                             // The run's folder is moved away and a fresh private folder with the
                             // same names takes its path; the case expects it to be reported lost
                             // all the same.
                             fs::rename(d.work, d.scratch.Path() + "/moved away");
                             fs::create_directories(d.work);
                             fs::permissions(d.work, fs::perms::owner_all);
                             for (const std::string name : {"a 1.pdf", "a 2.pdf"})
                                 testsupport::WriteFileBytes(d.work + "/" + name, "planted");
                         },
                         kLost},
             MissingCase{"folder opened to others",
                         [](Delivery& d) { fs::permissions(d.work, fs::perms::all); }, kLost},
         }) {
        Delivery d;
        c.damage(d);
        // Taken after the damage: false for "folder removed", true for the replaced and opened
        // cases, and compared again further down.
        const bool workThere = fs::exists(d.work);
        const std::string dest = d.scratch.Path() + "/dest";
        // Created up front so fs::is_empty can be checked even when nothing arrives.
        fs::create_directories(dest);
        const JobDelivery result = d.To(dest + "/");
        // Compared as UTF-8 so a mismatch prints readable text.
        EXPECT_EQ(platform::ToUtf8(result.strMoveFailure), platform::ToUtf8(c.failure)) << c.name;
        // Every finished output stayed out, for that one reason.
        EXPECT_EQ(Arrivals(result), (ArrivalList{{"a 1.pdf", platform::ToUtf8(c.failure)},
                                                 {"a 2.pdf", platform::ToUtf8(c.failure)}}))
            << c.name;
        EXPECT_TRUE(d.names.empty()) << c.name;
        EXPECT_TRUE(fs::is_empty(dest)) << c.name;
        if (c.failure == kLost) {
            EXPECT_EQ(fs::exists(d.work), workThere) << c.name;  // not its folder: left alone
        } else {
            // A missing output does not make the folder foreign, so the run's own folder is still
            // removed.
            EXPECT_FALSE(fs::exists(fs::symlink_status(d.work))) << c.name;
        }
        // Only the case that plants a link makes this file; its bytes must survive the delivery.
        if (fs::exists(d.scratch.Path() + "/planted.pdf")) {
            EXPECT_EQ(testsupport::ReadFileBytes(d.scratch.Path() + "/planted.pdf"), "planted");
        }
    }
}

TEST(JobDelivery, EndingThatMustDeliverNothing) {
    Delivery d;
    const std::string dest = d.scratch.Path() + "/dest";
    fs::create_directories(dest);
    // moveFiles false asks for no delivery at all.
    const JobDelivery result = d.To(dest + "/", false);
    EXPECT_EQ(result.strMoveFailure, u"");
    // No outputs are listed, unlike a refused delivery, which lists each output with its reason.
    EXPECT_TRUE(result.outputs.empty());
    EXPECT_TRUE(d.names.empty());
    EXPECT_TRUE(fs::is_empty(dest));
    // Even when nothing is delivered, the work folder is removed.
    EXPECT_FALSE(fs::exists(d.work));
}

TEST(JobDelivery, NamesWithoutAFileInTheWorkFolderAreNotListed) {
    // The engine reported a name whose unfinished work file the worker took
    // away; a good file of that name waits in the destination.
    Delivery d;
    // A reported name that has no file in the work folder.
    d.names.push_back(u"a 3.pdf");
    const std::string dest = d.scratch.Path() + "/dest";
    fs::create_directories(dest);
    // A good file of that name already waits in the destination.
    testsupport::WriteFileBytes(dest + "/a 3.pdf", "good");
    EXPECT_EQ(d.To(dest).strMoveFailure, u"");  // also without a final separator
    // The name without a work file is dropped from names rather than reported as a failure.
    EXPECT_EQ(d.names, (std::vector<std::u16string>{u"a 1.pdf", u"a 2.pdf"}));
    EXPECT_EQ(testsupport::ReadFileBytes(dest + "/a 3.pdf"), "good");
    EXPECT_EQ(testsupport::ReadFileBytes(dest + "/a 1.pdf"), "new a 1.pdf");
}

// A destination that refuses one move or all of them.
struct RefusalCase {
    const char* name;
    // Makes the destination inside the scratch folder; returns its path, or
    // an empty text when the case cannot be built here.
    std::function<std::string(const std::string& scratch)> make;
    // The names expected to be left in names, in order; the finished outputs are "a 1.pdf" then "a
    // 2.pdf".
    std::vector<std::u16string> arrived;
    // The status text, with the system's error message after the colon.
    const char16_t* failure;
    std::function<void(const std::string& dest)> undo = nullptr;  // before the folders go
};

// Lets googletest show a case by its name rather than its bytes in failure output.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class JobDeliveryRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(JobDeliveryRefusal, ReportsTheFileAndTheReasonAndListsWhatArrived) {
    const RefusalCase& c = GetParam();
    Delivery d;
    const std::string dest = c.make(d.scratch.Path());
    // make returns an empty path when the case cannot be built on this machine.
    if (dest.empty()) GTEST_SKIP() << "cannot be built here";
    // dest is used as make returned it, with a final separator, because the check below appends a
    // bare name to it.
    const JobDelivery result = d.To(dest);
    EXPECT_EQ(platform::ToUtf8(result.strMoveFailure), platform::ToUtf8(c.failure));
    EXPECT_EQ(d.names, c.arrived);
    for (const auto& name : c.arrived)
        EXPECT_EQ(testsupport::ReadFileBytes(dest + platform::ToUtf8(name)), "new " + platform::ToUtf8(name));
    EXPECT_FALSE(fs::exists(d.work));
    // Clears the immutable flag, without which the scratch folder could not be removed.
    if (c.undo) c.undo(dest);
    // Folders under /dev/shm lie outside the scratch folder, so this test removes them itself.
    if (dest.rfind("/dev/shm/", 0) == 0) fs::remove_all(dest);
}

// Another file system than the work folder's, where a move is a copy.
std::string OtherFileSystemFolder(const std::string& scratch) {
    // An equal st_dev means /dev/shm is on the scratch folder's file system, which would make the
    // move an ordinary rename; that case, like an unwritable /dev/shm, returns empty.
    struct stat here, there;
    if (::stat(scratch.c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        return {};
    // mkdtemp replaces the six trailing X's in place and makes the folder, so the template must be
    // a writable array, not a literal.
    char name[] = "/dev/shm/ombrix-delivery-XXXXXX";
    if (::mkdtemp(name) == nullptr) return {};
    return name;
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, JobDeliveryRefusal,
    testing::Values(
        RefusalCase{"ParentIsAFile",
                    [](const std::string& s) {
                        testsupport::WriteFileBytes(s + "/notes.txt", "x");
                        // The destination's parent is a regular file, so the system refuses with
                        // "Not a directory".
                        return s + "/notes.txt/out/";
                    },
                    {},
                    u"Cannot move \"a 1.pdf\" to the destination folder: Not a directory"},
        RefusalCase{"FolderOfTheSameName",
                    [](const std::string& s) {
                        // A folder named like the first output, with a child so it is not empty;
                        // the first output is refused while the second still arrives.
                        fs::create_directories(s + "/dest/a 1.pdf/inside");
                        return s + "/dest/";
                    },
                    {u"a 2.pdf"},
                    u"Cannot move \"a 1.pdf\" to the destination folder: File exists"},
        RefusalCase{"NameTooLong", [](const std::string& s) { return s + "/" + std::string(300, 'n') + "/"; },
                    {},
                    u"Cannot move \"a 1.pdf\" to the destination folder: File name too long"},
        RefusalCase{"PathTooLong",
                    [](const std::string& s) {
                        // With 200-character parts, a scratch path of 50 characters gets 21 parts,
                        // 4271 characters in all, beyond the 4096-character path limit of Linux.
                        std::string path = s;
                        while (path.size() < 4200) path += "/" + std::string(200, 'd');
                        return path + "/";
                    },
                    {},
                    u"Cannot move \"a 1.pdf\" to the destination folder: File name too long"},
        RefusalCase{"OtherFileSystemWithAFolderOfTheSameName",
                    [](const std::string& s) {
                        // Empty when no second file system can be used, which the test turns into
                        // a skip.
                        const std::string other = OtherFileSystemFolder(s);
                        if (other.empty()) return std::string();
                        fs::create_directories(other + "/a 1.pdf");
                        return other + "/";
                    },
                    {u"a 2.pdf"},
                    u"Cannot move \"a 1.pdf\" to the destination folder: File exists"},
        RefusalCase{"ReadOnlyFolder",
                    [](const std::string& s) {
                        // Permission bits do not hold back the superuser.
                        if (::geteuid() == 0) return std::string();
                        fs::create_directories(s + "/locked");
                        // Read and execute only: the folder can be listed and entered, but nothing
                        // can be created in it.
                        fs::permissions(s + "/locked", fs::perms::owner_read | fs::perms::owner_exec);
                        return s + "/locked/";
                    },
                    {},
                    u"Cannot move \"a 1.pdf\" to the destination folder: Permission denied"},
        RefusalCase{"ImmutableFolder",
                    [](const std::string& s) {
                        // What holds back the superuser, where the file system lets it be set.
                        fs::create_directories(s + "/locked");
                        // chattr fails where the file system lacks the flag or the user may not
                        // set it; the case is then skipped.
                        if (testsupport::RunCommand("chattr +i '" + s + "/locked'") != 0) return std::string();
                        return s + "/locked/";
                    },
                    {},
                    u"Cannot move \"a 1.pdf\" to the destination folder: Operation not permitted",
                    [](const std::string& dest) { testsupport::RunCommand("chattr -i '" + dest + "'"); }}),
    [](const testing::TestParamInfo<RefusalCase>& param) { return std::string(param.param.name); });

// Whatever stands under an output's name in the destination (a file of the
// user's, a read-only one, a link, a link to nowhere, on this file system or
// another) stays exactly as it was; the status names the output, and the
// others arrive.
struct TakenCase {
    const char* name;
    bool otherFileSystem;
    // Puts something under "a 2.pdf" in the destination; elsewhere is a file outside it that a
    // link may point to.
    std::function<void(const std::string& dest, const std::string& elsewhere)> take;  // takes "a 2.pdf"
};

void PrintTo(const TakenCase& c, std::ostream* os) { *os << c.name; }

class JobDeliveryTakenName : public testing::TestWithParam<TakenCase> {};

TEST_P(JobDeliveryTakenName, NeverReplacesWhatIsThere) {
    const TakenCase& c = GetParam();
    Delivery d;
    std::string dest = d.scratch.Path() + "/dest";
    if (c.otherFileSystem) {
        // The destination is a fresh folder on the second file system, where a move becomes a
        // copy.
        dest = OtherFileSystemFolder(d.scratch.Path());
        if (dest.empty()) GTEST_SKIP() << "no second file system";
    }
    fs::create_directories(dest);
    const std::string elsewhere = d.scratch.Path() + "/elsewhere.pdf";
    testsupport::WriteFileBytes(elsewhere, "the user's file");
    c.take(dest, elsewhere);
    // Taken before delivery with symlink_status, so a link is compared as a link and not as its
    // target.
    const fs::file_status before = fs::symlink_status(dest + "/a 2.pdf");
    // Only a link has a target to compare afterwards, and only a regular file has bytes to
    // compare.
    const std::string linkTarget = fs::is_symlink(before) ? fs::read_symlink(dest + "/a 2.pdf").string() : "";
    const std::string bytes = fs::is_regular_file(before) ? testsupport::ReadFileBytes(dest + "/a 2.pdf") : "";

    const JobDelivery result = d.To(dest + "/");
    EXPECT_EQ(platform::ToUtf8(result.strMoveFailure), "Cannot move \"a 2.pdf\" to the destination folder: File exists");
    EXPECT_EQ(d.names, (std::vector<std::u16string>{u"a 1.pdf"}));
    // The arrived output has an empty reason; the refused one has only the system's message,
    // without the status's prefix.
    EXPECT_EQ(Arrivals(result), (ArrivalList{{"a 1.pdf", ""}, {"a 2.pdf", "File exists"}}));
    EXPECT_EQ(testsupport::ReadFileBytes(dest + "/a 1.pdf"), "new a 1.pdf");
    const fs::file_status after = fs::symlink_status(dest + "/a 2.pdf");
    EXPECT_EQ(after.type(), before.type());
    // Permissions are compared too, so a read-only file is left read-only.
    EXPECT_EQ(after.permissions(), before.permissions());
    if (fs::is_symlink(after)) {
        EXPECT_EQ(fs::read_symlink(dest + "/a 2.pdf").string(), linkTarget);
    }
    if (fs::is_regular_file(after)) {
        EXPECT_EQ(testsupport::ReadFileBytes(dest + "/a 2.pdf"), bytes);
    }
    EXPECT_EQ(testsupport::ReadFileBytes(elsewhere), "the user's file");
    std::vector<std::string> left;
    // Exactly two entries must remain: the delivered "a 1.pdf" and what stood under "a 2.pdf".
    for (const auto& entry : fs::directory_iterator(dest)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left.size(), 2u);  // no temporary file stays behind
    EXPECT_FALSE(fs::exists(d.work));
    // A folder on the second file system lies outside the scratch folder and is removed here.
    if (c.otherFileSystem) fs::remove_all(dest);
}

INSTANTIATE_TEST_SUITE_P(
    Names, JobDeliveryTakenName,
    testing::Values(
        TakenCase{"UsersFile", false,
                  [](const std::string& dest, const std::string&) {
                      testsupport::WriteFileBytes(dest + "/a 2.pdf", "an earlier split's part");
                  }},
        TakenCase{"ReadOnlyFile", false,
                  [](const std::string& dest, const std::string&) {
                      testsupport::WriteFileBytes(dest + "/a 2.pdf", "read only");
                      // Owner read only: a plain write or replace by this user would fail.
                      fs::permissions(dest + "/a 2.pdf", fs::perms::owner_read);
                  }},
        TakenCase{"LinkToAFile", false,
                  [](const std::string& dest, const std::string& elsewhere) {
                      fs::create_symlink(elsewhere, dest + "/a 2.pdf");
                  }},
        TakenCase{"LinkToNowhere", false,
                  [](const std::string& dest, const std::string&) {
                      // A dangling link: fs::exists would not see it, which is why the checks
                      // above use symlink_status.
                      fs::create_symlink(dest + "/missing.pdf", dest + "/a 2.pdf");
                  }},
        TakenCase{"UsersFileOnAnotherFileSystem", true,
                  [](const std::string& dest, const std::string&) {
                      testsupport::WriteFileBytes(dest + "/a 2.pdf", "an earlier split's part");
                  }},
        TakenCase{"LinkOnAnotherFileSystem", true,
                  [](const std::string& dest, const std::string& elsewhere) {
                      // A link on the second file system, pointing back to the user's file in the
                      // scratch folder.
                      fs::create_symlink(elsewhere, dest + "/a 2.pdf");
                  }}),
    [](const testing::TestParamInfo<TakenCase>& param) { return std::string(param.param.name); });

}  // namespace
