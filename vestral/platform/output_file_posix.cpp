#include "vestral/platform/output_file_posix.h"

#include <cstdio>
#include <cstring>

#include "common/complete_file.h"
#include "common/unsaved_remedy.h"

namespace vestral {
namespace {

class CompleteSave final : public PendingSave {
 public:
  explicit CompleteSave(chiptools::CompleteFile file) : file_(std::move(file)) {}

  void commit(std::string_view contents) override {
    if (!file_.write(contents)) throw failed("Cannot write file " + file_.path() + ": " + std::strerror(file_.lastError()), file_.lastError());
    try {
      file_.commit();
    } catch (const chiptools::CompleteFileError& error) {
      throw failed(error.what(), error.error());
    }
    // The other names of a hard-linked file keep the old text: say so, as a
    // user who expected them to change would otherwise not know.
    if (const std::string split = file_.splitLinksLine(); !split.empty()) std::fprintf(stderr, "Vestral: %s\n", split.c_str());
  }

 private:
  static SaveError failed(const std::string& message, int error) {
    return SaveError(message, chiptools::NothingSavedRemedy(error, "the read-back"));
  }

  chiptools::CompleteFile file_;
};

}  // namespace

std::unique_ptr<PendingSave> PosixOutputFiles::prepare(const std::string& path) {
  return std::make_unique<CompleteSave>(chiptools::CompleteFile::open(path, chiptools::CompleteFile::Mode::Replace));
}

}  // namespace vestral
