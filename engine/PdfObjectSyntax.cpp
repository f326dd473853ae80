// pdfsyntax: dictionary entries, object headers and references read from raw bytes.
#include "engine/PdfObjectSyntax.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/PdfChars.h"
#include "engine/PdfLexer.h"
#include "engine/PdfObjectLayout.h"

namespace pdfsyntax {

namespace {

using pdfchars::IsDigit;
using pdfchars::IsRegular;

// Past white space and comments.
size_t SkipSpace(const char* t, size_t n, size_t pos) { return SkipSpaceAndComments(std::string_view(t, n), pos); }

// An unsigned integer at pos: its value (saturated) and the position past it.
bool ReadInteger(const char* t, size_t n, size_t& pos, int32_t& value) {
    // A leading non-digit, such as a sign or a dot, fails at once and leaves pos where it was.
    if (pos >= n || !IsDigit(t[pos])) return false;
    // The value is held in 64 bits and clamped after each digit, so a run like 99999999999 stops
    // at INT32_MAX instead of wrapping, while every digit is still consumed.
    int64_t v = 0;
    while (pos < n && IsDigit(t[pos])) v = std::min<int64_t>(v * 10 + (t[pos++] - '0'), INT32_MAX);
    value = static_cast<int32_t>(v);
    // Succeeds only when the digits end the text or are followed by a delimiter or white space, so
    // "12a" is not an integer; pos is left past the digits either way.
    return pos >= n || !IsRegular(t[pos]);
}

// Compares only the word's own bytes and checks that they fit before n; the caller decides what
// may follow.
bool StartsWith(const char* t, size_t n, size_t pos, const char* word) {
    size_t len = std::strlen(word);
    return pos + len <= n && std::memcmp(t + pos, word, len) == 0;
}

}  // namespace

// key indexes the table directly, so it must be an InheritableKey value below INHERIT_COUNT; the
// names follow the enumerator order, so INHERIT_ROTATE (3) gives "/Rotate".
const char* InheritableKeyName(int key) {
    static const char* const kNames[INHERIT_COUNT] = {"/MediaBox", "/CropBox", "/Resources", "/Rotate"};
    return kNames[key];
}

namespace {

// Calls visit(key, value) for each of the first dictionary's own keys, in
// order, with the texts as written (an empty value when none follows). Only
// the dictionary's own keys count, not those of dictionaries inside it; a
// dictionary that does not close within the text gives the keys read up to
// there. The tokens before the dictionary (an object's header, "trailer")
// are passed over; an array, a string or the object's end before it means
// there is none.
template <typename Visit>
void VisitOwnEntries(std::string_view text, Visit&& visit) {
    // Tokens are taken until the first "<<"; whatever comes before it, such as "12 0 obj" or
    // "trailer", is passed over.
    Lexer lexer(text);
    Token token;
    for (;;) {
        token = lexer.Next();
        if (token.kind == TokenKind::OpenDict) break;
        // These tokens show that the value is not a dictionary, or that the object's body has
        // ended, so visit is never called.
        if (token.kind == TokenKind::End || token.kind == TokenKind::OpenArray || token.kind == TokenKind::String ||
            token.kind == TokenKind::Unclosed || lexer.Is(token, "endobj") || lexer.Is(token, "stream"))
            return;
    }
    ValueLayout dictionary;
    // ReadValue lays out the whole dictionary from its "<<" and records the key and value spans of
    // its own entries; nested dictionaries stay inside their values.
    ReadValue(text, token.start, dictionary);
    // The spans are offsets into text, so the views given to visit point into the caller's text
    // and live only as long as it does.
    for (const OwnEntry& entry : dictionary.entries)
        visit(text.substr(entry.keyStart, entry.keyEnd - entry.keyStart),
              text.substr(entry.valueStart, entry.valueEnd - entry.valueStart));
}

}  // namespace

size_t SkipWhiteSpace(std::string_view text, size_t pos) { return SkipSpaceAndComments(text, pos); }

size_t DictionaryEnd(std::string_view text, size_t open) {
    // Requires "<<" at open: a single '<' (a hex string), or an open at or past the last byte,
    // gives npos.
    if (open + 1 >= text.size() || text[open] != '<' || text[open + 1] != '<') return std::string_view::npos;
    ValueLayout dictionary;
    ReadValue(text, open, dictionary);
    // complete is false when the text ends before the balancing ">>", so a truncated dictionary
    // gives npos and not the text's size.
    return dictionary.complete ? dictionary.end : std::string_view::npos;
}

void ForEachOwnEntry(std::string_view text, const std::function<void(std::string_view, std::string_view)>& visit) {
    VisitOwnEntries(text, visit);
}

std::string DictionaryValue(std::string_view text, std::string_view key) {
    std::string found;
    bool met = false;
    VisitOwnEntries(text, [&](std::string_view k, std::string_view value) {
        // Only the first occurrence of key that has a value counts; a later duplicate is ignored,
        // and a valueless occurrence is skipped so that a later one can still match.
        if (met || k != key || value.empty()) return;
        met = true;
        found.assign(value);
    });
    return found;
}

std::vector<std::pair<std::string, std::string>> DictionaryEntries(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> entries;
    VisitOwnEntries(text, [&](std::string_view key, std::string_view value) {
        // Duplicate keys are all kept, in the order written; only entries whose value is empty are
        // dropped.
        if (!value.empty()) entries.emplace_back(std::string(key), std::string(value));
    });
    return entries;
}

bool DictionaryValueSpan(std::string_view text, std::string_view key, size_t& start, size_t& end) {
    bool met = false;
    VisitOwnEntries(text, [&](std::string_view k, std::string_view value) {
        if (met || k != key || value.empty()) return;
        met = true;
        // The value view points into text, so its distance from text.data() is its position; start
        // and end are left untouched when the key is not found.
        start = static_cast<size_t>(value.data() - text.data());
        end = start + value.size();
    });
    return met;
}

std::string ObjectValue(std::string_view text) {
    ObjectLayout object;
    // A false result from ReadObjectLayout gives the empty string; kHeaderSearch bounds how far
    // into the text the header is looked for.
    if (!ReadObjectLayout(text, kHeaderSearch, object)) return std::string();
    const ValueLayout& value = object.value;
    return std::string(text.substr(value.start, value.end - value.start));
}

bool IsLoneReference(std::string_view text, Reference& ref) {
    TokenReader tokens(text);
    const Token first = tokens.Take();
    size_t end = 0;
    // The first token is taken as N; TakeReferenceAfter reads G and R after it and gives the
    // position just past R.
    if (!tokens.TakeReferenceAfter(first, ref.number, ref.generation, end)) return false;
    ref.start = first.start;
    ref.end = end;
    // Anything left after R makes the result false even though ref is already filled: "5 0 R" is
    // true, "5 0 R 6" is false.
    return tokens.Peek(0).kind == TokenKind::End;
}

std::vector<Reference> ReferencesIn(std::string_view text) {
    std::vector<Reference> out;
    TokenReader tokens(text);
    for (;;) {
        const Token& token = tokens.Take();
        if (token.kind == TokenKind::End) break;
        Reference ref;
        size_t end = 0;
        // Only an Integer token can start a reference, so digits inside a string token never
        // count.
        if (token.kind == TokenKind::Integer && tokens.TakeReferenceAfter(token, ref.number, ref.generation, end)) {
            ref.start = token.start;
            ref.end = end;
            out.push_back(ref);
        }
    }
    return out;
}

bool FindObjectHeader(const char* text, int32_t length, int32_t limit, int32_t& number, int32_t& generation,
                      size_t& headerStart, int32_t& headerEnd) {
    // A negative length or limit counts as zero, so the search finds nothing.
    const size_t n = static_cast<size_t>(std::max<int32_t>(length, 0));
    // Only N must begin before limit; G and "obj" may run on up to length. With limit 20, a header
    // whose N starts at byte 19 is found.
    const size_t last = std::min(n, static_cast<size_t>(std::max<int32_t>(limit, 0)));
    for (size_t pos = 0; pos < last; ++pos) {
        // A try starts only at the first digit of a run, so "123 0 obj" is not tried again from
        // "23".
        if (!IsDigit(text[pos]) || (pos > 0 && IsDigit(text[pos - 1]))) continue;
        size_t p = pos;
        int32_t num = 0, gen = 0;
        if (!ReadInteger(text, n, p, num)) continue;
        size_t q = SkipSpace(text, n, p);
        // q == p means nothing separated N from G: in "12/0 obj" the '/' ends N, but no white
        // space follows, so the header is rejected.
        if (q == p || !ReadInteger(text, n, q, gen)) continue;
        size_t r = SkipSpace(text, n, q);
        // "obj" must be a whole keyword: "objx" is rejected, while "obj<<" or "obj" at the text's
        // very end is accepted.
        if (!StartsWith(text, n, r, "obj") || (r + 3 < n && IsRegular(text[r + 3]))) continue;
        number = num;
        generation = gen;
        headerStart = pos;
        headerEnd = static_cast<int32_t>(r + 3);
        return true;
    }
    return false;
}

bool ReadObjectHeader(const char* text, int32_t length, int32_t limit, int32_t& number, int32_t& generation,
                      int32_t& headerEnd) {
    size_t headerStart = 0;
    // The header's start is found but not handed back.
    return FindObjectHeader(text, length, limit, number, generation, headerStart, headerEnd);
}

std::vector<std::string_view> ArrayItems(std::string_view text) {
    std::vector<std::string_view> items;
    Lexer lexer(text);
    Token open = lexer.Next();
    // The array must be the first token; any other token, "<<" included, gives no items.
    if (open.kind != TokenKind::OpenArray) return items;
    size_t pos = open.end;
    for (;;) {
        // A fresh Lexer from pos finds the next item's first token, passing over the white space
        // and comments between items.
        Lexer next(text, pos);
        const Token token = next.Next();
        if (token.kind == TokenKind::End || token.kind == TokenKind::CloseArray) break;
        ValueLayout item;
        // ReadValue lays out the whole value from that token, so "5 0 R" or a nested "[...]"
        // becomes one item.
        ReadValue(text, token.start, item);
        // Taking at least the token's end means pos always moves past the token, so the loop
        // cannot read the same token twice.
        const size_t end = std::max(item.end, token.end);
        items.push_back(text.substr(token.start, end - token.start));
        // An item that does not close, such as a string running to the text's end, is kept as read
        // and ends the list.
        if (!item.complete) break;
        pos = end;
    }
    return items;
}

}  // namespace pdfsyntax
