// CPdfWriter: copying one object into a split part.
#include "engine/PdfWriter.h"

bool CPdfWriter::CopyObject(const ST_OBJECT_INFO&) { return false; }
void CPdfWriter::RecordXrefEntry(const char*, int32_t) {}
bool CPdfWriter::WriteObjectChunk(const char*, int32_t) { return false; }
bool CPdfWriter::WriteObjectTail(const char*, int32_t) { return false; }
bool CPdfWriter::WriteObjectHead(const char*, int32_t) { return false; }
bool CPdfWriter::WriteWholeObject(const char*, int32_t) { return false; }
bool CPdfWriter::CopyStream(const char*) { return false; }
bool CPdfWriter::WriteInheritedMediaBox(std::string&) { return false; }
bool CPdfWriter::BuildStreamTail(int64_t, int64_t, std::string&) { return false; }
