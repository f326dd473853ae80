// The layout of one value or indirect object of PDF text, read token by
// token: where the value begins and ends, the own keys of a dictionary, and
// every indirect reference with the place it stands in. The copies, the
// closures and the page walk all read objects through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pdfsyntax {

// One indirect reference "N G R" met in a value.
struct ReferenceUse {
    int32_t number = 0;
    int32_t generation = 0;
    size_t start = 0;  // N's first byte
    size_t end = 0;    // just past R
    // Inside the value of a /Kids key, of any dictionary: the kids of a
    // page-tree node or of a form field, which no closure follows.
    bool underKids = false;
    // The value of the outermost dictionary's own /Parent key.
    bool ownParent = false;
};

// One of the outermost dictionary's own keys, with its value.
struct OwnEntry {
    size_t keyStart = 0, keyEnd = 0;      // the name, slash included
    size_t valueStart = 0, valueEnd = 0;  // the value as written; empty when the key has none
};

// One container open while a value is read (the reading's own working room).
struct ValueFrame {
    bool dictionary = false;
    bool expectKey = true;     // a dictionary: the next token is a key
    bool keyIsKids = false;    // a dictionary: the value being read is its /Kids
    bool keyIsParent = false;  // a dictionary: the value being read is its /Parent
    bool underKids = false;    // the container stands inside a /Kids value
};

// What one reading of a value finds.
struct ValueLayout {
    size_t start = 0;  // its first byte
    size_t end = 0;    // just past its last byte (where the reading stopped, when it is not complete)
    // The value is whole: a dictionary or an array closed, or a single token
    // or reference. Not so when the text ends first, or when a keyword that
    // no value holds comes first (endobj, stream, endstream, obj, xref,
    // trailer, startxref: the object's end, or the next object or table,
    // in a damaged file).
    bool complete = false;
    bool dictionary = false;  // the value is a dictionary: entries holds its own keys
    std::vector<OwnEntry> entries;
    std::vector<ReferenceUse> references;
    // The containers open during the reading: kept with the result, so that
    // the room serves the next reading.
    std::vector<ValueFrame> frames;
};

// Reads the value whose first token starts at or after pos (white space and
// comments passed over). references: whether value.references is filled (a
// reader that wants the keys alone saves the work). The vectors keep their
// room from one reading to the next.
void ReadValue(std::string_view text, size_t pos, ValueLayout& value, bool references = true);

// How an indirect object's text goes on after its value.
enum class ObjectEnding : uint8_t {
    Endobj,  // "endobj"
    Stream,  // "stream": the value is a stream's dictionary, its data follow
    None,    // neither (a damaged file): the object ends with its value
};

// An indirect object "N G obj value endobj" (or a stream's "stream").
struct ObjectLayout {
    int32_t number = 0;
    int32_t generation = 0;
    size_t headerStart = 0;  // N's first byte
    size_t headerEnd = 0;    // just past "obj"
    ValueLayout value;
    ObjectEnding ending = ObjectEnding::None;
    size_t endingStart = 0, endingEnd = 0;  // the "endobj" or "stream" keyword; the value's end for None
};

// Reads the object whose header "N G obj" begins within the first
// headerLimit bytes of the text. False when there is no such header.
bool ReadObjectLayout(std::string_view text, size_t headerLimit, ObjectLayout& object, bool references = true);

// The own entry of the outermost dictionary with the key (slash included);
// null when it has none. The first one counts when a key is written twice.
const OwnEntry* FindOwnEntry(std::string_view text, const ValueLayout& value, std::string_view key);

}  // namespace pdfsyntax
