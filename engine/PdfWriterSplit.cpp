// CPdfWriter: the page writing entry and the split page loop.
#include "engine/PdfWriter.h"

bool CPdfWriter::WritePages(const PageIndexList*, SplitMode, bool) { return false; }
bool CPdfWriter::WriteSplitPages(const PageIndexList*) { return false; }
bool CPdfWriter::CopyPageObjects(const ST_OBJECT_INFO&) { return false; }
bool CPdfWriter::ScanAndCopyReferences(const ST_OBJECT_INFO&) { return false; }
bool CPdfWriter::IsCollected(const ST_OBJECT_INFO&) const { return false; }
bool CPdfWriter::IsWritten(const ST_OBJECT_INFO&) const { return false; }
