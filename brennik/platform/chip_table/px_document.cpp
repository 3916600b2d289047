/*
 * Wraps a pxlib document: the constructor registers recordError with this object as its data, and
 * the destructor closes an opened file before deleting the document.
 */
#include "brennik/platform/chip_table/px_document.h"

#include <stdexcept>

namespace brennik::chip_table {

PxDocument::PxDocument() {
  doc_ = PX_new3(&PxDocument::recordError, nullptr, nullptr, nullptr, this);
  if (doc_ == nullptr) throw std::runtime_error("pxlib cannot make a document");
}

PxDocument::~PxDocument() {
  close();
  PX_delete(doc_);
}

void PxDocument::close() {
  if (open_) PX_close(doc_);
  open_ = false;
}

std::string PxDocument::error() const { return error_.empty() ? std::string("pxlib reported no reason") : error_; }

void PxDocument::recordError(pxdoc_t*, int level, const char* message, void* self) {
  auto* document = static_cast<PxDocument*>(self);
  // Warnings are ignored, and once an error is recorded, later ones do not overwrite it.
  if (level == PX_Warning || document == nullptr || !document->error_.empty()) return;
  document->error_ = message != nullptr ? message : "unknown pxlib error";
}

}  // namespace brennik::chip_table
