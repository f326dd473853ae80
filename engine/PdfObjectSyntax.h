// Reading small pieces of PDF object syntax from raw bytes: the values of a
// dictionary's own keys, object headers and indirect references.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pdfsyntax {

// The page attributes that a page-tree node hands down to the pages below it.
enum InheritableKey : int { INHERIT_MEDIABOX = 0, INHERIT_CROPBOX, INHERIT_RESOURCES, INHERIT_ROTATE, INHERIT_COUNT };

// The key's name with its slash ("/MediaBox").
const char* InheritableKeyName(int key);

// Which inheritable keys one dictionary holds itself, with the text of their
// values as written (a reference, an array, a number, an inline dictionary).
struct InheritableEntries {
    bool has[INHERIT_COUNT] = {};
    std::string value[INHERIT_COUNT];
};

// One indirect reference "N G R".
struct Reference {
    int32_t number = 0;
    int32_t generation = 0;
    size_t start = 0;  // position of N's first digit
    size_t end = 0;    // position just past R
};

// Every reference in the text (strings and comments left out), in order.
std::vector<Reference> ReferencesIn(std::string_view text);

// Past the white space and comments that start at pos: where the next token
// begins (size when none does).
size_t SkipWhiteSpace(std::string_view text, size_t pos);

// Given "<<" at open, the position just past the ">>" that balances it:
// dictionaries and arrays inside it count, strings and comments are passed
// over. npos when it does not close within the text.
size_t DictionaryEnd(std::string_view text, size_t open);

// Calls visit(key, value) for each of the first dictionary's own keys, in
// order, with the texts as written (an empty value when none follows);
// tokens may be parted by any white space and comments.
void ForEachOwnEntry(std::string_view text, const std::function<void(std::string_view, std::string_view)>& visit);

// The value of one of the first dictionary's own keys (key with its slash),
// as written; empty when the dictionary has no such key.
std::string DictionaryValue(std::string_view text, std::string_view key);

// Every one of the first dictionary's own keys with its value, as written,
// in order (keys without a value left out).
std::vector<std::pair<std::string, std::string>> DictionaryEntries(std::string_view text);

// Where that value stands in the text: [start, end). False when the
// dictionary has no such key.
bool DictionaryValueSpan(std::string_view text, std::string_view key, size_t& start, size_t& end);

// The value that an object's text holds after its header "N G obj", as
// written (a dictionary, an array, a reference...); empty when there is none.
std::string ObjectValue(std::string_view text);

// True when the text is one reference "N G R" and nothing else but white space.
bool IsLoneReference(std::string_view text, Reference& ref);

// Bytes at an object's offset within which its header is looked for.
inline constexpr int32_t kHeaderSearch = 20;

// The object header "N G obj" that begins within the first `limit` bytes of
// the text: its number, generation and the position just past "obj".
bool ReadObjectHeader(const char* text, int32_t length, int32_t limit, int32_t& number, int32_t& generation,
                      int32_t& headerEnd);
// The same, with the position of the header's first byte.
bool FindObjectHeader(const char* text, int32_t length, int32_t limit, int32_t& number, int32_t& generation,
                      size_t& headerStart, int32_t& headerEnd);

// The items of the array that opens the text (white space and comments
// before it passed over), as written: each value whole, a reference "N G R"
// one item, a nested array or dictionary one item. Empty when the text holds
// no array; an array that does not close gives the items up to the text's end.
std::vector<std::string_view> ArrayItems(std::string_view text);

}  // namespace pdfsyntax
