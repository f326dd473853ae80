// CPdfWriter: the decryption set-up for encrypted sources, stream data and string decryption.
#include "engine/PdfWriter.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "engine/PdfChars.h"
#include "engine/PdfEncryptRC4.h"
#include "engine/PdfInputStream.h"
#include "engine/PdfObjectSyntax.h"
#include "engine/PdfString.h"
#include "engine/PdfWriterOwner.h"
#include "engine/SharedTexts.h"
#include "platform/core/Text.h"

namespace {

// At text[pos], the start of a string: '(' or a '<' that does not open a dictionary.
bool StringStartsAt(const char* text, int32_t pos, int32_t end) {
    if (text[pos] == '(') return true;
    return text[pos] == '<' && !(pos + 1 < end && text[pos + 1] == '<');
}

// The position just past the string that starts at pos, or -1 when it is not closed before end.
int32_t StringEnd(const char* text, int32_t pos, int32_t end) {
    size_t e = text[pos] == '(' ? pdfstring::FindLiteralEnd(text, static_cast<size_t>(pos), static_cast<size_t>(end))
                                : pdfstring::FindHexEnd(text, static_cast<size_t>(pos), static_cast<size_t>(end));
    return e == pdfstring::kNotClosed ? -1 : static_cast<int32_t>(e);
}

// The value of the string from pos to end (just past its closing delimiter).
std::string StringValue(const char* text, int32_t pos, int32_t end, bool& hex) {
    hex = text[pos] == '<';
    const char* body = text + pos + 1;
    size_t length = static_cast<size_t>(end - pos - 2);
    if (!hex) return pdfstring::DecodeLiteral(body, length);
    std::string digits = pdfstring::HexDigitsOf(body, length);
    return pdfstring::HexToBytes(digits.data(), digits.size());
}

std::unique_ptr<unsigned char[]> Buffer(const std::string& bytes, size_t zeros) {
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[bytes.size() + zeros]());
    if (!bytes.empty()) std::memcpy(buffer.get(), bytes.data(), bytes.size());
    return buffer;
}

}  // namespace

bool CPdfWriter::StartSourceDecryption() {
    if (!m_bNewDocument) return true;
    // Every source's key and dictionary are its own: nothing of the source
    // read before is kept, whether this one is encrypted or not.
    m_pEncrypt.reset();
    m_encryptParams.Reset();
    // The newest trailer that speaks of /Encrypt decides.
    const ST_TRAILER* encrypted = nullptr;
    for (const ST_TRAILER& trailer : m_lstTrailers) {
        if (trailer.nEncrypt != 0 || trailer.bEncryptInline) {
            encrypted = &trailer;
            break;
        }
    }
    if (!encrypted) return true;
    if (encrypted->nEncrypt == 0) {
        // A dictionary written inline cannot be read by the set-up: refused
        // rather than copied still encrypted.
        return FailWith(kUnsupportedEncryptionText);
    }
    // The ID comes with the first trailer that has both; without any /ID the
    // document ID is empty, as PDF readers take it.
    const ST_TRAILER* chosen = encrypted;
    for (const ST_TRAILER& trailer : m_lstTrailers) {
        if (trailer.nEncrypt != 0 && !trailer.strID.empty()) {
            chosen = &trailer;
            break;
        }
    }
    m_bDecryptStreams = true;
    return SetUpDecryption(chosen->nEncrypt, chosen->strID);
}

bool CPdfWriter::SetUpDecryption(int nEncrypt, const std::u16string& id) {
    m_encryptParams.nEncryptObject = nEncrypt;
    m_encryptParams.nEncryptGeneration = 0;
    ReadDocumentId(id);
    if (!KeepGoing()) return FailWith(kAbortedWritingText);
    ReadEncryptObject(nEncrypt);
    if (!CreateSecurityHandler() || !AcceptPassword()) return false;
    m_bNewDocument = false;
    return true;
}

// The first string of the /ID array, read as a PDF string.
void CPdfWriter::ReadDocumentId(const std::u16string& id) {
    ST_ENCRYPT_PARAMS& params = m_encryptParams;
    std::string text = platform::NarrowToBytes(id);
    const char* t = text.data();
    auto end = static_cast<int32_t>(text.size());
    int32_t pos = 0;
    while (pos < end && (pdfchars::IsPdfWhiteSpace(t[pos]) || t[pos] == '[')) ++pos;
    std::string value;
    bool hex = false;
    if (pos < end && StringStartsAt(t, pos, end)) {
        int32_t stop = StringEnd(t, pos, end);
        if (stop < 0) {
            // Cut short: take what there is.
            text += t[pos] == '(' ? ')' : '>';
            t = text.data();
            stop = static_cast<int32_t>(text.size());
        }
        hex = t[pos] == '<';
        value = hex ? pdfstring::HexDigitsOf(t + pos + 1, static_cast<size_t>(stop - pos - 2))
                    : pdfstring::DecodeLiteral(t + pos + 1, static_cast<size_t>(stop - pos - 2));
    }
    params.pID = Buffer(value, 1);
    params.nIDLength = static_cast<int>(value.size());
    params.bIDHex = hex;
}

// The dictionary's object, read whole by its tokens.
void CPdfWriter::ReadEncryptObject(int nEncrypt) {
    ST_OBJECT_INFO entry;
    if (!FindReadableObject(entry, nEncrypt)) return;
    const std::string text = ReadObjectText(entry);
    ReadEncryptDictionary(text.data(), static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX)));
}

bool CPdfWriter::CreateSecurityHandler() {
    const ST_ENCRYPT_PARAMS& params = m_encryptParams;
    if (!params.pO || !params.pU) return FailWith(kUnsupportedEncryptionText);
    PdfString O = PdfString::FromBinary(reinterpret_cast<const char*>(params.pO.get()), params.nOLength, params.bOHex);
    PdfString U = PdfString::FromBinary(reinterpret_cast<const char*>(params.pU.get()), params.nULength, params.bUHex);
    if (params.nV == 1 && params.nR == 2) {
        m_pEncrypt = std::make_unique<PdfEncryptRC4>(O, U, params.nP, params.nR, 0, 40);
    } else if (params.nV == 2 && params.nR == 3 && params.nLength >= 40 && params.nLength <= 128) {
        m_pEncrypt = std::make_unique<PdfEncryptRC4>(O, U, params.nP, params.nR, 1, params.nLength);
    } else {
        // Other handlers, and key lengths the RC4 handler has no room for.
        return FailWith(kUnsupportedEncryptionText);
    }
    return true;
}

bool CPdfWriter::AcceptPassword() {
    const ST_ENCRYPT_PARAMS& params = m_encryptParams;
    std::string idBytes(reinterpret_cast<const char*>(params.pID.get()), static_cast<size_t>(params.nIDLength));
    if (params.bIDHex) idBytes = pdfstring::HexToBytes(idBytes.data(), idBytes.size());
    PdfString documentId = PdfString::FromBinary(idBytes.data(), static_cast<int32_t>(idBytes.size()), params.bIDHex);

    if (m_pEncrypt->VerifyPassword(std::string(), documentId)) return true;
    std::u16string typed;
    if (!m_pOwner || !m_pOwner->AskPassword(m_strFileName, typed)) {
        m_bPasswordFailed = true;
        m_bNewDocument = false;
        return FailWith(kPasswordCancelledText);
    }
    std::string password = platform::NarrowToBytes(typed);
    bool accepted = m_pEncrypt->VerifyPassword(password, documentId);
    std::fill(password.begin(), password.end(), '\0');
    std::fill(typed.begin(), typed.end(), u'\0');
    if (!accepted) {
        m_bNewDocument = false;
        m_bPasswordFailed = true;
        return FailWith(kWrongPasswordText);
    }
    return true;
}

// The dictionary's own keys, read by the format's tokens: any white space
// and comments may part keys and values.
void CPdfWriter::ReadEncryptDictionary(const char* text, int32_t length) {
    ST_ENCRYPT_PARAMS& params = m_encryptParams;
    pdfsyntax::ForEachOwnEntry(std::string_view(text, static_cast<size_t>(std::max<int32_t>(length, 0))), [&](std::string_view key,
                                                                                       std::string_view value) {
        if (key == "/R") {
            params.nR = platform::ReadInt32(value);
        } else if (key == "/V") {
            params.nV = platform::ReadInt32(value);
        } else if (key == "/P") {
            // Written signed (-4) or as its unsigned 32-bit form (4294967292).
            params.nP = static_cast<int>(static_cast<uint32_t>(platform::ReadInt64(value)));
        } else if (key == "/Length") {
            params.nLength = platform::ReadInt32(value);
        } else if (key == "/O" || key == "/U") {
            const auto end = static_cast<int32_t>(value.size());
            if (end == 0 || !StringStartsAt(value.data(), 0, end) || StringEnd(value.data(), 0, end) != end) return;
            bool hex = false;
            const std::string bytes = StringValue(value.data(), 0, end, hex);
            if (key == "/O") {
                params.pO = Buffer(bytes, 2);
                params.nOLength = static_cast<int>(bytes.size());
                params.bOHex = hex;
            } else {
                params.pU = Buffer(bytes, 2);
                params.nULength = static_cast<int>(bytes.size());
                params.bUHex = hex;
            }
        }
    });
}

bool CPdfWriter::DecryptStreamData(unsigned char* output, const unsigned char* input, int count) {
    if (!m_pEncrypt) {
        if (count > 0 && output != input) std::memmove(output, input, static_cast<size_t>(count));
        return true;
    }
    m_pEncrypt->SetCurrentReference(m_nDecryptObject, m_nDecryptGeneration);
    SharedInputDevice* device = SharedInputDevice::Create(reinterpret_cast<const char*>(input), count);
    PdfDeviceInputStream source(device->device);
    PdfInputStream* decrypting = m_pEncrypt->MakeDecryptStream(&source);
    if (!decrypting) {
        SharedInputDevice::Release(device);
        return false;
    }
    decrypting->Read(reinterpret_cast<char*>(output), count);
    SharedInputDevice::Release(device);
    delete decrypting;
    return true;
}

void CPdfWriter::BeginObjectStrings() { m_stringRewriter.Begin(); }

void CPdfWriter::DecryptObjectStrings(std::string& text, bool textEnds) {
    // The encryption dictionary's own strings are not encrypted.
    if (!m_bDecryptStreams || !m_pEncrypt || m_nDecryptObject == m_encryptParams.nEncryptObject) return;
    m_pEncrypt->SetCurrentReference(m_nDecryptObject, m_nDecryptGeneration);
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    m_stringRewriter.Feed(text.data(), text.size(), *m_pEncrypt, out);
    if (textEnds) m_stringRewriter.Flush(out);
    text.swap(out);
}
