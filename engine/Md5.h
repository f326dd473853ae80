// MD5 message digest (RFC 1321): the hash of the standard security handler.
#pragma once

#include <cstddef>
#include <cstdint>

class Md5 {
public:
    static constexpr size_t kDigestSize = 16;

    Md5() { Reset(); }
    void Reset();
    void Update(const void* data, size_t length);
    // Writes the 16-byte digest; the context must be Reset before it is used again.
    void Final(unsigned char digest[kDigestSize]);

    // Digest of one buffer.
    static void Digest(const void* data, size_t length, unsigned char digest[kDigestSize]);

private:
    void Transform(const unsigned char block[64]);

    uint32_t m_state[4];   // the four chaining words A, B, C, D
    uint64_t m_bitCount;   // message length in bits so far
    unsigned char m_buffer[64];
};
