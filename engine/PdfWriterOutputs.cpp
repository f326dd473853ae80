// CPdfWriter: construction, destruction, output files and resets.
#include "engine/PdfWriter.h"

#include "engine/PdfEncryptRC4.h"

CPdfWriter::CPdfWriter() {}
CPdfWriter::~CPdfWriter() {}
bool CPdfWriter::OpenOutput(const std::u16string&) { return false; }
bool CPdfWriter::EndOutputWrite() { return true; }
void CPdfWriter::ReportCannotAccess() {}
void CPdfWriter::ResetWriter() {}
void CPdfWriter::PrepareForJob() { ResetWriter(); }
void CPdfWriter::SetSourcePath(const std::u16string&) {}
int32_t CPdfWriter::ReadChunk(int64_t, int32_t, std::vector<char>&) { return 0; }
