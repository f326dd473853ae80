// PDF value classes: shared byte buffers, references and strings.
#include "engine/PdfString.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "engine/PdfEncryptRC4.h"

// Default-built, so its buffer is absent: GetData gives null and GetLength gives 0.
const PdfString g_emptyPdfString;

void PdfOutputDevice::Print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // A null buffer makes vsnprintf only measure; args is copied first because a va_list that has
    // been used once cannot be read again.
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A negative n (a format error) or a zero n writes nothing; the vector has room for the
    // terminator, which is not passed to Write.
    if (n > 0) {
        std::vector<char> text(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        Write(text.data(), static_cast<size_t>(n));
    }
    va_end(args);
}

// --- SharedByteBuffer ---

namespace {
char* AllocateBlock(int32_t n) {
    char* block = static_cast<char*>(std::malloc(static_cast<size_t>(n)));
    // A failed malloc becomes std::bad_alloc, so callers see the same error as from new.
    if (!block) throw std::bad_alloc();
    return block;
}
}  // namespace

void SharedByteBuffer::Resize(SharedByteBuffer*& holder, int32_t n) {
    // An absent holder gets a new record owned by it alone; n up to kInlineSize uses the inline
    // area, so n = 10 gives capacity 32 inline, while n = 40 gives a 40-byte heap block.
    if (!holder) {
        auto* record = new SharedByteBuffer;
        record->referenceCount = 1;
        record->ownsHeapBlock = true;
        record->capacity = n > kInlineSize ? n : kInlineSize;
        if (n > kInlineSize) {
            record->heapBlock = AllocateBlock(n);
            record->onHeap = true;
        }
        record->size = n;
        holder = record;
        return;
    }
    // A shared record is first replaced by a private copy with room for n, so writing into it
    // cannot change what other holders see.
    if (holder->referenceCount > 1) Detach(holder, holder->capacity < n ? n - holder->capacity : 0);
    if (holder->capacity < n) {
        // Capacity at least doubles: from 40, asking for 50 gives 80, while asking for 100 gives
        // 100.
        int32_t newCapacity = holder->capacity * 2;
        if (newCapacity < n) newCapacity = n;
        // A heap block this record owns is grown with realloc; inline data, or a block it does not
        // own, is copied into a new block that it owns.
        if (holder->onHeap && holder->ownsHeapBlock) {
            char* block = static_cast<char*>(std::realloc(holder->heapBlock, static_cast<size_t>(newCapacity)));
            if (!block) throw std::bad_alloc();
            holder->heapBlock = block;
        } else {
            char* block = AllocateBlock(newCapacity);
            std::memcpy(block, holder->Data(), static_cast<size_t>(holder->size));
            holder->heapBlock = block;
            holder->onHeap = true;
            holder->ownsHeapBlock = true;
        }
        holder->capacity = newCapacity;
    }
    // Shrinking only lowers size; the capacity and the block are kept.
    holder->size = n;
}

void SharedByteBuffer::Detach(SharedByteBuffer*& holder, int32_t extra) {
    auto* record = new SharedByteBuffer;
    record->referenceCount = 1;
    record->ownsHeapBlock = true;
    int32_t capacity = holder->capacity + extra;
    // The copy gets the old capacity plus extra, never less than kInlineSize; only the old size's
    // bytes are copied.
    record->capacity = capacity > kInlineSize ? capacity : kInlineSize;
    if (record->capacity > kInlineSize) {
        record->heapBlock = AllocateBlock(record->capacity);
        record->onHeap = true;
    }
    std::memcpy(record->Data(), holder->Data(), static_cast<size_t>(holder->size));
    record->size = holder->size;
    // The old record loses this holder and is freed only if this was its last holder.
    Release(holder);
    holder = record;
}

void SharedByteBuffer::Assign(SharedByteBuffer*& target, SharedByteBuffer* source) {
    // Returning early on self-assignment keeps Release from freeing the record before its count is
    // raised again.
    if (target == source) return;
    Release(target);
    if (source) ++source->referenceCount;
    target = source;
}

void SharedByteBuffer::Release(SharedByteBuffer*& holder) {
    if (!holder) return;
    // The record, and any heap block it owns, is freed by its last holder; the holder is set to
    // null either way.
    if (--holder->referenceCount == 0) {
        if (holder->onHeap && holder->ownsHeapBlock) std::free(holder->heapBlock);
        delete holder;
    }
    holder = nullptr;
}

// --- PdfReference ---

void PdfReference::WriteTo(PdfOutputDevice& device, PdfEncrypt*) const {
    // Writes, for example, "12 0 R"; the encryption handler is ignored.
    device.Print("%i %i R", m_nObjectNumber, m_nGeneration);
}

// --- PdfString ---

PdfString::PdfString(const char* bytes, int32_t length, bool hex) : m_bHex(hex) {
    // A null bytes pointer leaves the buffer absent (length 0), whatever length says.
    if (!bytes) return;
    bool swap = false;
    if (length >= 2) {
        auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
        // The FE FF mark is stripped and remembered in m_bUnicode; WriteTo writes it back in front
        // of the data.
        if (b0 == 0xFE && b1 == 0xFF) {
            m_bUnicode = true;
            bytes += 2;
            length -= 2;
        } else if (b0 == 0xFF && b1 == 0xFE) {
            // FF FE stays in the data, but after storing, every byte pair is swapped, the mark
            // included, so the stored bytes begin FE FF while m_bUnicode stays false; with an odd
            // length, the last byte is left as it is.
            swap = true;
        }
    }
    Store(bytes, length);
    if (swap) {
        char* data = m_pBuffer->Data();
        for (int32_t i = 0; i + 1 < length; i += 2) std::swap(data[i], data[i + 1]);
    }
}

PdfString PdfString::FromBinary(const char* bytes, int32_t length, bool hex) {
    PdfString value;
    value.m_bHex = hex;
    if (bytes) value.Store(bytes, length);
    return value;
}

void PdfString::Store(const char* bytes, int32_t length) {
    if (length < 0) length = 0;
    // Two zero bytes follow the data, so it also reads as a terminated one- or two-byte string;
    // GetLength subtracts them again, and a negative length stores an empty value.
    SharedByteBuffer::Resize(m_pBuffer, length + 2);
    char* data = m_pBuffer->Data();
    if (length) std::memcpy(data, bytes, static_cast<size_t>(length));
    data[length] = 0;
    data[length + 1] = 0;
}

PdfString::PdfString(const PdfString& other) : PdfDataType(), m_bHex(other.m_bHex), m_bUnicode(other.m_bUnicode) {
    // Copies share one buffer record: its count is raised and no bytes are copied.
    SharedByteBuffer::Assign(m_pBuffer, other.m_pBuffer);
}

PdfString& PdfString::operator=(const PdfString& other) {
    m_bHex = other.m_bHex;
    m_bUnicode = other.m_bUnicode;
    SharedByteBuffer::Assign(m_pBuffer, other.m_pBuffer);
    return *this;
}

PdfString::~PdfString() { SharedByteBuffer::Release(m_pBuffer); }

void PdfString::WriteTo(PdfOutputDevice& device, PdfEncrypt* encrypt) const {
    std::string bytes;
    // The mark is restored before encryption, so it is encrypted together with the data.
    if (m_bUnicode) bytes = "\xFE\xFF";
    if (m_pBuffer) bytes.append(GetData(), static_cast<size_t>(GetLength()));
    if (encrypt) encrypt->EncryptStringInPlace(bytes);
    std::string out;
    if (m_bHex) {
        static const char kDigits[] = "0123456789ABCDEF";
        out.push_back('<');
        for (unsigned char c : bytes) {
            // Hex output uses upper-case digits, so byte 0x3A is written "3A".
            out.push_back(kDigits[c >> 4]);
            out.push_back(kDigits[c & 15]);
        }
        out.push_back('>');
    } else {
        out.push_back('(');
        for (char c : bytes) {
            switch (c) {
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                // Only the five listed control characters, the parentheses and the backslash are
                // escaped; every other byte, zero and bytes above 0x7F included, is written as it
                // is.
                case '(': case ')': case '\\': out.push_back('\\'); out.push_back(c); break;
                default: out.push_back(c);
            }
        }
        out.push_back(')');
    }
    device.Write(out.data(), out.size());
}
