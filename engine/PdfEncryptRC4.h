// The standard security handler with RC4 keyed through MD5 (revisions 2 and 3).
#pragma once

class PdfEncryptRC4 {
public:
    virtual ~PdfEncryptRC4() = default;
};
