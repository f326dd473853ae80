// CPdfHandler: reading the trailers and cross-reference sections.
#include "engine/PdfHandler.h"

bool CPdfHandler::ReadDocumentStructure() { return false; }
bool CPdfHandler::ReadLastTrailer() { return false; }
bool CPdfHandler::ReadXrefSections(int64_t) { return false; }
void CPdfHandler::ParseTrailerDictionary(const char*, int32_t, ST_TRAILER&) {}
void CPdfHandler::ParseTrailerEntry(const std::u16string&, ST_TRAILER&) {}
int64_t CPdfHandler::ReadStartXrefValue(const char*, int32_t, int32_t) { return 0; }
