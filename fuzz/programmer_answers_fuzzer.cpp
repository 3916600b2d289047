// The programmer as the Brennik core sees it: identify answers, status
// bytes and transfers that complete, stop short, fail or never finish, all
// taken from the fuzz input, against an in-memory chip table and a user
// whose answers come from the input too. Every operation must end (the user
// ends a stuck transfer at the latest when the input runs out), keep the
// order of traffic the programmer relies on, never touch a file the user did
// not choose to create, and end the run only through its dialogs.
//
// Input: one byte per operation (bits 0-1: identify, read, erase, write;
// bit 2: "do not save" / "do not erase"), each followed by what that
// operation consumes: per transfer a plan byte (and its count, and for an
// answer the 16 answer bytes, for a data block its fill byte), per question
// of the user one byte.
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "brennik/core/chip_lookup.h"
#include "brennik/core/command_block.h"
#include "brennik/core/exit_codes.h"
#include "brennik/core/memory_chip_table.h"
#include "brennik/core/program_end.h"
#include "brennik/core/programmer.h"
#include "brennik/platform/files/complete_new_files.h"
#include "emulators/programmer/manual_clock.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/quiet_interaction.h"
#include "fuzz/scratch_dir.h"

namespace {

using brennik::Millis;
using brennik::Pipe;
using brennik::TransferState;

// What the programmer does with one transfer.
struct Plan {
  enum Kind { Full, Short, Fail, Late, Never } kind = Full;
  std::size_t count = 0;  // Short, Fail: bytes moved; Late: waits before it completes
};

// The order of traffic: a command, its answer, then only after status 0 the
// command's data phase and status answer, then the next command.
class TrafficOrder {
 public:
  void started(Pipe pipe, std::span<const std::uint8_t> bytes) {
    switch (pipe) {
      case Pipe::Command:
        fuzz::require(phase_ == Phase::Command, "a command only when the last one is done");
        command_ = bytes[0];
        fuzz::require(command_ == 0x80 || command_ == 0x83 || command_ == 0xA0 || command_ == 0xD0 ||
                          command_ == 0xB0 || command_ == 0xC0,
                      "only the commands the programmer knows");
        if (command_ != 0x80) {
          fuzz::require((bytes[3] & 0x80) != 0, "address field with bit 7 set");
          const std::uint32_t start = (bytes[3] & 7u) << 16 | static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[1];
          blocks_ = (0x80000 - start) / 4096;
        }
        phase_ = Phase::Answer;
        moved_ = 0;
        break;
      case Pipe::Answer:
        fuzz::require(phase_ != Phase::Command, "an answer only to a command");
        if (phase_ == Phase::Answer) {
          const bool accepted = bytes[0] == 0;
          if (!accepted || command_ == 0x80) phase_ = Phase::Command;
          else if (command_ == 0x83) phase_ = Phase::DataIn;
          else if (command_ == 0xA0 || command_ == 0xD0) phase_ = Phase::Status;
          else phase_ = Phase::DataOut;
        } else {
          if (phase_ == Phase::DataIn || phase_ == Phase::DataOut)
            fuzz::require(moved_ == blocks_, "the whole chip moves before the status answer");
          phase_ = Phase::Command;
        }
        break;
      case Pipe::DataIn:
        fuzz::require(phase_ == Phase::DataIn, "data in only after an accepted burst read");
        fuzz::require(++moved_ <= blocks_, "no more blocks than the chip holds");
        break;
      case Pipe::DataOut:
        fuzz::require(phase_ == Phase::DataOut, "data out only after an accepted write");
        fuzz::require(++moved_ <= blocks_, "no more blocks than the chip holds");
        break;
    }
  }

 private:
  enum class Phase { Command, Answer, DataIn, DataOut, Status };
  Phase phase_ = Phase::Command;
  std::uint8_t command_ = 0;
  std::uint32_t blocks_ = 0;
  std::uint32_t moved_ = 0;
};

class FuzzPipes;

class FuzzTransfer final : public brennik::Transfer {
 public:
  FuzzTransfer(FuzzPipes& pipes, Plan plan, std::size_t size, brennik::Clock& clock)
      : pipes_(pipes), plan_(plan), size_(size), clock_(clock) {}
  ~FuzzTransfer() override;

  TransferState wait(Millis timeout, const brennik::StopToken& stop) override {
    switch (plan_.kind) {
      case Plan::Full: return {TransferState::Phase::Completed, size_};
      case Plan::Short: return {TransferState::Phase::Completed, plan_.count};
      case Plan::Fail: return {TransferState::Phase::Failed, plan_.count};
      case Plan::Late:
        if (waits_ >= plan_.count) return {TransferState::Phase::Completed, size_};
        ++waits_;
        break;
      case Plan::Never: break;
    }
    clock_.sleepFor(timeout, stop);
    return {TransferState::Phase::Pending, 0};
  }

 private:
  FuzzPipes& pipes_;
  Plan plan_;
  std::size_t size_;
  brennik::Clock& clock_;
  std::size_t waits_ = 0;
};

class FuzzPipes final : public brennik::Pipes {
 public:
  FuzzPipes(fuzz::FuzzInput& input, brennik::Clock& clock) : input_(input), clock_(clock) {}

  std::unique_ptr<brennik::Transfer> start(Pipe pipe, std::span<std::uint8_t> buffer) override {
    fuzz::require(live_ == 0, "one transfer under way at a time");
    const bool small = pipe == Pipe::Command || pipe == Pipe::Answer;
    fuzz::require(buffer.size() == (small ? brennik::CommandSize : brennik::DataBlockSize), "block sizes of the pipe");
    const Plan plan = nextPlan(buffer.size());
    if (pipe == Pipe::Answer) {
      const std::string_view answer = input_.take(brennik::CommandSize);
      std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
      std::copy(answer.begin(), answer.end(), buffer.begin());
    } else if (pipe == Pipe::DataIn) {
      std::fill(buffer.begin(), buffer.end(), input_.empty() ? std::uint8_t{0xFF} : input_.byte());
    }
    order_.started(pipe, buffer);
    ++live_;
    return std::make_unique<FuzzTransfer>(*this, plan, buffer.size(), clock_);
  }

  void ended() { --live_; }

 private:
  Plan nextPlan(std::size_t size) {
    const std::uint8_t b = input_.byte();
    if (b < 160) return {Plan::Full, 0};
    if (b < 192) return {Plan::Short, input_.byte() % size};
    if (b < 224) return {Plan::Fail, input_.byte() % (size + 1)};
    if (b < 248) return {Plan::Late, 1u + b % 4u};
    return {Plan::Never, 0};
  }

  fuzz::FuzzInput& input_;
  brennik::Clock& clock_;
  TrafficOrder order_;
  int live_ = 0;
};

FuzzTransfer::~FuzzTransfer() { pipes_.ended(); }

brennik::MemoryChipTable chipTable() {
  using T = brennik::MemoryChipTable;
  T table;
  table.add(T::Chip("1F5D", "AT29C512", "512K", "0", "2", "255"));
  table.add(T::Chip("0115", "Am27C64", "64K", "4", "1", "255"));
  table.add(T::Chip("BF07", "SST29EE020", "2M", "132", "$81", "$FC00"));
  table.add(T::Chip("DA08", "W29C256", "256K", "133", "129", "64512"));
  table.add(T::Chip("2020", "FD64", "512K", "5", "3", "64768"));
  table.add(T::Chip("C2A4", "FE4M", "4M", "0", "4", "65024"));
  table.add(T::Chip("01A4", "BIG8M", "8M", "4", "2", "255"));
  table.add(T::Chip("8989", "Odd", "128K", " -5", "--5", "70000"));
  table.add(T::Chip("C2C2", "BadSize", "64k", "0", "2", "255"));
  table.add({{"Code", "9D9D"}, {"Name", "NoType"}, {"Size", "64K"}});
  return table;
}

// Files the dialogs may name, made once: chip images of several sizes, a file
// that must never change, and names that do not exist.
struct Files {
  std::string fresh, existing, inMissingDir, missing, empty;
  std::vector<std::string> images;
  std::string existingContent = "a file of the user's that no read may overwrite";

  Files() {
    const auto& dir = fuzz::scratchDir();
    fresh = (dir / "fresh.bin").string();
    existing = (dir / "existing.bin").string();
    inMissingDir = (dir / "no-such-dir" / "x.bin").string();
    missing = (dir / "missing.bin").string();
    empty = (dir / "empty.bin").string();
    std::ofstream(existing, std::ios::binary) << existingContent;
    std::ofstream(empty, std::ios::binary).flush();
    for (const std::uint32_t size : {8192u, 32768u, 65536u, 262144u, 524288u}) {
      const std::string name = (dir / ("image-" + std::to_string(size) + ".bin")).string();
      const std::vector<char> bytes(size, '\x5A');
      std::ofstream(name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      images.push_back(name);
    }
  }
};

const Files& files() {
  static const Files made;
  return made;
}

std::string contentOf(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Files& made = files();
  std::filesystem::remove(made.fresh);

  fuzz::FuzzInput input(data, size);
  programmer_emu::ManualClock clock;
  FuzzPipes pipes(input, clock);
  brennik::MemoryChipTable table = chipTable();
  fuzz::QuietInteraction user(input);
  user.saveChoices = {made.fresh, made.existing, made.inMissingDir};
  user.openChoices = made.images;
  user.openChoices.insert(user.openChoices.end(), {made.missing, made.empty, made.existing});

  struct Log final : brennik::OperationLog {
    void append(std::string_view line) override { last = line; }
    std::string last;
  } log;
  brennik::files::CompleteNewFiles files;
  brennik::Programmer programmer(pipes, table, user, log, clock, files);

  for (int operations = 0; operations < 6 && !input.empty(); ++operations) {
    const std::uint8_t op = input.byte();
    const bool flag = (op & 4) != 0;
    try {
      switch (op & 3) {
        case 0: programmer.identify(); break;
        case 1: programmer.read(flag); break;
        case 2: programmer.erase(); break;
        default: programmer.write(flag); break;
      }
    } catch (const brennik::ProgramEnd& end) {
      // The run ends here; each way out has its own dialog.
      switch (end.exitCode()) {
        case brennik::exit_code::Fatal: fuzz::require(user.fatals == 1, "a fatal end shows the fatal box"); break;
        case brennik::exit_code::UserEnded: fuzz::require(user.failures > 0, "the user ended it at a failure"); break;
        case brennik::exit_code::FileError: fuzz::require(user.errors > 0, "a file error shows its box"); break;
        default: fuzz::fail("the run ends only by a fatal error, the user or a file error");
      }
      break;
    }
    fuzz::require(!programmer.busy(), "busy cleared after every operation");
    fuzz::require(log.last.rfind("--- ", 0) == 0, "every operation closes its log bracket");
    const brennik::Chip& chip = programmer.currentChip();
    if ((op & 3) == 0 && programmer.lastOperationSucceeded()) {
      fuzz::require(chip.Size != 0 && !chip.Name.empty(), "an identified chip has a name and a size");
    }
  }
  fuzz::require(contentOf(made.existing) == made.existingContent, "an existing file is never overwritten");
  return 0;
}
