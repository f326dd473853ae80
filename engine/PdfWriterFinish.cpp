// CPdfWriter: finishing split parts, and the table helpers both finishes use.
#include "engine/PdfWriter.h"

bool CPdfWriter::FinishSplitFile() { return false; }
int CPdfWriter::WriteSplitXref() { return 0; }
bool CPdfWriter::SortXrefEntries(std::vector<ST_OBJECT_INFO>&) { return false; }
void CPdfWriter::PadOffset(std::u16string&) {}
