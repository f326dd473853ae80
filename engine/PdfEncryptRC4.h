// The standard security handler with RC4 keyed through MD5 (revisions 2 and 3),
// and the streams that decrypt or encrypt through it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/PdfInputStream.h"
#include "engine/PdfString.h"
#include "engine/Rc4.h"

// Base of the security handlers: the values of the encryption dictionary, the
// file key and the object whose key is in use.
class PdfEncrypt {
public:
    virtual ~PdfEncrypt() = default;
    PdfEncrypt(const PdfEncrypt&) = delete;
    PdfEncrypt& operator=(const PdfEncrypt&) = delete;

    // Derives the file key for writing an encrypted document (unused: outputs are never encrypted).
    virtual void GenerateEncryptionKey(const PdfString& documentId) = 0;
    virtual PdfOutputStream* MakeEncryptStream(PdfOutputStream* stream) = 0;
    virtual PdfInputStream* MakeDecryptStream(PdfInputStream* stream) = 0;
    // RC4 of a buffer in place under the current object's key.
    virtual void EncryptBuffer(unsigned char* buffer, int32_t length) = 0;
    virtual int32_t EncryptedLength(int32_t length) const { return length; }
    virtual int32_t DataOffset() const { return 0; }

    void EncryptStringInPlace(std::string& bytes);

    // The object whose key the next stream or string uses.
    void SetCurrentReference(int32_t objectNumber, int32_t generation) {
        m_nCurrentObject = objectNumber;
        m_nCurrentGeneration = generation;
    }
    int32_t KeyLength() const { return m_nKeyLength; }
    const unsigned char* FileKey() const { return m_fileKey; }

protected:
    PdfEncrypt() = default;

    int m_nAlgorithm = 0;     // 0 for revision 2, 1 for revision 3
    int m_nKeyLength = 5;     // bytes of the file key (5 to 16)
    int m_nRevision = 2;
    int32_t m_nPermissions = 0;
    int m_nKeyLengthBits = 40;
    unsigned char m_rc4CacheKey[16] = {};
    int m_nRc4CacheKeyLength = 0;  // 0: the cache is empty
    RC4State m_rc4CacheState;
    unsigned char m_U[32] = {};
    unsigned char m_O[32] = {};
    unsigned char m_fileKey[16] = {};
    PdfReference m_reference;
    std::string m_documentId;
    int32_t m_nCurrentObject = 0;
    int32_t m_nCurrentGeneration = 0;
};

class PdfEncryptRC4 : public PdfEncrypt {
public:
    // O and U give their first 32 bytes (missing bytes count as zeros); P is
    // /P; R is 2 or 3; keyLengthBits is 40 for revision 2, /Length for 3.
    PdfEncryptRC4(const PdfString& O, const PdfString& U, int32_t P, int R, int algorithm, int keyLengthBits);

    void GenerateEncryptionKey(const PdfString&) override {}
    PdfOutputStream* MakeEncryptStream(PdfOutputStream* stream) override;
    PdfInputStream* MakeDecryptStream(PdfInputStream* stream) override;
    void EncryptBuffer(unsigned char* buffer, int32_t length) override;

    // True when the password is the user or the owner password; the file key
    // is then the one derived from it.
    bool VerifyPassword(const std::string& password, const PdfString& documentId);

    // The key of the current object (Algorithm 3.1); returns its length.
    int ComputeObjectKey(unsigned char key[16]) const;

    static const unsigned char kPadding[32];

private:
    void MakePaddedPassword(const std::string& password, unsigned char padded[32]) const;
    void ComputeFileKey(const unsigned char padded[32], unsigned char computedU[32]);
    bool CompareKeyBytes(const unsigned char computed[32], const unsigned char stored[32]) const;
    void RecoverUserPassword(const unsigned char paddedOwner[32], unsigned char paddedUser[32]);
    // Starts state from key through the one-entry key-schedule cache.
    void ScheduleWithCache(const unsigned char* key, int keyLength, RC4State& state);
    void RC4WithCache(const unsigned char* key, int keyLength, const unsigned char* input, int32_t length,
                      unsigned char* output);
};

// Decrypts what it reads from the wrapped stream (not owned).
class PdfRC4InputStream : public PdfInputStream {
public:
    PdfRC4InputStream(PdfInputStream* stream, const RC4State& state) : m_pStream(stream), m_state(state) {}
    int32_t Read(char* buffer, int32_t n) override;

private:
    PdfInputStream* m_pStream;
    RC4State m_state;
};

// Encrypts what it passes on to the wrapped stream (not owned).
class PdfRC4OutputStream : public PdfOutputStream {
public:
    PdfRC4OutputStream(PdfOutputStream* stream, const RC4State& state) : m_pStream(stream), m_state(state) {}
    int32_t Write(const char* buffer, int32_t n) override;
    void Close() override {}

private:
    PdfOutputStream* m_pStream;
    RC4State m_state;
};
