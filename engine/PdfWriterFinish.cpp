// CPdfWriter: finishing split parts and merged files.
#include "engine/PdfWriter.h"

bool CPdfWriter::FinishSplitFile() { return false; }
bool CPdfWriter::FinishMergedFile() { return false; }
int CPdfWriter::WriteSplitXref() { return 0; }
int CPdfWriter::WriteMergedXref() { return 0; }
bool CPdfWriter::SortXrefEntries(std::vector<ST_OBJECT_INFO>&) { return false; }
void CPdfWriter::PadOffset(std::u16string&) {}
