// pdfsyntax: reading one value or indirect object token by token.
#include "engine/PdfObjectLayout.h"

#include <algorithm>
#include <climits>

#include "engine/PdfChars.h"
#include "engine/PdfLexer.h"
#include "engine/PdfObjectSyntax.h"

namespace pdfsyntax {

namespace {

// Keywords that no value holds: where one stands, the value (or the object)
// has ended, in a damaged file.
bool EndsValues(std::string_view word) {
    return word == "endobj" || word == "stream" || word == "endstream" || word == "obj" || word == "xref" ||
           word == "trailer" || word == "startxref";
}


}  // namespace

void ReadValue(std::string_view text, size_t pos, ValueLayout& value, bool references) {
    value.complete = value.dictionary = false;
    value.entries.clear();
    value.references.clear();
    TokenReader tokens(text, pos);
    std::vector<ValueFrame>& stack = value.frames;
    stack.clear();
    const Token first = tokens.Peek(0);
    value.start = first.start;
    value.end = first.start;

    // The outermost dictionary's own key whose value is being read: the last of entries.
    auto ownKeyOpen = [&] { return stack.size() == 1 && stack[0].dictionary && !stack[0].expectKey; };
    auto ownValueStarts = [&](size_t at) {
        if (ownKeyOpen()) value.entries.back().valueStart = at;
    };
    // A value of the container on top has been read.
    auto valueRead = [&](size_t end) {
        value.end = end;
        if (stack.empty()) {
            value.complete = true;
            return;
        }
        if (ownKeyOpen()) value.entries.back().valueEnd = end;
        ValueFrame& top = stack.back();
        if (top.dictionary) {
            top.expectKey = true;
            top.keyIsKids = top.keyIsParent = false;
        }
    };
    auto underKids = [&] {
        if (stack.empty()) return false;
        const ValueFrame& top = stack.back();
        return top.underKids || (top.dictionary && top.keyIsKids);
    };

    do {
        const Token& token = tokens.Take();
        if (token.kind == TokenKind::End || token.kind == TokenKind::Unclosed) break;
        if (token.kind == TokenKind::Keyword && EndsValues(tokens.TextOf(token))) break;
        ValueFrame* top = stack.empty() ? nullptr : &stack.back();

        if (top && top->dictionary && top->expectKey) {
            if (token.kind == TokenKind::Name) {
                top->expectKey = false;
                const std::string_view key = tokens.TextOf(token);
                top->keyIsKids = key == "/Kids";
                top->keyIsParent = key == "/Parent";
                if (stack.size() == 1) value.entries.push_back(OwnEntry{token.start, token.end, token.end, token.end});
                value.end = token.end;
                continue;
            }
            if (token.kind == TokenKind::CloseDict || token.kind == TokenKind::CloseArray) {
                stack.pop_back();
                valueRead(token.end);
                continue;
            }
            // Not a key: read as a value of no key, so that what it opens is closed again.
        }

        switch (token.kind) {
            case TokenKind::OpenDict:
            case TokenKind::OpenArray: {
                ownValueStarts(token.start);
                ValueFrame frame;
                frame.dictionary = token.kind == TokenKind::OpenDict;
                frame.underKids = underKids();
                if (stack.empty()) value.dictionary = frame.dictionary;
                stack.push_back(frame);
                value.end = token.end;
                break;
            }
            case TokenKind::CloseDict:
            case TokenKind::CloseArray:
                // A dictionary closed after a key without its value, or a
                // bracket of the other kind: the container ends all the same.
                if (stack.empty()) {
                    value.end = token.end;  // a lone closer: a value of one token
                    value.complete = true;
                    break;
                }
                stack.pop_back();
                valueRead(token.end);
                break;
            default: {
                ownValueStarts(token.start);
                ReferenceUse ref;
                if (token.kind == TokenKind::Integer &&
                    tokens.TakeReferenceAfter(token, ref.number, ref.generation, ref.end)) {
                    if (references) {
                        ref.start = token.start;
                        ref.underKids = underKids();
                        ref.ownParent = stack.size() == 1 && stack[0].dictionary && stack[0].keyIsParent;
                        value.references.push_back(ref);
                    }
                    valueRead(ref.end);
                } else {
                    valueRead(token.end);
                }
                break;
            }
        }
    } while (!stack.empty());
}

bool ReadObjectLayout(std::string_view text, size_t headerLimit, ObjectLayout& object, bool references) {
    int32_t headerEnd = 0;
    size_t headerStart = 0;
    const int32_t length = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
    if (!FindObjectHeader(text.data(), length, static_cast<int32_t>(std::min<size_t>(headerLimit, INT32_MAX)),
                          object.number, object.generation, headerStart, headerEnd))
        return false;
    object.headerStart = headerStart;
    object.headerEnd = static_cast<size_t>(headerEnd);
    ReadValue(text, object.headerEnd, object.value, references);
    object.ending = ObjectEnding::None;
    object.endingStart = object.endingEnd = object.value.end;
    if (!object.value.complete) return true;
    Lexer after(text, object.value.end);
    const Token token = after.Next();
    const std::string_view word = after.TextOf(token);
    object.endingStart = token.start;
    object.endingEnd = token.end;
    if (after.Is(token, "endobj")) {
        object.ending = ObjectEnding::Endobj;
    } else if (token.kind == TokenKind::Keyword && object.value.dictionary && word.compare(0, 6, "stream") == 0) {
        // A stream's data follow "stream" and its line end; where a writer
        // left the line end out, the data's first bytes touch the keyword.
        object.ending = ObjectEnding::Stream;
        object.endingEnd = token.start + 6;
    } else {
        object.endingStart = object.endingEnd = object.value.end;
    }
    return true;
}

const OwnEntry* FindOwnEntry(std::string_view text, const ValueLayout& value, std::string_view key) {
    for (const OwnEntry& entry : value.entries)
        if (text.substr(entry.keyStart, entry.keyEnd - entry.keyStart) == key) return &entry;
    return nullptr;
}

}  // namespace pdfsyntax
