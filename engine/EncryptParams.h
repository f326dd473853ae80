// The encryption parameters of the current source.
#pragma once

#include <vector>

struct ST_ENCRYPT_PARAMS {
    int nEncryptObject = 0;
    int nEncryptGeneration = 0;
    int nV = 0;
    int nR = 0;
    int nP = 0;
    std::vector<unsigned char> pU;  // the /U value as read; empty when none
    std::vector<unsigned char> pO;  // the /O value as read; empty when none
    int nLength = 40;               // /Length in bits
    std::vector<unsigned char> pID; // the first document ID string as 8-bit text
    bool bHaveU = false;
    bool bHaveO = false;
    bool bHaveID = false;
    int nULength = 0;
    int nOLength = 0;
    int nIDLength = 0;

    // Frees the three byte buffers (the numbers stay, as readers rely on).
    void FreeBuffers() {
        pU.clear(); pO.clear(); pID.clear();
        bHaveU = bHaveO = bHaveID = false;
        nULength = nOLength = nIDLength = 0;
    }
};
