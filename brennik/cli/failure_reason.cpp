#include "brennik/cli/failure_reason.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string>

#include "brennik/core/exit_codes.h"
#include "brennik/core/image_file.h"
#include "brennik/core/log_texts.h"
#include "common/unsaved_remedy.h"

namespace brennik::cli {
namespace {

constexpr std::string_view NotCreated = "the file to save to could not be created";

// The system's own words, in English as the rest of the line whatever the locale.
std::string describeError(int error) {
  const char* description = strerrordesc_np(error);
  return description != nullptr ? description : "unknown error";
}

// What to do when a new file could not be made, where the cause tells.
std::string_view creationRemedy(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS: return "; save into a folder you may write to";
    case EISDIR: return "; that is a folder: name a file in it";
    case ENOENT:
    case ENOTDIR: return "; the folder does not exist: create it or name another";
    default: return "";
  }
}

// A core text (log_texts.h) and what it means in plain words.
struct Rule {
  Text text;
  std::string_view meaning;
};

// Log lines and box texts that end an operation. Each is matched in the
// language in use, as the core wrote it: a text with %1 by its parts around
// the value, any other by its start.
constexpr std::array<Rule, 16> Rules{{
    {log_text::NoChipAnswered,
     "no chip answered (every code read is 0000 or FFFF): the socket is probably empty or a pin makes no "
     "contact; seat the chip and try again"},
    {log_text::NotIdentified,
     "the chip was not identified: none of the codes it answered is a Code in the chip table "
     "(--chip CODE chooses a record by hand)"},
    {log_text::NoRecordForCode, "--chip: the chip table has no record with that Code"},
    {log_text::FileExists, "the file to save to exists already; a read never overwrites a file"},
    {log_text::FileNotCreated, NotCreated},
    {log_text::FileNotOpened, "the file could not be opened"},
    {log_text::WriteAlgorithmUnknown, "the chip table gives this chip a tWrite that no write algorithm handles"},
    {log_text::TypeAlgorithmUnknown,
     "the chip table gives this chip a Type or tWrite that no write algorithm handles"},
    {log_text::EraseAlgorithmUnknown, "the chip table gives this chip a Type or tErase that no erase algorithm handles"},
    {log_text::EraseAlgorithmUnfit, "the chip table gives this chip a Type or tErase that no erase algorithm handles"},
    {log_text::EraseWaitUnknown, "this chip's Type cannot be erased by the programmer"},
    {log_text::WriteCommandRefused, "the programmer refused the write command"},
    {log_text::WriteReportedFailed, "the programmer reported the write as failed"},
    {log_text::ReadReportedFailed, "the programmer reported the read as failed"},
    {log_text::ReadCommandRefused, "the programmer refused the read command"},
    {log_text::EraseCommandRefused, "the programmer refused the erase command"},
}};

bool matches(std::string_view line, const Text& text) {
  if (std::string_view(static_cast<const char*>(text)).find("%1") != std::string_view::npos) {
    return log_text::valueIn(line, text).has_value();
  }
  return line.starts_with(static_cast<const char*>(text));
}

// `line` as one of `texts` (exactly, in the language in use).
bool isOneOf(std::string_view line, std::initializer_list<Text> texts) {
  for (const Text& text : texts) {
    if (line == static_cast<const char*>(text)) return true;
  }
  return false;
}

// `line` begins as `pattern` does up to its first value.
bool startsAsPattern(std::string_view line, const Text& pattern) {
  const std::string_view text = static_cast<const char*>(pattern);
  return line.starts_with(text.substr(0, text.find("%1")));
}

}  // namespace

void FailureReason::append(std::string_view line) {
  shown_.append(line);
  if (line.starts_with("+++ ")) {
    onlyStartLine_ = true;
    return;
  }
  if (line.empty() || line.starts_with("--- ")) return;
  onlyStartLine_ = false;
  if (line == "  " + log_text::LargerFile.str()) {
    fileProblem_ = "the file is larger than the chip: it must be exactly the chip's size";
  } else if (line == "  " + log_text::SmallerFile.str()) {
    fileProblem_ = "the file is smaller than the chip: it must be exactly the chip's size";
  } else if (log_text::valueIn(line, log_text::FileNotFound)) {
    fileProblem_ = "the file does not exist";
  } else if (log_text::valueIn(line, ImageRefusedLine)) {
    fileProblem_ = "the image file was refused (the log says where and why); the chip was not touched";
  } else if (isOneOf(line, {log_text::ReadCancelled, log_text::WriteCancelled, log_text::VerifyCancelled})) {
    // Nobody cancelled: the file given did not fit.
    reason_ = fileProblem_.empty() ? std::string("no file was given") : fileProblem_;
    sizeMismatch_ = fileProblem_.starts_with("the file is ");
  } else if (const auto errors = log_text::valueIn(line, log_text::WriteErrors)) {
    reason_ = "verification failed: " + std::string(*errors) +
              " bytes read back differ from the file (the report above says where)";
  } else if (startsAsPattern(line, log_text::NotBlank)) {
    reason_ = "the chip is not blank (the line above names the first byte that is not FFh): erase it first, "
              "or write without --check-blank";
  } else if (const auto left = log_text::valueIn(line, log_text::NotErased)) {
    reason_ = "the erase left " + std::string(*left) + " bytes that are not FFh";
  } else if (const auto differing = log_text::valueIn(line, log_text::DiffersFromFile)) {
    reason_ = "the chip differs from the file in " + std::string(*differing) + " bytes (the report above says where)";
  } else if (const auto error = log_text::valueIn(line, log_text::OperationError)) {
    reason_ = "the operation ended on an error: " + std::string(*error);
  } else {
    noteBox(line);
  }
}

void FailureReason::noteBox(std::string_view text) {
  // The programmer's own words, the same in every language.
  if (text.starts_with(log_text::EraseReportedFailed)) {
    reason_ = "the programmer reported the erase as failed";
    return;
  }
  for (const auto& [start, meaning] : Rules) {
    if (matches(text, start)) {
      reason_ = meaning;
      return;
    }
  }
}

std::string FailureReason::operationFailed() const {
  if (!reason_.empty()) return reason_;
  if (onlyStartLine_) return "the programmer refused the identify command";
  return "the operation reported a failure (see the lines above)";
}

std::string FailureReason::operationFailed(const std::string& filePath, int fileError) const {
  if (fileError == 0 || reason_ != NotCreated) return operationFailed();
  return std::string(NotCreated) + ": \"" + filePath + "\": " + describeError(fileError) +
         std::string(creationRemedy(fileError));
}

std::string FailureReason::unavailable(Unavailable why) {
  switch (why) {
    case Unavailable::NotOnBus:
      return "no programmer was found on the USB bus (1992:1995, maker \"Zentravik\"): check the cable and "
             "brennik-cli --list; --emulate runs without one";
    case Unavailable::NoAccess:
      return "the programmer is there but this user may not open it: install the udev rule with the command "
             "above, then plug the programmer in again";
    case Unavailable::Busy:
      return "the programmer is held by another program (its USB interface is claimed): close that program "
             "and try again";
    case Unavailable::NotOpened: return "the programmer was found but would not open: unplug it and plug it in again";
  }
  return "the programmer could not be reached";
}

std::string FailureReason::runEnded(const ProgramEnd& end, const std::string& path, int error) {
  if (end.exitCode() != exit_code::FileError || error == 0) return runEnded(end);
  return "could not write \"" + path + "\": " + describeError(error) + "; " +
         chiptools::NothingSavedRemedy(error, "the chip image");
}

std::string FailureReason::runEnded(const ProgramEnd& end) {
  if (const auto* missing = dynamic_cast<const ProgrammerUnavailable*>(&end)) return unavailable(missing->why());
  const std::string_view what = end.what();
  switch (end.exitCode()) {
    case exit_code::UserEnded:
      return "a transfer with the programmer did not complete in time, and --wait-limit is used up";
    case exit_code::FileError: return "a block of the file could not be read or written whole";
    default: break;
  }
  if (log_text::valueIn(what, log_text::BadAddressCall)) {
    return "the programmer cannot address a chip of the size the chip table gives";
  }
  if (what.starts_with(static_cast<const char*>(log_text::SizeTextError))) {
    return "the chip table gives this chip a Size text that is not known";
  }
  return "ended by a fatal error: " + std::string(what);
}

}  // namespace brennik::cli
