// The object scan that the split and merge copies share. An object's text is
// read chunk by chunk from its offset (kWindowSize bytes, and a little more
// so that a keyword that crosses into the next chunk is found where it
// starts) and looked through for "stream", "endstream", "endobj", "/Parent"
// (in a page object only) and "/Length", outside strings and comments. A
// stream's data are passed over (by their /Length where it holds, else up to
// "endstream"). What a copy writes is its own: the Steps type says it.
//
// Steps:
//   static constexpr bool kCountIn32Bits  the rest of the source is counted in 32 bits
//   static constexpr bool kResetOnFailure a failed write (or a full output) resets the writer
//   bool Begin(object, chunk, copy, firstChunkLoaded)
//                              before the scan: false ends the copy
//   void ChunkStarts(copy)     a new chunk is about to be scanned
//   void ParentAt(chunk, pos, length, nextReference, copy)
//                              a "/Parent" at pos in the chunk of a page object
//   bool WriteText(copy, chunk, count)
//                              a whole chunk of text (no "stream" met yet)
//   bool StreamHead(copy, chunk, end, out)
//                              the object's text through "stream", ending at end, into out
//   bool WriteTail(copy, chunk, endobjPos)
//                              the last chunk, "endobj" at endobjPos, when no stream ends in it
//   bool Copied()              the object is out
// Only the two copies include it.
#pragma once

#include <algorithm>
#include <string>

#include "engine/NextKeywordSearch.h"
#include "engine/PdfChars.h"
#include "engine/PdfTextSkipper.h"
#include "engine/PdfWriter.h"
#include "platform/core/Text.h"
#include "engine/SourceWindow.h"

template <typename Steps>
bool CPdfWriter::CopyObjectWith(Steps& steps, const ST_OBJECT_INFO& object) {
    // The failure of a write has set its text already.
    auto failed = [this] {
        if constexpr (Steps::kResetOnFailure)
            ResetWriter();
        else
            static_cast<void>(this);  // the split's copy keeps its writer as it is
        return false;
    };
    // The object starts where the work file ends now.
    const int64_t outputLength = m_workFile.Length();
    if (outputLength < 0) return FailWith(CannotAccessText());
    // Offsets in an output are signed 32-bit values: no object may start at
    // 2 GiB or beyond.
    if (outputLength > kMaxOutputOffset) {
        FailWith(OutputTooLargeText());
        return failed();
    }
    m_nOutputLength = outputLength;

    // The lookups give only entries at their objects' own headers. One that
    // is not would bring another object's text under its number: the copy
    // ends as for a missing object. (An offset outside the source fails
    // below, as a damaged table does.)
    if (object.nOffset >= 0 && object.nOffset < m_nFileLength && !HeaderNamesObject(object)) {
        FailWith(MissingObjectText(object.nObjectNumber));
        return failed();
    }

    ObjectCopyState copy;
    copy.readPos = object.nOffset;
    copy.insertInherited = IsInheritingPage(object);
    copy.pageObject = IsPageObject(object.nObjectNumber);
    SourceWindow chunk(m_file);
    bool chunkLoaded = false;
    if (!steps.Begin(object, chunk, copy, chunkLoaded)) return false;

    const ST_KEYWORD& stream = m_Keywords[KW_STREAM];
    const ST_KEYWORD& endstream = m_Keywords[KW_ENDSTREAM];
    const ST_KEYWORD& endobj = m_Keywords[KW_ENDOBJ];
    const ST_KEYWORD& parent = m_Keywords[KW_PARENT];
    auto at = [&](int32_t pos, const ST_KEYWORD& kw) { return chunk.Matches(pos, kw.pBytes.data(), kw.nLength); };

    // Keys and keywords count only in the syntax: strings and comments are
    // passed over, across chunks too.
    TextSkipper text;
    static constexpr char kLengthKey[] = "/Length";
    constexpr int32_t kLengthKeyLength = sizeof kLengthKey - 1;
    NextKeywordSearch nextReference;
    for (;;) {
        const int32_t length = NextObjectChunkLength(copy.readPos, object.nObjectNumber, Steps::kCountIn32Bits);
        if (length < 0) return false;
        // The chunk is read as the scan reaches its bytes: a small object costs a small read.
        if (!chunkLoaded) chunk.Reset(copy.readPos, ChunkWithLookahead(copy.readPos, length));
        chunkLoaded = false;
        nextReference.Reset();
        steps.ChunkStarts(copy);

        // Where the scan goes on after stream data that end beyond this chunk (-1: at the next chunk).
        int64_t resumeAt = -1;
        // Stream data whose /Length did not say where they end: up to the next
        // "endstream", bytes that no text rule reads. Returns the position to
        // go on from, or length when the data go on in the next chunk.
        auto passStreamData = [&](int32_t from) {
            for (int32_t j = from; j < length; ++j) {
                if (chunk.At(j) == 'e' && at(j, endstream)) {
                    copy.inStreamData = false;
                    copy.endstreamFound = true;
                    copy.endstreamOffset = copy.readPos + j;
                    return j + endstream.nLength;
                }
            }
            return length;
        };

        int32_t endobjPos = -1;
        int32_t i = copy.inStreamData ? passStreamData(0) : 0;
        static constexpr ByteSet kStops = ByteSet::WithOpeners("se/");
        for (; i < length; ++i) {
            const char c = chunk.At(i);
            if ((text.InText() && !kStops.Has(c)) || !text.Take(c)) continue;
            if (c == 's') {
                // Only the first "stream" that no letter precedes counts; at a
                // chunk's first byte there is nothing before it to test.
                if (!copy.streamFound && at(i, stream) && (i == 0 || !pdfchars::IsAsciiLetter(chunk.Data()[i - 1]))) {
                    copy.streamFound = true;
                    copy.streamKeyPos = i;
                    copy.streamDataPos = copy.readPos + i + stream.nLength;
                    // The data are no text: "endobj" is looked for only after
                    // them. A direct /Length that "endstream" follows says
                    // where they end; otherwise they end at "endstream".
                    const int64_t declaredEnd = EndstreamAfterDeclaredData(copy.lengthValueOffset, copy.streamDataPos);
                    if (declaredEnd >= 0) {
                        copy.endstreamFound = true;
                        copy.endstreamOffset = declaredEnd;
                        const int64_t after = declaredEnd + endstream.nLength;
                        if (after - copy.readPos >= length) {
                            resumeAt = after;
                            break;
                        }
                        i = static_cast<int32_t>(after - copy.readPos) - 1;
                    } else {
                        copy.inStreamData = true;
                        i = passStreamData(i + stream.nLength) - 1;
                    }
                }
            } else if (c == 'e') {
                if (at(i, endstream)) {
                    copy.endstreamFound = true;
                    copy.endstreamOffset = copy.readPos + i;
                } else if (at(i, endobj)) {
                    endobjPos = i;
                    break;
                }
            } else if (c == '/') {
                if (copy.pageObject && at(i, parent)) {
                    steps.ParentAt(chunk, i, length, nextReference, copy);
                } else if (chunk.Matches(i, kLengthKey, kLengthKeyLength) && i + kLengthKeyLength < chunk.Length() &&
                           !pdfchars::IsRegular(chunk.At(i + kLengthKeyLength))) {
                    copy.lengthValueOffset = copy.readPos + i + kLengthKeyLength;
                }
            }
        }

        if (endobjPos >= 0) {
            const bool ok = copy.streamFound && copy.endstreamFound ? WriteStreamObject(steps, chunk.Data(), copy)
                                                                    : steps.WriteTail(copy, chunk.Data(), endobjPos);
            return ok ? steps.Copied() : failed();
        }
        bool ok = true;
        if (!copy.streamFound) {
            ok = steps.WriteText(copy, chunk.All(), length);
        } else if (!copy.streamHeadWritten) {
            std::string head;
            ok = steps.StreamHead(copy, chunk.Data(), copy.streamKeyPos + stream.nLength, head);
            // What was gathered before a failure is written all the same.
            if (!head.empty()) ok = AppendToOutput(head) && ok;
            copy.streamHeadWritten = true;
        }
        if (!ok) return failed();
        // Stream data are read again in one piece at the end.
        copy.readPos = resumeAt >= 0 ? resumeAt : copy.readPos + length;
    }
}

template <typename Steps>
bool CPdfWriter::WriteStreamObject(Steps& steps, const char* chunk, ObjectCopyState& copy) {
    std::string piece;
    bool ok = copy.streamHeadWritten ||
              steps.StreamHead(copy, chunk, copy.streamKeyPos + m_Keywords[KW_STREAM].nLength, piece);
    if (ok) ok = BuildStreamTail(copy.streamDataPos, copy.endstreamOffset, piece);
    if (!ok) {
        if (!piece.empty()) AppendToOutput(piece);  // the head stands, as it would have been written first
        return false;
    }
    return AppendToOutput(piece);
}
