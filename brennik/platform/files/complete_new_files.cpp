#include "brennik/platform/files/complete_new_files.h"

#include "common/complete_file.h"

namespace brennik::files {
namespace {

class CompleteNewFile final : public NewFile {
 public:
  explicit CompleteNewFile(chiptools::CompleteFile file) : file_(std::move(file)) {}

  bool WriteRecord(std::span<const std::uint8_t> record) override { return file_.write(record); }

  Named Commit() override {
    try {
      file_.commit();
      return Named::Done;
    } catch (const chiptools::CompleteFileError& error) {
      return error.alreadyExists() ? Named::AlreadyExists : Named::Failed;
    }
  }

 private:
  chiptools::CompleteFile file_;
};

}  // namespace

NewFiles::Created CompleteNewFiles::CreateNew(const std::string& name) {
  Created created;
  try {
    created.file = std::make_unique<CompleteNewFile>(
        chiptools::CompleteFile::open(name, chiptools::CompleteFile::Mode::CreateNew));
  } catch (const chiptools::CompleteFileError& error) {
    created.alreadyExists = error.alreadyExists();
  }
  return created;
}

}  // namespace brennik::files
