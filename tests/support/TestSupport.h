// Helpers for the engine tests: fixture paths, scratch folders, a recording
// owner, and the checks a user would make (qpdf --check, rendering).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/PdfWriterOwner.h"

namespace testsupport {

// Path of a committed fixture, as UTF-16 and as UTF-8.
std::u16string Fixture(const std::string& name);
std::string FixtureUtf8(const std::string& name);

// One row of tests/fixtures/manifest.tsv: a committed fixture, how it was
// made and what it holds (see tests/fixtures/README.md for the tags).
struct FixtureInfo {
    std::string file;           // name inside tests/fixtures
    std::string producer;       // "-" when none (the empty file)
    int pages = -1;             // qpdf's page count; -1 when qpdf cannot read the file
    std::string userPassword;   // empty when the user password is empty or there is none
    std::string ownerPassword;  // empty when the file is not encrypted
    std::set<std::string> tags;

    bool Has(const std::string& tag) const { return tags.count(tag) != 0; }
    std::string Path() const { return FixtureUtf8(file); }
};

// Every row of the manifest, in file order. Throws when it cannot be read.
std::vector<FixtureInfo> LoadManifest();

// A fresh empty folder for one test, removed when the object goes.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::string& Path() const { return m_path; }
    std::u16string Path16() const;
    std::u16string File(const std::string& name) const;  // path of a file inside
private:
    std::string m_path;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// Records every call of the writer; answers the password prompt from a script.
class RecordingOwner : public PdfWriterOwner {
public:
    void AddOutputName(const std::u16string& n) override { outputNames.push_back(n); }
    void SetResultFolder(const std::u16string& f) override { resultFolder = f; }
    void SetCurrentSource(const std::u16string& p) override { currentSource = p; }
    std::u16string FormatFileProgress() override;
    void SetTotalPages(int t) override { totalPages = t; }
    void SetCurrentPage(int p) override { currentPage = p; }
    void SetCurrentFile(int f) override { currentFile = f; }
    void SetProgressStatus(const std::u16string& t) override { statusLines.push_back(t); }
    void SetProgressFile(const std::u16string& t) override { fileLines.push_back(t); }
    void SetProgressOverall(const std::u16string& t) override { overallLines.push_back(t); }
    bool AskPassword(const std::u16string& documentName, std::u16string& password) override;

    std::vector<std::u16string> outputNames;
    std::u16string resultFolder, currentSource;
    int totalPages = 0, currentPage = 0, currentFile = 0, totalFiles = 0;
    std::vector<std::u16string> statusLines, fileLines, overallLines;

    // Password answers, used in order; when they run out the prompt is cancelled.
    std::vector<std::u16string> passwordAnswers;
    std::vector<std::u16string> passwordPrompts;  // document names asked for
};

// Runs a shell command; returns its exit status and fills output (stdout and stderr).
int RunCommand(const std::string& command, std::string* output = nullptr);

// True when qpdf --check finds no error (warnings count as failures too);
// message receives qpdf's output.
bool QpdfCheck(const std::string& pdfPath, std::string* message = nullptr);

// As QpdfCheck, but warnings that contain one of the texts of alsoTolerated
// pass (warnings that a case brings with it by design); any other warning or
// error fails.
bool QpdfCheckOutput(const std::string& pdfPath, std::string* message = nullptr,
                     const std::vector<std::string>& alsoTolerated = {});

// True when readers take the file without a complaint: pdftotext writes
// nothing on stderr and qpdf --json gives no warning. message receives what
// they said. A line that holds one of the texts of alsoTolerated passes (a
// complaint that a case brings with it by design).
bool ReadersQuiet(const std::string& pdfPath, std::string* message = nullptr,
                  const std::vector<std::string>& alsoTolerated = {});

// What pdftotext and qpdf --json complain of in the file, line by line (a
// source's own complaints, which its outputs may repeat).
std::vector<std::string> ReaderComplaints(const std::string& pdfPath);

// Page count as qpdf --show-npages gives it (-1 on failure).
int QpdfPageCount(const std::string& pdfPath, const std::string& password = "");

// Renders one page (1-based) of each file with pdftoppm at low resolution and
// compares the images pixel by pixel. True when they are the same.
bool PagesRenderAlike(const std::string& pdfA, int pageA, const std::string& pdfB, int pageB,
                      const std::string& passwordA = "", const std::string& passwordB = "",
                      std::string* message = nullptr);

// Runs a python3 script on qpdf's JSON of a file: the parts that keys name
// ("acroform", "pages") and the objects. The script finds the JSON as `d`,
// the objects as `objs`, and `val(v)`, the value that a reference leads to
// (None where it leads nowhere), defined. True when qpdf and python3 both
// succeeded; output receives what the script printed (and any error).
bool QueryQpdfJson(const std::string& pdfPath, const std::vector<std::string>& keys, const std::string& script,
                   std::string* output, const std::string& password = "");

// An interactive form as qpdf reads it, page by page (1-based): each field
// that has a widget on the page as "full name|type|value" in qpdf's order,
// with "|actions /F /K" behind it when the widget or a field above it has
// actions (/AA) that lead to action dictionaries, and the numbers of the
// page's widget and content objects.
struct PageForms {
    bool read = false;  // qpdf and python3 gave an answer
    bool needAppearances = false;
    std::map<int, std::vector<std::string>> fields;
    std::map<int, std::set<int>> objects;
};
PageForms ReadPageForms(const std::string& pdfPath, const std::string& password = "");

// How each field of a form looks, as qpdf reads the file, page by page
// (1-based): "full name|value|default appearance|quadding" in qpdf's order,
// where the default appearance is the /DA that applies to the widget (its
// own, its fields', or the form's) with each font name replaced by the
// /BaseFont that each /DR a viewer may look it up in gives it ("?" for a
// /DR that lacks it), joined by "+": those of the widget and of its fields
// up their /Parent chain that carry one, then the form's. Empty when qpdf
// or python3 gave no answer.
std::map<int, std::vector<std::string>> ReadFieldLooks(const std::string& pdfPath);

// Where a file's links go, as qpdf reads the file: for each page (1-based)
// that has links to a place of the file (/Dest, or a /GoTo action's /D, an
// array or a name or string that the catalog's /Dests or /Names /Dests
// defines), in the order of its /Annots, the page (1-based) each goes to,
// or 0 where it goes nowhere (a name the file does not define, an array
// whose first item is no page of the file). And each name the catalog
// defines, as qpdf writes it ("/Four", "u:two"), with the page it goes to
// (0: none) and whether a link of the file names it. Empty when qpdf or
// python3 gave no answer.
struct LinkTargets {
    std::map<int, std::vector<int>> links;
    std::map<std::string, std::pair<int, bool>> names;
};
LinkTargets ReadLinkTargets(const std::string& pdfPath, const std::string& password = "");

// The numbers of the objects that a file's table lists in use (qpdf --show-xref).
std::set<int> ObjectsInUse(const std::string& pdfPath, const std::string& password = "");

}  // namespace testsupport
