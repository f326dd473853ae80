// PDF value classes: the shared byte buffer, the value base, references and strings.
#pragma once

#include <cstdint>
#include <string>

class PdfEncrypt;

// Where a value is written. No output device exists in the program; values
// are only ever read, but they can describe themselves in PDF syntax.
class PdfOutputDevice {
public:
    virtual ~PdfOutputDevice() = default;
    virtual void Write(const char* bytes, size_t length) = 0;
    void Print(const char* format, ...);
};

// One reference-counted byte record. A holder is a pointer to a record that
// may be absent (no data, size 0). Counts are plain integers: a shared value
// must stay on one thread.
struct SharedByteBuffer {
    static constexpr int32_t kInlineSize = 32;

    int32_t capacity = 0;
    int32_t size = 0;
    int32_t referenceCount = 0;
    char* heapBlock = nullptr;
    char inlineArea[kInlineSize] = {};
    bool ownsHeapBlock = false;
    bool onHeap = false;

    char* Data() { return onHeap ? heapBlock : inlineArea; }
    const char* Data() const { return onHeap ? heapBlock : inlineArea; }

    // Makes the holder's data at least n bytes, private to this holder, of size n.
    static void Resize(SharedByteBuffer*& holder, int32_t n);
    // Replaces a shared record by a private copy with extra more bytes of capacity.
    static void Detach(SharedByteBuffer*& holder, int32_t extra);
    // The target drops its record and shares the source's.
    static void Assign(SharedByteBuffer*& target, SharedByteBuffer* source);
    // Drops the holder's record; the holder becomes absent.
    static void Release(SharedByteBuffer*& holder);

    static char* DataOf(SharedByteBuffer* holder) { return holder ? holder->Data() : nullptr; }
    static int32_t SizeOf(const SharedByteBuffer* holder) { return holder ? holder->size : 0; }
};

// Abstract base of PDF values.
class PdfDataType {
public:
    virtual ~PdfDataType() = default;
    virtual void WriteTo(PdfOutputDevice& device, PdfEncrypt* encrypt = nullptr) const = 0;
    virtual bool IsModified() const { return false; }
    virtual void SetModified(bool) {}
};

// An indirect reference: object number and generation.
class PdfReference : public PdfDataType {
public:
    PdfReference() = default;
    PdfReference(int32_t objectNumber, int32_t generation) : m_nObjectNumber(objectNumber), m_nGeneration(generation) {}
    void WriteTo(PdfOutputDevice& device, PdfEncrypt* encrypt = nullptr) const override;

    int32_t ObjectNumber() const { return m_nObjectNumber; }
    int32_t Generation() const { return m_nGeneration; }
    void SetObjectNumber(int32_t n) { m_nObjectNumber = n; }
    void SetGeneration(int32_t g) { m_nGeneration = g; }

private:
    int32_t m_nObjectNumber = 0;
    int32_t m_nGeneration = 0;
};

// A PDF string value. Its buffer holds the bytes followed by two zero bytes.
class PdfString : public PdfDataType {
public:
    PdfString() = default;
    // Text-string construction: a leading FE FF is dropped and marks the value
    // as Unicode; a value beginning with FF FE has its byte pairs swapped.
    PdfString(const char* bytes, int32_t length, bool hex = false);
    // The bytes exactly as given: for binary values (keys, hashes, IDs), where
    // a first pair FE FF or FF FE is data, not a byte-order mark.
    static PdfString FromBinary(const char* bytes, int32_t length, bool hex = false);

    PdfString(const PdfString& other);
    PdfString& operator=(const PdfString& other);
    ~PdfString() override;

    void WriteTo(PdfOutputDevice& device, PdfEncrypt* encrypt = nullptr) const override;

    const char* GetData() const { return m_pBuffer ? m_pBuffer->Data() : nullptr; }
    int32_t GetLength() const { return m_pBuffer ? m_pBuffer->size - 2 : 0; }
    bool IsHex() const { return m_bHex; }
    bool IsUnicode() const { return m_bUnicode; }
    const SharedByteBuffer* Buffer() const { return m_pBuffer; }

private:
    void Store(const char* bytes, int32_t length);

    SharedByteBuffer* m_pBuffer = nullptr;
    bool m_bHex = false;
    bool m_bUnicode = false;
};

// The empty value, built with the program's other static objects.
extern const PdfString g_emptyPdfString;
