// CPdfWriter: copying one object into a merged file under its new number.
#include "engine/PdfWriter.h"

bool CPdfWriter::CopyRenumberedObject(const ST_OBJECT_INFO&) { return false; }
bool CPdfWriter::WriteRenumberedChunk(const char*, int32_t) { return false; }
bool CPdfWriter::WriteRenumberedTail(const char*, int32_t) { return false; }
bool CPdfWriter::WriteRenumberedHeader(const char*, int32_t, int32_t&) { return false; }
bool CPdfWriter::RewriteReferences(const char*, int32_t&, int32_t) { return false; }
bool CPdfWriter::CopyRenumberedStream(const char*, int32_t, int64_t, int64_t) { return false; }
bool CPdfWriter::MapObjectNumber(const std::u16string&, std::u16string&) { return false; }
std::u16string CPdfWriter::NumberBeforeReference(const char*, int32_t, int32_t&) { return {}; }
