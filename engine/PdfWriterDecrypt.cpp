// CPdfWriter: the decryption set-up for encrypted sources.
#include "engine/PdfWriter.h"

bool CPdfWriter::SetUpDecryption(int, const std::u16string&) { return false; }
bool CPdfWriter::DecryptStreamData(unsigned char*, const unsigned char*, int) { return false; }
