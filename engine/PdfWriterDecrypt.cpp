// CPdfWriter: the decryption set-up for encrypted sources, stream data and string decryption.
#include "engine/PdfWriter.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "engine/PdfChars.h"
#include "engine/PdfEncryptRC4.h"
#include "engine/PdfInputStream.h"
#include "engine/PdfString.h"
#include "engine/PdfWriterOwner.h"
#include "engine/SharedTexts.h"
#include "platform/core/Text.h"

namespace {

bool DictionaryOpensAt(const char* text, int32_t pos, int32_t end) {
    return text[pos] == '<' && pos + 1 < end && text[pos + 1] == '<';
}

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
    m_pEncrypt.reset();
    // Every source's dictionary is read from fresh values: a key that it
    // lacks must not keep the value of the source read before.
    m_encryptParams.Reset();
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

// The dictionary text: up to one window from the object's offset.
void CPdfWriter::ReadEncryptObject(int nEncrypt) {
    ST_OBJECT_INFO entry;
    FindObjectEntry(entry, nEncrypt);
    std::vector<char> window(static_cast<size_t>(kWindowSize) + 2, '\0');
    auto length = static_cast<int32_t>(m_file.ReadAt(entry.nOffset, window.data(), kWindowSize));
    ReadEncryptDictionary(window.data(), length);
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

// Lines of the dictionary text up to "endobj". A string may hold any byte, so
// a line break or "endobj" inside one does not count.
void CPdfWriter::ReadEncryptDictionary(const char* text, int32_t length) {
    int32_t lineStart = 0;
    bool sawBreak = false;
    int32_t endobj = -1;
    for (int32_t pos = 0; pos < length;) {
        if (KeywordAt(text, length, pos, KW_ENDOBJ)) {
            endobj = pos;
            break;
        }
        if (DictionaryOpensAt(text, pos, length)) {
            pos += 2;
            continue;
        }
        if (StringStartsAt(text, pos, length)) {
            int32_t stop = StringEnd(text, pos, length);
            if (stop > 0) {
                pos = stop;
                continue;
            }
        }
        if (pdfchars::IsLineEnd(text[pos])) {
            SplitEncryptDictionary(text, lineStart, pos, length);
            sawBreak = true;
            lineStart = text[pos] == '\n' ? pos + 1 : pos;
        }
        ++pos;
    }
    if (endobj < 0) return;
    if (!sawBreak) SplitEncryptDictionary(text, 0, endobj + m_Keywords[KW_ENDOBJ].nLength, length);
    else if (lineStart < endobj) SplitEncryptDictionary(text, lineStart, endobj, length);
}

// Cuts a line into pieces at each '/' outside strings; each piece begins with its key.
void CPdfWriter::SplitEncryptDictionary(const char* text, int32_t lineStart, int32_t lineEnd, int32_t textEnd) {
    int32_t pos = lineStart;
    int32_t pieceStart = -1;
    while (pos < lineEnd) {
        if (text[pos] == '/') {
            if (pieceStart >= 0) {
                int32_t resume = ReadEncryptEntries(text, pieceStart, pos, textEnd);
                if (resume > pos) {
                    pos = resume;
                    pieceStart = -1;
                    continue;
                }
            }
            pieceStart = pos++;
            continue;
        }
        if (DictionaryOpensAt(text, pos, lineEnd)) {
            pos += 2;
            continue;
        }
        if (StringStartsAt(text, pos, lineEnd)) {
            int32_t stop = StringEnd(text, pos, textEnd);
            if (stop > 0) {
                pos = stop;
                continue;
            }
        }
        ++pos;
    }
    if (pieceStart >= 0) ReadEncryptEntries(text, pieceStart, lineEnd, textEnd);
}

// Stores the value of the piece's key. Returns the position just past the
// value when it is a string that ends after pieceEnd, else pieceEnd.
int32_t CPdfWriter::ReadEncryptEntries(const char* text, int32_t pieceStart, int32_t pieceEnd, int32_t textEnd) {
    ST_ENCRYPT_PARAMS& params = m_encryptParams;
    int32_t n = pieceEnd - pieceStart;
    const char* piece = text + pieceStart;
    if (n < 2 || piece[0] != '/') return pieceEnd;
    auto number = [&](int32_t keyLength) {
        return platform::ReadInt32(std::string_view(piece + keyLength, static_cast<size_t>(n - keyLength)));
    };
    switch (piece[1]) {
        case 'R': params.nR = number(2); return pieceEnd;
        case 'V': params.nV = number(2); return pieceEnd;
        case 'P':
            // Written signed (-4) or as its unsigned 32-bit form (4294967292).
            params.nP = static_cast<int>(static_cast<uint32_t>(
                platform::ReadInt64(std::string_view(piece + 2, static_cast<size_t>(n - 2)))));
            return pieceEnd;
        case 'L':
            if (n >= 7 && std::memcmp(piece, "/Length", 7) == 0) params.nLength = number(7);
            return pieceEnd;
        case 'O':
        case 'U': {
            int32_t pos = pieceStart + 2;
            while (pos < textEnd && pdfchars::IsPdfWhiteSpace(text[pos])) ++pos;
            if (pos >= textEnd || !StringStartsAt(text, pos, textEnd)) return pieceEnd;
            int32_t stop = StringEnd(text, pos, textEnd);
            if (stop < 0) return pieceEnd;
            bool hex = false;
            std::string value = StringValue(text, pos, stop, hex);
            if (piece[1] == 'O') {
                params.pO = Buffer(value, 2);
                params.nOLength = static_cast<int>(value.size());
                params.bOHex = hex;
            } else {
                params.pU = Buffer(value, 2);
                params.nULength = static_cast<int>(value.size());
                params.bUHex = hex;
            }
            return stop > pieceEnd ? stop : pieceEnd;
        }
        default:
            return pieceEnd;
    }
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
