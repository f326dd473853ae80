// pdfsyntax: dictionary entries, object headers and references read from raw bytes.
#include "engine/PdfObjectSyntax.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/PdfChars.h"
#include "engine/PdfStringRewriter.h"

namespace pdfsyntax {

namespace {

using pdfchars::IsDigit;
using pdfchars::IsRegular;

// Past white space and comments.
size_t SkipSpace(const char* t, size_t n, size_t pos) {
    while (pos < n) {
        if (pdfchars::IsPdfWhiteSpace(t[pos])) {
            ++pos;
        } else if (t[pos] == '%') {
            while (pos < n && t[pos] != '\r' && t[pos] != '\n') ++pos;
        } else {
            break;
        }
    }
    return pos;
}

size_t StringEnd(const char* t, size_t n, size_t pos) {
    size_t end = t[pos] == '(' ? pdfstring::FindLiteralEnd(t, pos, n) : pdfstring::FindHexEnd(t, pos, n);
    return end == pdfstring::kNotClosed ? n : end;
}

// An unsigned integer at pos: its value (saturated) and the position past it.
bool ReadInteger(const char* t, size_t n, size_t& pos, int32_t& value) {
    if (pos >= n || !IsDigit(t[pos])) return false;
    int64_t v = 0;
    while (pos < n && IsDigit(t[pos])) v = std::min<int64_t>(v * 10 + (t[pos++] - '0'), INT32_MAX);
    value = static_cast<int32_t>(v);
    return pos >= n || !IsRegular(t[pos]);
}

// At pos, the start of an integer: true when "N G R" stands there.
bool ReferenceAt(const char* t, size_t n, size_t pos, Reference& ref) {
    size_t p = pos;
    if (!ReadInteger(t, n, p, ref.number)) return false;
    size_t q = SkipSpace(t, n, p);
    if (q == p) return false;
    if (!ReadInteger(t, n, q, ref.generation)) return false;
    size_t r = SkipSpace(t, n, q);
    if (r == q || r >= n || t[r] != 'R' || (r + 1 < n && IsRegular(t[r + 1]))) return false;
    ref.start = pos;
    ref.end = r + 1;
    return true;
}

// Past the array or dictionary that opens at pos (n when it does not close;
// closed tells which).
size_t NestedEnd(const char* t, size_t n, size_t pos, bool* closed = nullptr) {
    if (closed) *closed = false;
    int depth = 0;
    while (pos < n) {
        char c = t[pos];
        if (c == '(' || (c == '<' && (pos + 1 >= n || t[pos + 1] != '<'))) {
            pos = StringEnd(t, n, pos);
        } else if (c == '%') {
            pos = SkipSpace(t, n, pos);
        } else if (c == '<' || c == '[') {
            ++depth;
            pos += c == '<' ? 2 : 1;
        } else if ((c == '>' && pos + 1 < n && t[pos + 1] == '>') || c == ']') {
            pos += c == ']' ? 1 : 2;
            if (--depth <= 0) {
                if (closed) *closed = true;
                return pos;
            }
        } else {
            ++pos;
        }
    }
    return n;
}

// Past the value that starts at pos (white space skipped before).
size_t ValueEnd(const char* t, size_t n, size_t pos) {
    if (pos >= n) return n;
    char c = t[pos];
    if (c == '(' || (c == '<' && (pos + 1 >= n || t[pos + 1] != '<'))) return StringEnd(t, n, pos);
    if (c == '[' || c == '<') return NestedEnd(t, n, pos);
    if (c == '/') {
        ++pos;
        while (pos < n && IsRegular(t[pos])) ++pos;
        return pos;
    }
    Reference ref;
    if (IsDigit(c) && ReferenceAt(t, n, pos, ref)) return ref.end;
    if (!IsRegular(c)) return pos + 1;  // a stray delimiter
    while (pos < n && IsRegular(t[pos])) ++pos;
    return pos;
}

bool StartsWith(const char* t, size_t n, size_t pos, const char* word) {
    size_t len = std::strlen(word);
    return pos + len <= n && std::memcmp(t + pos, word, len) == 0;
}

}  // namespace

const char* InheritableKeyName(int key) {
    static const char* const kNames[INHERIT_COUNT] = {"/MediaBox", "/CropBox", "/Resources", "/Rotate"};
    return kNames[key];
}

namespace {

// Calls visit(key, value) for each of the first dictionary's own keys, in
// order, with the texts as written (an empty value when none follows). Only
// the dictionary's own keys count, not those of dictionaries inside it; a
// dictionary that does not close within the text gives the keys read up to
// there.
template <typename Visit>
void VisitOwnEntries(const char* t, size_t n, Visit&& visit) {
    // The header's tokens, up to the dictionary.
    size_t pos = 0;
    while (pos < n && !StartsWith(t, n, pos, "<<")) {
        if (StartsWith(t, n, pos, "endobj") || StartsWith(t, n, pos, "stream") || t[pos] == '[' || t[pos] == '(') return;
        pos = t[pos] == '%' ? SkipSpace(t, n, pos) : pos + 1;
    }
    pos += 2;
    while (pos < n) {
        pos = SkipSpace(t, n, pos);
        if (pos >= n || StartsWith(t, n, pos, ">>")) break;
        if (t[pos] != '/') {  // not a key: passed over
            pos = std::max(ValueEnd(t, n, pos), pos + 1);
            continue;
        }
        const size_t keyStart = pos;
        const size_t keyEnd = ValueEnd(t, n, pos);
        const size_t valueStart = SkipSpace(t, n, keyEnd);
        const size_t valueEnd = std::max(ValueEnd(t, n, valueStart), valueStart);
        visit(std::string_view(t + keyStart, keyEnd - keyStart),
              std::string_view(t + valueStart, valueEnd - valueStart));
        pos = std::max(valueEnd, keyEnd);
    }
}

}  // namespace

size_t SkipWhiteSpace(std::string_view text, size_t pos) { return SkipSpace(text.data(), text.size(), pos); }

size_t DictionaryEnd(std::string_view text, size_t open) {
    if (open + 1 >= text.size() || text[open] != '<' || text[open + 1] != '<') return std::string_view::npos;
    bool closed = false;
    const size_t end = NestedEnd(text.data(), text.size(), open, &closed);
    return closed ? end : std::string_view::npos;
}

void ForEachOwnEntry(std::string_view text, const std::function<void(std::string_view, std::string_view)>& visit) {
    VisitOwnEntries(text.data(), text.size(), visit);
}

InheritableEntries ReadInheritableEntries(const char* text, int32_t length) {
    InheritableEntries out;
    VisitOwnEntries(text, static_cast<size_t>(std::max<int32_t>(length, 0)),
                    [&](std::string_view key, std::string_view value) {
                        for (int k = 0; k < INHERIT_COUNT; ++k) {
                            if (key != InheritableKeyName(k) || out.has[k] || value.empty()) continue;
                            out.has[k] = true;
                            out.value[k].assign(value);
                        }
                    });
    return out;
}

std::string DictionaryValue(std::string_view text, std::string_view key) {
    std::string found;
    bool met = false;
    VisitOwnEntries(text.data(), text.size(), [&](std::string_view k, std::string_view value) {
        if (met || k != key || value.empty()) return;
        met = true;
        found.assign(value);
    });
    return found;
}

std::vector<std::pair<std::string, std::string>> DictionaryEntries(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> entries;
    VisitOwnEntries(text.data(), text.size(), [&](std::string_view key, std::string_view value) {
        if (!value.empty()) entries.emplace_back(std::string(key), std::string(value));
    });
    return entries;
}

bool DictionaryValueSpan(std::string_view text, std::string_view key, size_t& start, size_t& end) {
    bool met = false;
    VisitOwnEntries(text.data(), text.size(), [&](std::string_view k, std::string_view value) {
        if (met || k != key || value.empty()) return;
        met = true;
        start = static_cast<size_t>(value.data() - text.data());
        end = start + value.size();
    });
    return met;
}

std::string ObjectValue(std::string_view text) {
    const char* t = text.data();
    const size_t n = text.size();
    int32_t number = 0, generation = 0, headerEnd = 0;
    if (!ReadObjectHeader(t, static_cast<int32_t>(std::min<size_t>(n, INT32_MAX)), kHeaderSearch, number, generation,
                          headerEnd))
        return std::string();
    const size_t start = SkipSpace(t, n, static_cast<size_t>(headerEnd));
    if (start >= n || StartsWith(t, n, start, "endobj")) return std::string();
    return std::string(t + start, std::max(ValueEnd(t, n, start), start) - start);
}

bool IsLoneReference(std::string_view text, Reference& ref) {
    const char* t = text.data();
    const size_t n = text.size();
    const size_t start = SkipSpace(t, n, 0);
    if (start >= n || !IsDigit(t[start]) || !ReferenceAt(t, n, start, ref)) return false;
    return SkipSpace(t, n, ref.end) == n;
}

bool ReferenceEndingAt(const char* t, int32_t length, int32_t rPos, Reference& ref) {
    if (rPos <= 0 || rPos >= length || t[rPos] != 'R' || (rPos + 1 < length && IsRegular(t[rPos + 1]))) return false;
    int32_t j = rPos - 1;
    auto white = [&] {
        int32_t from = j;
        while (j >= 0 && pdfchars::IsPdfWhiteSpace(t[j])) --j;
        return j < from;
    };
    auto digits = [&](int32_t& value) {
        int32_t end = j;
        while (j >= 0 && IsDigit(t[j])) --j;
        if (j == end) return false;
        int64_t v = 0;
        for (int32_t k = j + 1; k <= end; ++k) v = std::min<int64_t>(v * 10 + (t[k] - '0'), INT32_MAX);
        value = static_cast<int32_t>(v);
        return true;
    };
    if (!white() || !digits(ref.generation) || !white() || !digits(ref.number)) return false;
    if (j >= 0 && IsRegular(t[j])) return false;
    ref.start = static_cast<size_t>(j + 1);
    ref.end = static_cast<size_t>(rPos + 1);
    return true;
}

std::vector<Reference> ReferencesIn(std::string_view text) {
    std::vector<Reference> out;
    const char* t = text.data();
    const size_t n = text.size();
    for (size_t pos = 0; pos < n;) {
        char c = t[pos];
        if (c == '<' && pos + 1 < n && t[pos + 1] == '<') {
            pos += 2;  // a dictionary opens, no string
            continue;
        }
        if (c == '(' || c == '<') {
            pos = StringEnd(t, n, pos);
            continue;
        }
        if (c == '%') {
            pos = SkipSpace(t, n, pos);
            continue;
        }
        Reference ref;
        if (IsDigit(c) && (pos == 0 || !IsRegular(t[pos - 1])) && ReferenceAt(t, n, pos, ref)) {
            out.push_back(ref);
            pos = ref.end;
            continue;
        }
        ++pos;
    }
    return out;
}

bool ReadObjectHeader(const char* text, int32_t length, int32_t limit, int32_t& number, int32_t& generation,
                      int32_t& headerEnd) {
    const size_t n = static_cast<size_t>(std::max<int32_t>(length, 0));
    const size_t last = std::min(n, static_cast<size_t>(std::max<int32_t>(limit, 0)));
    for (size_t pos = 0; pos < last; ++pos) {
        if (!IsDigit(text[pos]) || (pos > 0 && IsDigit(text[pos - 1]))) continue;
        size_t p = pos;
        int32_t num = 0, gen = 0;
        if (!ReadInteger(text, n, p, num)) continue;
        size_t q = SkipSpace(text, n, p);
        if (q == p || !ReadInteger(text, n, q, gen)) continue;
        size_t r = SkipSpace(text, n, q);
        if (!StartsWith(text, n, r, "obj") || (r + 3 < n && IsRegular(text[r + 3]))) continue;
        number = num;
        generation = gen;
        headerEnd = static_cast<int32_t>(r + 3);
        return true;
    }
    return false;
}

std::vector<std::string_view> ArrayItems(std::string_view text) {
    std::vector<std::string_view> items;
    const char* t = text.data();
    const size_t n = text.size();
    size_t pos = SkipSpace(t, n, 0);
    if (pos >= n || t[pos] != '[') return items;
    for (pos = SkipSpace(t, n, pos + 1); pos < n && t[pos] != ']'; pos = SkipSpace(t, n, pos)) {
        const size_t end = std::max(ValueEnd(t, n, pos), pos + 1);
        items.emplace_back(t + pos, end - pos);
        pos = end;
    }
    return items;
}

}  // namespace pdfsyntax
