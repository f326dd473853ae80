// PDF stream classes: an input device over a block of bytes, its shared
// holder, and the input and output stream interfaces.
#pragma once

#include <cstdint>
#include <ios>
#include <istream>
#include <streambuf>
#include <string>

// Gives a stream the classic "C" locale, so that no user setting changes how
// PDF input is read. Locale errors are ignored.
void ImbueClassicLocale(std::ios_base& stream);

// A read-only stream buffer that owns its bytes: the device's input string
// stream, without the second copy that a standard string stream makes.
class OwnedByteStreamBuf : public std::streambuf {
public:
    explicit OwnedByteStreamBuf(std::string bytes);

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir origin, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    std::string m_bytes;
};

// An input device over a private copy of a block of bytes.
class PdfInputDevice {
public:
    PdfInputDevice(const char* bytes, int32_t length);
    virtual ~PdfInputDevice();
    PdfInputDevice(const PdfInputDevice&) = delete;
    PdfInputDevice& operator=(const PdfInputDevice&) = delete;

    virtual void CloseDevice() {}
    virtual int64_t Tell() const;  // -1 when failed or bad
    virtual int ReadChar();        // the next byte, consumed; -1 at the end
    virtual int PeekChar() const;  // the next byte, left in place; -1 at the end
    virtual void Seek(int64_t offset, std::ios_base::seekdir origin = std::ios_base::beg);
    // Reads up to n bytes; returns the count read (fewer at the end of the data).
    virtual int32_t ReadBlock(char* buffer, int32_t n);
    virtual bool IsEof() const;
    virtual bool IsBad() const;
    virtual void ClearState(std::ios_base::iostate state = std::ios_base::goodbit);

private:
    OwnedByteStreamBuf* m_pBuffer = nullptr;
    std::istream* m_pStream = nullptr;
    bool m_bOwnsStream = false;
    bool m_bSeekable = false;
};

// A reference-counted holder of one device. Counts are plain integers.
struct SharedInputDevice {
    PdfInputDevice* device = nullptr;
    int32_t referenceCount = 0;

    // A new holder with count 1 over a new device over the bytes.
    static SharedInputDevice* Create(const char* bytes, int32_t length);
    // Count - 1; at 0 the device is closed and destroyed and the holder freed.
    static void Release(SharedInputDevice*& holder);
};

// Abstract input stream.
class PdfInputStream {
public:
    virtual ~PdfInputStream() = default;
    // Reads up to n bytes into buffer; returns the count read.
    virtual int32_t Read(char* buffer, int32_t n) = 0;
};

// The input stream that reads from a device (not owned).
class PdfDeviceInputStream : public PdfInputStream {
public:
    explicit PdfDeviceInputStream(PdfInputDevice* device) : m_pDevice(device) {}
    int32_t Read(char* buffer, int32_t n) override;

private:
    PdfInputDevice* m_pDevice;
};

// Abstract output stream.
class PdfOutputStream {
public:
    virtual ~PdfOutputStream() = default;
    virtual int32_t Write(const char* buffer, int32_t n) = 0;
    virtual void Close() = 0;
};
