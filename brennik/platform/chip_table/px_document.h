#pragma once
// One pxlib document, deleted (and closed, once opened) with the object.
// pxlib's errors are recorded here instead of being printed.
#include <string>

#include "brennik/platform/chip_table/pxlib.h"

namespace brennik::chip_table {

class PxDocument {
 public:
  // Throws std::runtime_error when pxlib cannot make a document.
  PxDocument();
  ~PxDocument();
  PxDocument(const PxDocument&) = delete;
  PxDocument& operator=(const PxDocument&) = delete;

  pxdoc_t* get() const { return doc_; }
  // Call once a file was opened or created on the document, so that it is
  // closed before it is deleted.
  void markOpen() { open_ = true; }
  // Closes the file now (flushes what was written); the document stays.
  void close();
  // The first error pxlib reported, or a plain note when it reported none.
  std::string error() const;

 private:
  static void recordError(pxdoc_t* doc, int level, const char* message, void* self);

  std::string error_;
  pxdoc_t* doc_ = nullptr;
  bool open_ = false;
};

}  // namespace brennik::chip_table
