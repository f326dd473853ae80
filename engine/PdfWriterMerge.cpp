// CPdfWriter: the merge page loop, the closure and the renumbering map.
#include "engine/PdfWriter.h"

bool CPdfWriter::WriteMergedPages(const PageIndexList&, bool) { return false; }
bool CPdfWriter::CollectPageObjects(const ST_OBJECT_INFO&) { return false; }
bool CPdfWriter::ScanObjectReferences(const ST_OBJECT_INFO&) { return false; }
bool CPdfWriter::AssignObjectNumbers(int&) { return false; }
bool CPdfWriter::WriteCollectedObjects(int) { return false; }
