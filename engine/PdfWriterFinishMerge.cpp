// CPdfWriter: finishing merged files.
#include "engine/PdfWriter.h"

bool CPdfWriter::FinishMergedFile() { return false; }
int CPdfWriter::WriteMergedXref() { return 0; }
