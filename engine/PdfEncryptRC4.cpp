// PdfEncryptRC4: password tests, file and object keys, and the RC4 streams.
#include "engine/PdfEncryptRC4.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/Md5.h"

const unsigned char PdfEncryptRC4::kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                                   0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                                   0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

void PdfEncrypt::EncryptStringInPlace(std::string& bytes) {
    if (!bytes.empty()) EncryptBuffer(reinterpret_cast<unsigned char*>(&bytes[0]), static_cast<int32_t>(bytes.size()));
}

namespace {
// Zero-fills first, so an O or U shorter than 32 bytes leaves zeros in its tail, while a longer
// one is cut at 32. For example, a 20-byte value fills bytes 0 to 19 and leaves 20 to 31 at zero.
void CopyFirst32(const PdfString& value, unsigned char out[32]) {
    std::memset(out, 0, 32);
    int32_t n = std::min<int32_t>(value.GetLength(), 32);
    if (n > 0) std::memcpy(out, value.GetData(), static_cast<size_t>(n));
}
}  // namespace

PdfEncryptRC4::PdfEncryptRC4(const PdfString& O, const PdfString& U, int32_t P, int R, int algorithm,
                             int keyLengthBits) {
    m_nAlgorithm = algorithm;
    m_nRevision = R;
    m_nPermissions = P;
    m_nKeyLengthBits = keyLengthBits;
    // The key buffers hold 16 bytes; the caller only passes 40 to 128 bits.
    m_nKeyLength = std::clamp(keyLengthBits / 8, 5, 16);
    CopyFirst32(O, m_O);
    CopyFirst32(U, m_U);
}

// A 5-byte password gives its 5 bytes followed by the first 27 bytes of kPadding. An empty
// password gives kPadding whole, and bytes past the 32nd are dropped.
void PdfEncryptRC4::MakePaddedPassword(const std::string& password, unsigned char padded[32]) const {
    size_t n = std::min<size_t>(password.size(), 32);
    std::memcpy(padded, password.data(), n);
    std::memcpy(padded + n, kPadding, 32 - n);
}

// Hashes the padded password, O, P and the document id into the file key, then builds the U value
// that this key would give, for CompareKeyBytes. m_documentId must be set before the call, as
// VerifyPassword does.
void PdfEncryptRC4::ComputeFileKey(const unsigned char padded[32], unsigned char computedU[32]) {
    const int n = m_nKeyLength;
    unsigned char digest[16];
    Md5 md5;
    md5.Update(padded, 32);
    md5.Update(m_O, 32);
    unsigned char p[4];
    // P's bytes go in low byte first: P = -4 (0xFFFFFFFC) gives FC FF FF FF.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(static_cast<uint32_t>(m_nPermissions) >> (8 * i));
    md5.Update(p, 4);
    md5.Update(m_documentId.data(), m_documentId.size());
    md5.Final(digest);
    if (m_nRevision == 3) {
        // Each pass hashes only the first n bytes of the previous digest, in place. With a 40-bit
        // key (n = 5), each of the 50 passes hashes 5 bytes.
        for (int pass = 0; pass < 50; ++pass) Md5::Digest(digest, static_cast<size_t>(n), digest);
    }
    std::memcpy(m_fileKey, digest, static_cast<size_t>(n));

    if (m_nRevision == 3) {
        unsigned char hash[16];
        Md5 md5u;
        md5u.Update(kPadding, 32);
        md5u.Update(m_documentId.data(), m_documentId.size());
        md5u.Final(hash);
        unsigned char key[16];
        for (int pass = 0; pass < 20; ++pass) {
            // Pass i uses the file key with every byte XORed with i, for i from 0 to 19. Only 16
            // bytes of the result are compared, so the other 16 are zeroed.
            for (int k = 0; k < n; ++k) key[k] = static_cast<unsigned char>(m_fileKey[k] ^ pass);
            RC4WithCache(key, n, hash, 16, hash);
        }
        std::memcpy(computedU, hash, 16);
        std::memset(computedU + 16, 0, 16);
    } else {
        // Revision 2's U is the padding encrypted under the file key, all 32 bytes of it.
        RC4WithCache(m_fileKey, n, kPadding, 32, computedU);
    }
}

bool PdfEncryptRC4::CompareKeyBytes(const unsigned char computed[32], const unsigned char stored[32]) const {
    // In revision 3 only the first 16 bytes carry the computed value, so the stored tail is not
    // compared.
    return std::memcmp(computed, stored, m_nRevision == 3 ? 16 : 32) == 0;
}

// Treats the padded password as the owner's and decrypts O with a key from its digest, giving the
// padded user password. VerifyPassword then runs the result through ComputeFileKey. Revision 3
// undoes ComputeFileKey's 20 passes in reverse, from key XOR 19 down to key XOR 0.
void PdfEncryptRC4::RecoverUserPassword(const unsigned char paddedOwner[32], unsigned char paddedUser[32]) {
    const int n = m_nKeyLength;
    unsigned char digest[16];
    Md5::Digest(paddedOwner, 32, digest);
    if (m_nRevision == 3) {
        for (int pass = 0; pass < 50; ++pass) Md5::Digest(digest, static_cast<size_t>(n), digest);
        std::memcpy(paddedUser, m_O, 32);
        unsigned char key[16];
        for (int pass = 19; pass >= 0; --pass) {
            for (int k = 0; k < n; ++k) key[k] = static_cast<unsigned char>(digest[k] ^ pass);
            RC4WithCache(key, n, paddedUser, 32, paddedUser);
        }
    } else {
        // Revision 2 always uses a 5-byte key here, whatever m_nKeyLength holds.
        RC4WithCache(digest, 5, m_O, 32, paddedUser);
    }
}

namespace {
// Overwrites a buffer in a way the compiler may not leave out.
void Wipe(void* buffer, size_t size) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(buffer);
    while (size--) *p++ = 0;
}
}  // namespace

bool PdfEncryptRC4::VerifyPassword(const std::string& password, const PdfString& documentId) {
    // The id is hashed into both the file key and the revision-3 U, so it is stored before any key
    // is computed.
    m_documentId.assign(documentId.GetData() ? documentId.GetData() : "",
                        static_cast<size_t>(std::max<int32_t>(documentId.GetLength(), 0)));
    // Once the key is made, no padded form of the password is kept: the file
    // key is all that decrypting needs.
    unsigned char padded[32];
    unsigned char computedU[32];
    unsigned char candidate[32];
    MakePaddedPassword(password, padded);
    ComputeFileKey(padded, computedU);
    // The password is tried as the user password first, then as the owner password. m_fileKey
    // keeps the key from the last ComputeFileKey call, which after two failures is the owner
    // attempt's key.
    bool accepted = CompareKeyBytes(computedU, m_U);
    if (!accepted) {
        RecoverUserPassword(padded, candidate);
        ComputeFileKey(candidate, computedU);
        accepted = CompareKeyBytes(computedU, m_U);
    }
    Wipe(padded, sizeof padded);
    Wipe(candidate, sizeof candidate);
    Wipe(computedU, sizeof computedU);
    return accepted;
}

// Hashes the file key followed by the object number's low three bytes and the generation's low two
// bytes, and keeps min(n + 5, 16) bytes of the digest. n = 5 gives a 10-byte key; n = 16 hashes 21
// bytes, which input holds exactly, and gives a 16-byte key.
int PdfEncryptRC4::ComputeObjectKey(unsigned char key[16]) const {
    const int n = m_nKeyLength;
    unsigned char input[21];
    std::memcpy(input, m_fileKey, static_cast<size_t>(n));
    auto object = static_cast<uint32_t>(m_nCurrentObject);
    auto generation = static_cast<uint32_t>(m_nCurrentGeneration);
    input[n] = static_cast<unsigned char>(object);
    input[n + 1] = static_cast<unsigned char>(object >> 8);
    input[n + 2] = static_cast<unsigned char>(object >> 16);
    input[n + 3] = static_cast<unsigned char>(generation);
    input[n + 4] = static_cast<unsigned char>(generation >> 8);
    unsigned char digest[16];
    Md5::Digest(input, static_cast<size_t>(n + 5), digest);
    int length = std::min(n + 5, 16);
    std::memcpy(key, digest, static_cast<size_t>(length));
    return length;
}

void PdfEncryptRC4::ScheduleWithCache(const unsigned char* key, int keyLength, RC4State& state) {
    // This is a one-entry cache. A key equal to the last one scheduled copies the saved starting
    // state instead of running the schedule again. The caller works on its own copy, so the cached
    // state never advances. The strings of one object share a key this way, while the 20
    // revision-3 passes each replace the entry.
    if (m_nRc4CacheKeyLength == keyLength && std::memcmp(m_rc4CacheKey, key, static_cast<size_t>(keyLength)) == 0) {
        state = m_rc4CacheState;
        return;
    }
    RC4KeySchedule(state, key, static_cast<size_t>(keyLength));
    std::memcpy(m_rc4CacheKey, key, static_cast<size_t>(keyLength));
    m_nRc4CacheKeyLength = keyLength;
    m_rc4CacheState = state;
}

void PdfEncryptRC4::RC4WithCache(const unsigned char* key, int keyLength, const unsigned char* input, int32_t length,
                                 unsigned char* output) {
    RC4State state;
    ScheduleWithCache(key, keyLength, state);
    RC4Crypt(state, input, output, static_cast<size_t>(length));
}

PdfInputStream* PdfEncryptRC4::MakeDecryptStream(PdfInputStream* stream) {
    unsigned char key[16];
    int length = ComputeObjectKey(key);
    RC4State state;
    ScheduleWithCache(key, length, state);
    // The new stream starts from a copy of the scheduled state. With nothrow, a failed allocation
    // returns null.
    return new (std::nothrow) PdfRC4InputStream(stream, state);
}

PdfOutputStream* PdfEncryptRC4::MakeEncryptStream(PdfOutputStream* stream) {
    unsigned char key[16];
    int length = ComputeObjectKey(key);
    RC4State state;
    ScheduleWithCache(key, length, state);
    return new (std::nothrow) PdfRC4OutputStream(stream, state);
}

// RC4 is its own inverse, so this call decrypts as well. It uses the key of the object last given
// to SetCurrentReference.
void PdfEncryptRC4::EncryptBuffer(unsigned char* buffer, int32_t length) {
    if (length <= 0) return;
    unsigned char key[16];
    int keyLength = ComputeObjectKey(key);
    RC4WithCache(key, keyLength, buffer, length, buffer);
}

// --- Streams ---

int32_t PdfRC4InputStream::Read(char* buffer, int32_t n) {
    // m_state advances across calls, so successive reads decrypt as one continuous keystream. A
    // negative count from the wrapped stream is taken as zero bytes, and the keystream is then not
    // advanced.
    if (n <= 0) return 0;
    int32_t got = m_pStream ? m_pStream->Read(buffer, n) : 0;
    if (got < 0) got = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(buffer);
    RC4Crypt(m_state, bytes, bytes, static_cast<size_t>(got));
    return got;
}

int32_t PdfRC4OutputStream::Write(const char* buffer, int32_t n) {
    if (n <= 0 || !m_pStream) return 0;
    // The caller's buffer is const, so encryption works on a copy. The wrapped stream's return
    // value is passed on as is.
    std::vector<unsigned char> copy(buffer, buffer + n);
    RC4Crypt(m_state, copy.data(), copy.data(), copy.size());
    return m_pStream->Write(reinterpret_cast<const char*>(copy.data()), n);
}
