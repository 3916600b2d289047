#pragma once
// One programmer session against the emulator: a manual clock, the device
// model, an in-memory chip table, scripted answers to the dialogs and a log
// that keeps every line.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "brennik/core/interaction.h"
#include "brennik/core/memory_chip_table.h"
#include "brennik/core/operation_log.h"
#include "brennik/core/programmer.h"
#include "brennik/platform/files/complete_new_files.h"
#include "emulators/programmer/emulated_pipes.h"
#include "emulators/programmer/manual_clock.h"
#include "emulators/programmer/programmer_model.h"
#include "testsupport/emulator_witness.h"
#include "testsupport/temp_dir.h"

namespace brennik::test {

class ScriptedInteraction final : public Interaction {
 public:
  struct Failure {
    std::string text;
    std::string step;
    Millis at;
  };

  explicit ScriptedInteraction(Clock& clock) : clock_(clock) {}

  FailureChoice transferFailed(const std::string& text, const std::string& step) override {
    failures.push_back({text, step, clock_.now()});
    if (onFailure) onFailure();
    if (failureChoices.empty()) return FailureChoice::End;
    const FailureChoice choice = failureChoices.front();
    failureChoices.pop_front();
    return choice;
  }
  void fatal(const std::string& text) override { fatals.push_back(text); }
  void error(const std::string& text) override { errors.push_back(text); }
  bool confirm(const std::string& text) override {
    questions.push_back(text);
    if (confirms.empty()) return false;
    const bool answer = confirms.front();
    confirms.pop_front();
    return answer;
  }
  std::optional<std::string> chooseSaveFile() override { return next(saveFiles); }
  std::optional<std::string> chooseOpenFile() override { return next(openFiles); }

  std::deque<FailureChoice> failureChoices;
  std::deque<bool> confirms;
  std::deque<std::string> saveFiles;
  std::deque<std::string> openFiles;
  std::function<void()> onFailure;

  std::vector<Failure> failures;
  std::vector<std::string> fatals;
  std::vector<std::string> errors;
  std::vector<std::string> questions;

 private:
  static std::optional<std::string> next(std::deque<std::string>& queue) {
    if (queue.empty()) return std::nullopt;
    std::string name = queue.front();
    queue.pop_front();
    return name;
  }
  Clock& clock_;
};

class RecordingLog final : public OperationLog {
 public:
  void append(std::string_view line) override { lines.emplace_back(line); }
  void progress(std::string_view step, std::uint64_t done, std::uint64_t total) override {
    if (onProgress) onProgress(step, done, total);
  }
  std::vector<std::string> lines;
  std::function<void(std::string_view, std::uint64_t, std::uint64_t)> onProgress;
};

struct ChipRow {
  std::uint8_t first = 0x1F;
  std::uint8_t second = 0x5D;
  std::string name = "TEST";
  std::string size = "512K";
  std::string tErase = "0";
  std::string tWrite = "2";
  std::string type = "255";
};

class SessionTest : public ::testing::Test {
 protected:
  // Every test ends with the emulator's witness check.
  void TearDown() override { testsupport::ExpectNoViolations(model); }

  // Puts the chip in the socket and makes it the table's only record.
  void useChip(const ChipRow& row, std::uint8_t fill = 0xFF) {
    table = MemoryChipTable{};
    table.add(MemoryChipTable::Chip(ChipCode(row.first, row.second), row.name, row.size, row.tErase, row.tWrite,
                                    row.type));
    const auto bytes = SizeFromTextOr(row.size);
    programmer_emu::ChipSpec spec;
    spec.size = bytes <= programmer_emu::WindowSize ? bytes : 8192;
    spec.firstId = row.first;
    spec.secondId = row.second;
    spec.fill = fill;
    model.insertChip(spec);
  }

  // The log from the last empty line that opens an operation.
  std::vector<std::string> lines() const { return log.lines; }
  std::vector<programmer_emu::CommandRecord> commands() const { return model.commandLog(); }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  // Writes `bytes` to a file of the scratch folder and gives its path.
  std::string image(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const std::string file = path(name);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return file;
  }
  // Bytes that differ from their neighbours and from one block to the next.
  static std::vector<std::uint8_t> pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 31) ^ (i >> 9));
    return bytes;
  }

  static std::uint32_t SizeFromTextOr(const std::string& text);
  static std::string ChipCode(std::uint8_t first, std::uint8_t second);

  programmer_emu::ManualClock clock;
  programmer_emu::ProgrammerModel model{clock};
  programmer_emu::EmulatedPipes pipes{model, clock};
  MemoryChipTable table;
  ScriptedInteraction ui{clock};
  RecordingLog log;
  files::CompleteNewFiles files;
  Programmer programmer{pipes, table, ui, log, clock, files};
  testsupport::TempDir dir;
};

// The bytes of a command block, from byte 0, as many as given.
::testing::AssertionResult StartsWith(const programmer_emu::CommandRecord& block,
                                      const std::vector<int>& bytes);

}  // namespace brennik::test
