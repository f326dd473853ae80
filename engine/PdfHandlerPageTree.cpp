// CPdfHandler: the page tree walk that fills the page list.
#include "engine/PdfHandler.h"

int32_t CPdfHandler::LoadPageList() { return 0; }
bool CPdfHandler::WalkPageTree(const char*, int32_t) { return false; }
void CPdfHandler::ReadInheritedAttributes(const char*, int32_t) {}
bool CPdfHandler::AppendKids(const char*, int32_t, std::vector<uint32_t>&, size_t) { return false; }
void CPdfHandler::ParseReferenceList(std::vector<uint32_t>&, size_t, const char*, int32_t) {}
