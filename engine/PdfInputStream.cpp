// PDF stream classes: the byte-block input device, its shared holder and the device stream.
#include "engine/PdfInputStream.h"

#include <locale>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// The process-wide classic locale, made on first use; a failed creation is tried again next time.
const std::locale* ClassicLocale() {
    static std::unique_ptr<const std::locale> s_locale;
    if (!s_locale) {
        try {
            s_locale = std::make_unique<const std::locale>("C");
        } catch (...) {
            return nullptr;
        }
    }
    return s_locale.get();
}

}  // namespace

void ImbueClassicLocale(std::ios_base& stream) {
    const std::locale* classic = ClassicLocale();
    if (!classic) return;
    try {
        stream.imbue(*classic);
    } catch (const std::runtime_error&) {
        // The stream keeps its previous locale.
    }
}

// --- PdfInputDevice ---

PdfInputDevice::PdfInputDevice(const char* bytes, int32_t length) {
    try {
        std::string copy;
        if (bytes && length > 0) copy.assign(bytes, static_cast<size_t>(length));
        m_pStream = new std::istringstream(std::move(copy), std::ios_base::in | std::ios_base::binary);
        m_bOwnsStream = true;
        m_bSeekable = true;
    } catch (...) {
        m_pStream = nullptr;
        m_bOwnsStream = false;
        return;
    }
    ImbueClassicLocale(*m_pStream);
}

PdfInputDevice::~PdfInputDevice() {
    if (m_bOwnsStream) delete m_pStream;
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
    auto* holder = new SharedInputDevice;
    holder->referenceCount = 1;
    holder->device = new PdfInputDevice(bytes, length);
    return holder;
}

void SharedInputDevice::Release(SharedInputDevice*& holder) {
    if (!holder) return;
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
