// PDF stream classes: the byte-block input device, its shared holder and the device stream.
#include "engine/PdfInputStream.h"

#include <locale>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// The process-wide classic locale, made on first use; a failed creation is tried again next time.
const std::locale* ClassicLocale() {
    static std::unique_ptr<const std::locale> s_locale;
    if (!s_locale) {
        try {
            // Building the named "C" locale can throw; s_locale then stays empty, so the next call
            // tries again rather than caching the failure.
            s_locale = std::make_unique<const std::locale>("C");
        } catch (...) {
            return nullptr;
        }
    }
    return s_locale.get();
}

}  // namespace

// Locale setup can fail; in either failure the stream keeps the locale it had, so callers need not
// check.
void ImbueClassicLocale(std::ios_base& stream) {
    const std::locale* classic = ClassicLocale();
    if (!classic) return;
    try {
        stream.imbue(*classic);
    } catch (const std::runtime_error&) {
        // The stream keeps its previous locale.
    }
}

// --- OwnedByteStreamBuf ---

OwnedByteStreamBuf::OwnedByteStreamBuf(std::string bytes) : m_bytes(std::move(bytes)) {
    // An empty string gives a null, empty get area. Otherwise the pointers go into m_bytes, which
    // the buffer owns for its whole life.
    char* begin = m_bytes.empty() ? nullptr : &m_bytes[0];
    setg(begin, begin, begin ? begin + m_bytes.size() : nullptr);
}

OwnedByteStreamBuf::pos_type OwnedByteStreamBuf::seekoff(off_type offset, std::ios_base::seekdir origin,
                                                         std::ios_base::openmode which) {
    if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
    // Seeks are measured from the start of the bytes. For example, with 10 bytes and the read
    // position at 4, cur + 3 gives 7, and end - 2 gives 8.
    off_type base = origin == std::ios_base::beg ? 0 : origin == std::ios_base::cur ? gptr() - eback() : egptr() - eback();
    off_type target = base + offset;
    // A target outside 0 to the length fails with -1 and leaves the read position where it was, so
    // seeking end + 1 over 10 bytes fails.
    if (target < 0 || target > egptr() - eback()) return pos_type(off_type(-1));
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
}

OwnedByteStreamBuf::pos_type OwnedByteStreamBuf::seekpos(pos_type position, std::ios_base::openmode which) {
    return seekoff(off_type(position), std::ios_base::beg, which);
}

// --- PdfInputDevice ---

PdfInputDevice::PdfInputDevice(const char* bytes, int32_t length) {
    // If an allocation throws, the device is left with no stream, and every method below checks
    // for that and reports the end of the data.
    try {
        std::string copy;
        if (bytes && length > 0) copy.assign(bytes, static_cast<size_t>(length));
        m_pBuffer = new OwnedByteStreamBuf(std::move(copy));
        m_pStream = new std::istream(m_pBuffer);
        m_bOwnsStream = true;
        m_bSeekable = true;
    } catch (...) {
        delete m_pBuffer;
        m_pBuffer = nullptr;
        m_pStream = nullptr;
        m_bOwnsStream = false;
        return;
    }
    ImbueClassicLocale(*m_pStream);
}

PdfInputDevice::~PdfInputDevice() {
    // The stream is deleted before the buffer it reads from.
    if (m_bOwnsStream) {
        delete m_pStream;
        delete m_pBuffer;
    }
}

int64_t PdfInputDevice::Tell() const {
    if (!m_pStream || m_pStream->fail()) return -1;
    return static_cast<int64_t>(m_pStream->tellg());
}

int PdfInputDevice::ReadChar() {
    if (!m_pStream) return -1;
    int c = m_pStream->get();
    return c == std::char_traits<char>::eof() ? -1 : c;
}

int PdfInputDevice::PeekChar() const {
    if (!m_pStream) return -1;
    int c = m_pStream->peek();
    return c == std::char_traits<char>::eof() ? -1 : c;
}

void PdfInputDevice::Seek(int64_t offset, std::ios_base::seekdir origin) {
    if (m_bSeekable && m_pStream) m_pStream->seekg(static_cast<std::streamoff>(offset), origin);
}

int32_t PdfInputDevice::ReadBlock(char* buffer, int32_t n) {
    if (!m_pStream || n <= 0) return 0;
    // A short read sets failbit as well as eofbit, so Tell returns -1 until ClearState is called.
    // gcount still gives the bytes actually copied.
    m_pStream->read(buffer, n);
    return static_cast<int32_t>(m_pStream->gcount());
}

bool PdfInputDevice::IsEof() const { return !m_pStream || m_pStream->eof(); }

bool PdfInputDevice::IsBad() const { return !m_pStream || m_pStream->bad(); }

void PdfInputDevice::ClearState(std::ios_base::iostate state) {
    if (m_pStream) m_pStream->clear(state);
}

// --- SharedInputDevice ---

SharedInputDevice* SharedInputDevice::Create(const char* bytes, int32_t length) {
    // The caller holds this first reference and must Release it.
    auto* holder = new SharedInputDevice;
    holder->referenceCount = 1;
    holder->device = new PdfInputDevice(bytes, length);
    return holder;
}

void SharedInputDevice::Release(SharedInputDevice*& holder) {
    if (!holder) return;
    // Only the release that brings the count to zero closes and frees anything. The caller's
    // pointer is nulled on every call, so it cannot release twice through it.
    if (--holder->referenceCount == 0) {
        if (holder->device) {
            holder->device->CloseDevice();
            delete holder->device;
        }
        delete holder;
    }
    holder = nullptr;
}

// --- PdfDeviceInputStream ---

int32_t PdfDeviceInputStream::Read(char* buffer, int32_t n) { return m_pDevice ? m_pDevice->ReadBlock(buffer, n) : 0; }
