// The committed fixtures match their manifest, so tests that iterate it
// stand on what it claims.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/support/TestSupport.h"

using testsupport::FixtureInfo;

TEST(FixtureManifestTest, EveryListedFileExistsAndEveryFixtureIsListed) {
    std::vector<FixtureInfo> rows = testsupport::LoadManifest();
    ASSERT_FALSE(rows.empty());
    std::set<std::string> listed;
    for (const FixtureInfo& f : rows) {
        EXPECT_TRUE(std::filesystem::is_regular_file(f.Path())) << f.file;
        // set::insert returns false as .second when the name is already present, which marks a
        // duplicate row.
        EXPECT_TRUE(listed.insert(f.file).second) << "listed twice: " << f.file;
    }
    // Every .pdf in the fixture folder must have a row; files of other extensions are ignored.
    for (const auto& entry : std::filesystem::directory_iterator(testsupport::FixtureUtf8(""))) {
        if (entry.path().extension() == ".pdf") {
            EXPECT_TRUE(listed.count(entry.path().filename().string())) << "not in the manifest: " << entry.path();
        }
    }
}

TEST(FixtureManifestTest, QpdfPageCountsMatchTheManifest) {
    for (const FixtureInfo& f : testsupport::LoadManifest()) {
        // A negative page count means the row claims no count, so the row is skipped.
        if (f.pages < 0) continue;
        EXPECT_EQ(testsupport::QpdfPageCount(f.Path(), f.userPassword), f.pages) << f.file;
        // A listed user password is really needed: without it qpdf cannot open the file.
        if (!f.userPassword.empty()) {
            // Opened without the password, qpdf must fail, which QpdfPageCount reports as -1.
            EXPECT_EQ(testsupport::QpdfPageCount(f.Path()), -1) << f.file;
        }
    }
}

TEST(FixtureManifestTest, TheSetCoversTheShapesTheEngineMeets) {
    std::set<std::string> seen;
    for (const FixtureInfo& f : testsupport::LoadManifest()) {
        seen.insert(f.tags.begin(), f.tags.end());
        if (f.Has("encrypted")) {
            // Every fixture tagged encrypted must list an owner password.
            EXPECT_FALSE(f.ownerPassword.empty()) << f.file;
        }
    }
    // Each tag named here must appear on at least one fixture.
    for (const char* tag : {"incremental", "linearized", "nested", "inherited", "longkids", "lf", "xrefstream",
                            "empty", "truncated", "notpdf", "rc4-r2", "rc4-r3", "aes128", "aes256", "annots",
                            "streamtail-cr", "streamtail-lf", "crlf"})
        EXPECT_TRUE(seen.count(tag)) << "no fixture tagged " << tag;
}
