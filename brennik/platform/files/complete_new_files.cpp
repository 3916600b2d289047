/*
 * Adapts chiptools::CompleteFile to the NewFile interface. CreateNew opens a file in CreateNew
 * mode and wraps it. Each wrapper writes its path and error into a Failure it shares with the
 * CompleteNewFiles object, so the caller can read what went wrong after a false or Failed result.
 * A name that already exists is reported as alreadyExists, not recorded as a failure.
 */
#include "brennik/platform/files/complete_new_files.h"

#include "common/complete_file.h"

namespace brennik::files {
namespace {

class CompleteNewFile final : public NewFile {
 public:
  CompleteNewFile(chiptools::CompleteFile file, std::string path,
                  std::shared_ptr<CompleteNewFiles::Failure> failure)
      : file_(std::move(file)), path_(std::move(path)), failure_(std::move(failure)) {}

  bool WriteRecord(std::span<const std::uint8_t> record) override {
    if (file_.write(record)) return true;
    *failure_ = {path_, file_.lastError()};
    return false;
  }

  Named Commit() override {
    try {
      file_.commit();
      return Named::Done;
    } catch (const chiptools::CompleteFileError& error) {
      // A name taken by the time of commit returns AlreadyExists and leaves the shared failure as
      // it was.
      if (error.alreadyExists()) return Named::AlreadyExists;
      *failure_ = {path_, error.error()};
      return Named::Failed;
    }
  }

 private:
  chiptools::CompleteFile file_;
  std::string path_;
  std::shared_ptr<CompleteNewFiles::Failure> failure_;
};

}  // namespace

NewFiles::Created CompleteNewFiles::CreateNew(const std::string& name) {
  Created created;
  try {
    created.file = std::make_unique<CompleteNewFile>(
        chiptools::CompleteFile::open(name, chiptools::CompleteFile::Mode::CreateNew), name, lastFailure_);
  } catch (const chiptools::CompleteFileError& error) {
    created.alreadyExists = error.alreadyExists();
    if (!created.alreadyExists) *lastFailure_ = {name, error.error()};
  }
  return created;
}

}  // namespace brennik::files
