// Helpers for the engine tests.
#include "tests/support/TestSupport.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sys/wait.h>

#include "platform/core/Text.h"

namespace fs = std::filesystem;

namespace testsupport {

std::string FixtureUtf8(const std::string& name) { return std::string(OMBRIX_FIXTURES_DIR) + "/" + name; }

std::u16string Fixture(const std::string& name) { return platform::FromUtf8(FixtureUtf8(name)); }

// Each line that is not empty and does not start with "#" must split into six tab-separated
// fields: file, producer, pages, user and owner passwords, and comma-separated tags. "-" stands
// for empty. Any other field count throws.
std::vector<FixtureInfo> LoadManifest() {
    std::ifstream in(FixtureUtf8("manifest.tsv"));
    if (!in) throw std::runtime_error("cannot read the fixture manifest");
    auto field = [](const std::string& s) { return s == "-" ? std::string() : s; };
    std::vector<FixtureInfo> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cols;
        std::stringstream ss(line);
        std::string col;
        while (std::getline(ss, col, '\t')) cols.push_back(col);
        if (cols.size() != 6) throw std::runtime_error("bad fixture manifest line: " + line);
        FixtureInfo info;
        info.file = cols[0];
        info.producer = cols[1];
        // std::stoi throws on a page field that is neither "-" nor a number.
        info.pages = cols[2] == "-" ? -1 : std::stoi(cols[2]);
        info.userPassword = field(cols[3]);
        info.ownerPassword = field(cols[4]);
        std::stringstream ts(cols[5]);
        std::string tag;
        // "a,,-,b" gives {a, b}; the set also merges repeated tags.
        while (std::getline(ts, tag, ','))
            if (!tag.empty() && tag != "-") info.tags.insert(tag);
        rows.push_back(std::move(info));
    }
    return rows;
}

ScratchFolder::ScratchFolder() {
    std::string templ = (fs::temp_directory_path() / "ombrix-test-XXXXXX").string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable, NUL-terminated copy;
    // it creates the folder under a name that no other folder has.
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    m_path = buf.data();
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    // The error_code form keeps the destructor from throwing when removal fails.
    fs::remove_all(m_path, ec);
}

std::u16string ScratchFolder::Path16() const { return platform::FromUtf8(m_path); }

std::u16string ScratchFolder::File(const std::string& name) const { return platform::FromUtf8(m_path + "/" + name); }

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    // A missing file leaves the stream empty, so the result is an empty string; binary mode keeps
    // CR and LF bytes as they are.
    ss << in.rdbuf();
    return ss.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Truncates any earlier file; a failed write is not reported.
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::u16string RecordingOwner::FormatFileProgress() {
    return platform::FormatText(u"%d of %d files", {currentFile, totalFiles});
}

bool RecordingOwner::AskPassword(const std::u16string& documentName, std::u16string& password) {
    // Every prompt is recorded, including those that get no answer, so tests can count them.
    passwordPrompts.push_back(documentName);
    if (passwordAnswers.empty()) return false;
    password = passwordAnswers.front();
    passwordAnswers.erase(passwordAnswers.begin());
    return true;
}

// The command's stderr is merged into the captured text. Returns the exit code, or -1 when popen
// fails or the process does not exit normally.
int RunCommand(const std::string& command, std::string* output) {
    std::string full = command + " 2>&1";
    FILE* pipe = popen(full.c_str(), "r");
    if (!pipe) return -1;
    std::array<char, 4096> buf;
    std::string out;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
    int status = pclose(pipe);
    if (output) *output = out;
    // A process ended by a signal has no exit code and also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {
// Wraps the text in single quotes for the shell; each embedded quote becomes '\'' (close, escaped
// quote, reopen), so it's gives 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}
}  // namespace

bool QpdfCheck(const std::string& pdfPath, std::string* message) {
    std::string out;
    int rc = RunCommand("qpdf --check " + Quote(pdfPath), &out);
    if (message) *message = out;
    // Exit code 0: no errors or warnings; 3: warnings only; 2: errors.
    return rc == 0 && out.find("No syntax or stream encoding errors found") != std::string::npos;
}

// Exit code 0 still needs the success line. Exit code 3 passes only when no line contains "ERROR"
// and every line that starts with "WARNING:" contains one of alsoTolerated; other lines are
// ignored. With an empty list, any warning fails.
bool QpdfCheckOutput(const std::string& pdfPath, std::string* message, const std::vector<std::string>& alsoTolerated) {
    std::string out;
    int rc = RunCommand("qpdf --check " + Quote(pdfPath), &out);
    if (message) *message = out;
    if (rc == 0) return out.find("No syntax or stream encoding errors found") != std::string::npos;
    if (rc != 3) return false;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // rfind from position 0 checks for a prefix only.
        bool warning = line.rfind("WARNING:", 0) == 0;
        if (line.find("ERROR") != std::string::npos) return false;
        if (!warning) continue;
        bool tolerated = false;
        for (const std::string& text : alsoTolerated) tolerated = tolerated || line.find(text) != std::string::npos;
        if (!tolerated) return false;
    }
    return true;
}

namespace {

// The complaint lines of both readers; false when one of them failed.
bool ReadComplaints(const std::string& pdfPath, std::vector<std::string>& complaints, std::string* message) {
    // Only what they write on stderr is gathered.
    std::string text, json;
    // Inside the braces, 2>&1 first points stderr at the pipe, then >/dev/null discards stdout, so
    // only complaints are captured.
    const int textStatus = RunCommand("{ pdftotext " + Quote(pdfPath) + " - 2>&1 >/dev/null; }", &text);
    const int jsonStatus = RunCommand("{ qpdf --json " + Quote(pdfPath) + " 2>&1 >/dev/null; }", &json);
    if (message)
        *message = "pdftotext (" + std::to_string(textStatus) + "): " + text + "\nqpdf --json (" +
                   std::to_string(jsonStatus) + "): " + json;
    // Both tools' lines are joined, and empty lines and qpdf's closing summary are dropped.
    std::istringstream lines(text + "\n" + json);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty() && line != "qpdf: operation succeeded with warnings") complaints.push_back(line);
    // pdftotext must exit with 0; qpdf may also end with 3, which is accepted as warnings.
    return textStatus == 0 && (jsonStatus == 0 || jsonStatus == 3);
}

}  // namespace

// True when both readers ran and every complaint line contains one of alsoTolerated; no complaints
// at all also gives true.
bool ReadersQuiet(const std::string& pdfPath, std::string* message, const std::vector<std::string>& alsoTolerated) {
    std::vector<std::string> complaints;
    if (!ReadComplaints(pdfPath, complaints, message)) return false;
    for (const std::string& line : complaints) {
        bool tolerated = false;
        for (const std::string& known : alsoTolerated) tolerated = tolerated || line.find(known) != std::string::npos;
        if (!tolerated) return false;
    }
    return true;
}

std::vector<std::string> ReaderComplaints(const std::string& pdfPath) {
    std::vector<std::string> complaints;
    // The status is ignored, so the lines gathered are returned even when a reader failed.
    ReadComplaints(pdfPath, complaints, nullptr);
    return complaints;
}

int QpdfPageCount(const std::string& pdfPath, const std::string& password) {
    std::string out;
    std::string pw = password.empty() ? "" : " --password=" + Quote(password);
    // --no-warn keeps warnings (a wrong /Size, say) from coming before the count.
    int rc = RunCommand("qpdf --no-warn" + pw + " --show-npages " + Quote(pdfPath), &out);
    if (rc != 0 && rc != 3) return -1;
    // atoi takes the leading number of the output; output that does not start with a number gives
    // 0, not -1.
    return std::atoi(out.c_str());
}

namespace {

bool RenderPage(const std::string& pdf, int page, const std::string& password, const std::string& outBase,
                std::string* message) {
    std::string pw = password.empty() ? "" : " -upw " + Quote(password);
    std::string out;
    // One page at 30 dpi in grey; -singlefile writes outBase.pgm without a page-number suffix,
    // which is the name PagesRenderAlike reads.
    int rc = RunCommand("pdftoppm -r 30 -gray -singlefile" + pw + " -f " + std::to_string(page) + " -l " +
                            std::to_string(page) + " " + Quote(pdf) + " " + Quote(outBase),
                        &out);
    // The message is appended, so the second render's failure follows any earlier text.
    if (rc != 0 && message) *message += "pdftoppm failed on " + pdf + ": " + out;
    return rc == 0;
}

}  // namespace

bool PagesRenderAlike(const std::string& pdfA, int pageA, const std::string& pdfB, int pageB,
                      const std::string& passwordA, const std::string& passwordB, std::string* message) {
    ScratchFolder tmp;
    std::string a = tmp.Path() + "/a", b = tmp.Path() + "/b";
    std::string msg;
    // The second page is rendered only when the first one succeeded.
    bool ok = RenderPage(pdfA, pageA, passwordA, a, &msg) && RenderPage(pdfB, pageB, passwordB, b, &msg);
    if (ok) {
        std::string ia = ReadFileBytes(a + ".pgm"), ib = ReadFileBytes(b + ".pgm");
        // The images are compared byte for byte, and two empty images do not count as alike.
        ok = !ia.empty() && ia == ib;
        if (!ok) msg += "page images differ: " + pdfA + " p" + std::to_string(pageA) + " vs " + pdfB + " p" +
                        std::to_string(pageB);
    }
    if (message) *message = msg;
    return ok;
}

// Pipes qpdf's JSON, limited to the given keys plus "qpdf", into python3 running the preamble and
// the script. The preamble's val follows a reference string to its object's value. The pipeline's
// status is that of python3, so only the script's failure shows here.
bool QueryQpdfJson(const std::string& pdfPath, const std::vector<std::string>& keys, const std::string& script,
                   std::string* output, const std::string& password) {
    static const char kPreamble[] = R"PY(
import json, sys
d = json.load(sys.stdin)
objs = d['qpdf'][1]
def val(v):
    while isinstance(v, str) and ('obj:' + v) in objs:
        v = objs['obj:' + v].get('value')
    return v
)PY";
    std::string command = "qpdf --no-warn";
    if (!password.empty()) command += " --password=" + Quote(password);
    command += " --json";
    for (const std::string& key : keys) command += " --json-key=" + key;
    // The "qpdf" key is always requested because the preamble reads d['qpdf'][1].
    command += " --json-key=qpdf " + Quote(pdfPath) + " | python3 -c " + Quote(kPreamble + script);
    return RunCommand(command, output) == 0;
}

// The script prints "needappearances" with a Python boolean, "field" lines of page and
// name|type|value with any action kinds, and "object" lines of page and object number. The action
// walk goes up the /Parent chain with a seen set, so a loop in the chain ends.
PageForms ReadPageForms(const std::string& pdfPath, const std::string& password) {
    // qpdf's JSON, boiled down by python3 to one line per fact.
    static const char kScript[] = R"PY(
# The kinds of the actions (/AA) of a widget and of the fields above it
# that lead to an action dictionary; a reference to nothing counts for none.
def actions(ref):
    kinds, seen = set(), set()
    while ref and ref not in seen:
        seen.add(ref)
        o = val(ref) or {}
        for kind, action in (val(o.get('/AA')) or {}).items():
            if isinstance(val(action), dict):
                kinds.add(kind)
        ref = o.get('/Parent')
    return ' '.join(sorted(kinds))
f = d['acroform']
print('needappearances\t' + str(f['needappearances']))
for x in f['fields']:
    p = str(x['pageposfrom1'])
    cells = [x['fullname'], x['fieldtype'], json.dumps(x['value'])]
    a = actions(x['object'])
    if a:
        cells.append('actions ' + a)
    print('field\t' + p + '\t' + '|'.join(cells))
    print('object\t' + p + '\t' + x['annotation']['object'].split()[0])
for pg in d['pages']:
    for c in pg['contents']:
        print('object\t' + str(pg['pageposfrom1']) + '\t' + c.split()[0])
)PY";
    PageForms forms;
    std::string out;
    if (!QueryQpdfJson(pdfPath, {"acroform", "pages"}, kScript, &out, password)) return forms;
    // Set only when the query ran, so an empty result can be told from an unreadable file.
    forms.read = true;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        std::istringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');) cells.push_back(cell);
        // Python prints booleans as "True" and "False".
        if (cells.size() == 2 && cells[0] == "needappearances") forms.needAppearances = cells[1] == "True";
        if (cells.size() != 3) continue;
        if (cells[0] == "field") forms.fields[std::stoi(cells[1])].push_back(cells[2]);
        // The object number is the first word of the reference ("12 0 R" gives 12).
        if (cells[0] == "object") forms.objects[std::stoi(cells[1])].insert(std::stoi(cells[2]));
    }
    return forms;
}

// For each field, /DA comes from the nearest of the widget, the field and their parents, else from
// the form. Each font name in it is replaced by the /BaseFont found in every /DR along that chain,
// then in the form's /DR, joined with "+", or "?" when missing. Results are grouped by page.
std::map<int, std::vector<std::string>> ReadFieldLooks(const std::string& pdfPath) {
    static const char kScript[] = R"PY(
def text(s):
    return s[2:] if isinstance(s, str) and s[:2] in ('u:', 'b:') else s
def fonts_of(dr):
    return val((val(dr) or {}).get('/Font')) or {}
def base_font(fonts, name):
    f = val(fonts.get(name))
    return f.get('/BaseFont', '?') if isinstance(f, dict) else '?'
root = val(objs['trailer']['value']['/Root'])
form = val(root.get('/AcroForm')) or {}
fonts = fonts_of(form.get('/DR'))
for x in d['acroform']['fields']:
    da, seen, own = None, set(), []
    for ref in [x['annotation']['object'], x['object']]:
        while ref and ref not in seen:
            seen.add(ref)
            o = val(ref) or {}
            if da is None:
                da = o.get('/DA')
            if '/DR' in o:
                own.append(fonts_of(o['/DR']))
            ref = o.get('/Parent')
    if da is None:
        da = form.get('/DA')
    looks = []
    for t in (text(val(da)) or '').split():
        if t.startswith('/'):
            t = '+'.join(base_font(f, t) for f in own + [fonts])
        looks.append(t)
    print(str(x['pageposfrom1']) + '\t' + '|'.join([x['fullname'], json.dumps(x['value']), ' '.join(looks), str(x['quadding'])]))
)PY";
    std::map<int, std::vector<std::string>> looks;
    std::string out;
    if (!QueryQpdfJson(pdfPath, {"acroform"}, kScript, &out)) return looks;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t tab = line.find('\t');
        // Lines without a tab are skipped; the page number before the tab becomes the key.
        if (tab != std::string::npos) looks[std::stoi(line.substr(0, tab))].push_back(line.substr(tab + 1));
    }
    return looks;
}

// The script is run from a file and loads the JSON itself; its val stops at references it has
// already seen. It prints "link page target" for each link annotation (target 0 when it cannot be
// resolved) and "name page used key" for each named destination; /Dests entries override the name
// tree's.
LinkTargets ReadLinkTargets(const std::string& pdfPath, const std::string& password) {
    static const char kScript[] = R"PY(
import json, sys
d = json.load(sys.stdin)
objs = d['qpdf'][1]
def val(v):
    seen = set()
    while isinstance(v, str) and v.endswith(' R') and ('obj:' + v) in objs and v not in seen:
        seen.add(v)
        v = objs['obj:' + v].get('value')
    return v
pages = [p['object'] for p in d['pages']]
root = val(val(objs['trailer']['value'])['/Root'])
dests = val(root.get('/Dests')) or {}
tree = val((val(root.get('/Names')) or {}).get('/Dests'))
defined = {}
def walk(node, seen):
    node = val(node)
    if not isinstance(node, dict) or id(node) in seen:
        return
    seen.add(id(node))
    items = val(node.get('/Names')) or []
    for i in range(0, len(items) - 1, 2):
        defined.setdefault(val(items[i]), items[i + 1])
    for kid in val(node.get('/Kids')) or []:
        walk(kid, seen)
walk(tree, set())
defined.update((k, v) for k, v in dests.items())
def page(dest):
    dest = val(dest)
    if isinstance(dest, dict):
        dest = val(dest.get('/D'))
    return pages.index(dest[0]) + 1 if isinstance(dest, list) and dest and dest[0] in pages else 0
named = set()
for n, p in enumerate(pages, 1):
    for a in val(val(p).get('/Annots')) or []:
        a = val(a)
        action = val(a.get('/A'))
        if '/Dest' in a:
            dest = val(a['/Dest'])
        elif isinstance(action, dict) and action.get('/S') == '/GoTo':
            dest = val(action.get('/D'))
        else:
            continue
        if isinstance(dest, str):
            named.add(dest)
            dest = defined.get(dest)
        print('link', n, page(dest))
for key, dest in defined.items():
    print('name', page(dest), int(key in named), key)
)PY";
    LinkTargets targets;
    ScratchFolder tmp;
    WriteFileBytes(tmp.Path() + "/links.py", kScript);
    std::string pw = password.empty() ? "" : " --password=" + Quote(password);
    std::string out;
    if (RunCommand("qpdf --no-warn" + pw + " --json=2 --json-key=qpdf --json-key=pages " + Quote(pdfPath) +
                       " | python3 " + Quote(tmp.Path() + "/links.py"),
                   &out) != 0)
        return targets;
    std::istringstream lines(out);
    std::string kind;
    int page = 0, to = 0;
    // "link 2 5" adds 5 to page 2's links; for a name line, the rest of the line is the key, and
    // substr(1) drops the space before it, so keys that contain spaces stay whole.
    while (lines >> kind >> page) {
        if (kind == "link" && lines >> to) {
            targets.links[page].push_back(to);
        } else if (kind == "name" && lines >> to) {
            std::string key;
            std::getline(lines, key);
            // The used flag is the script's 0 or 1 for whether a link named that key.
            targets.names[key.substr(1)] = {page, to != 0};
        }
    }
    return targets;
}

std::set<int> ObjectsInUse(const std::string& pdfPath, const std::string& password) {
    std::string pw = password.empty() ? "" : " --password=" + Quote(password);
    std::string out;
    std::set<int> numbers;
    if (RunCommand("qpdf --no-warn" + pw + " --show-xref " + Quote(pdfPath), &out) != 0) return numbers;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
        if (line.find("uncompressed") != std::string::npos) numbers.insert(std::stoi(line));
    return numbers;
}

}  // namespace testsupport
