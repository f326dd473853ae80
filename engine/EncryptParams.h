// The encryption parameters of the current source.
#pragma once

#include <memory>

struct ST_ENCRYPT_PARAMS {
    int nEncryptObject = 0;
    int nEncryptGeneration = 0;
    int nV = 0;
    int nR = 0;
    int nP = 0;  // 32-bit, may be negative
    // The /U and /O bytes as read (escapes resolved, hexadecimal digits
    // converted), each followed by two zero bytes; null until read.
    std::unique_ptr<unsigned char[]> pU;
    std::unique_ptr<unsigned char[]> pO;
    int nLength = 40;  // /Length in bits
    // The first document ID string, zero-terminated: its hexadecimal digits
    // when written in hexadecimal form, else its bytes; null until read.
    std::unique_ptr<unsigned char[]> pID;
    int nULength = 0;  // bytes in pU
    int nOLength = 0;  // bytes in pO
    int nIDLength = 0;  // bytes in pID
    bool bUHex = false;  // /U was written as a hexadecimal string
    bool bOHex = false;
    bool bIDHex = false;

    // Frees the three byte buffers; the numbers stay.
    void FreeBuffers() {
        pU.reset();
        pO.reset();
        pID.reset();
        nULength = nOLength = nIDLength = 0;
        bUHex = bOHex = bIDHex = false;
    }

    // Back to the values of a new writer.
    void Reset() {
        FreeBuffers();
        nEncryptObject = nEncryptGeneration = nV = nR = nP = 0;
        nLength = 40;
    }
};
