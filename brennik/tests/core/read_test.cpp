// Reading the chip: checksum or blank, saving to a new file, and the ways it stops.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <optional>

#include "brennik/core/exit_codes.h"
#include "brennik/core/program_end.h"
#include "brennik/core/user_files.h"
#include "brennik/tests/core/session_fixture.h"

namespace brennik::test {
namespace {

using programmer_emu::FaultKind;

// Reads the whole file as bytes. A missing file gives an empty vector.
std::vector<std::uint8_t> fileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A dot-named file, a directory and a missing name all give -1. An empty regular file gives 0,
// which keeps it apart from those.
TEST(FileSizeByNameTest, CountsOnlyOrdinaryVisibleFiles) {
  testsupport::TempDir dir;
  std::ofstream(dir / "empty.bin");
  std::ofstream(dir / "three.bin") << "abc";
  std::ofstream(dir / ".hidden") << "abc";
  std::filesystem::create_directory(dir / "folder");
  EXPECT_EQ(FileSizeByName((dir / "empty.bin").string()), 0);
  EXPECT_EQ(FileSizeByName((dir / "three.bin").string()), 3);
  EXPECT_EQ(FileSizeByName((dir / ".hidden").string()), -1);
  EXPECT_EQ(FileSizeByName((dir / "folder").string()), -1);
  EXPECT_EQ(FileSizeByName((dir / "missing.bin").string()), -1);
}

class ReadTest : public SessionTest {
 protected:
  // Drops the first two log lines and the last one, leaving what the operation reported in
  // between. It needs at least three lines.
  std::vector<std::string> between() const { return {log.lines.begin() + 2, log.lines.end() - 1}; }
};

// The checksum is the byte sum kept to 16 bits. 65535 bytes of FFh sum to FEFF01h, shown as FF01h.
// 8192 bytes of i mod 256 sum to 32 × 7F80h = FF000h, shown as F000h. An all-zero chip still gets
// a checksum of 0000h, and a single 00h among FFh bytes loses the blank report. The time is 0
// since no pacing is set.
TEST_F(ReadTest, WithoutSavingLogsTimeAndChecksumOrBlank) {
  struct Case {
    const char* size;
    std::function<std::uint8_t(std::size_t)> byteAt;
    const char* result;
  };
  const Case cases[] = {
      {"512K", [](std::size_t i) { return i == 0 ? 0x00 : 0xFF; }, "  Контрольная сумма:FF01h."},
      {"64K", [](std::size_t i) { return static_cast<std::uint8_t>(i % 256); }, "  Контрольная сумма:F000h."},
      {"64K", [](std::size_t) { return 0x00; }, "  Контрольная сумма:0000h."},
      {"128K", [](std::size_t) { return 0xFF; }, "  Чип чист."},
  };
  for (const Case& c : cases) {
    useChip({0x1F, 0x5D, "TEST", c.size});
    std::vector<std::uint8_t> contents(model.chipContents().size());
    for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = c.byteAt(i);
    model.loadChip(0, contents);
    log.lines.clear();
    EXPECT_TRUE(programmer.read(true));
    EXPECT_TRUE(programmer.lastOperationSucceeded());
    EXPECT_EQ(between(), (std::vector<std::string>{"  Чип определен: TEST. Объем: " + std::to_string(contents.size()) +
                                                       " байт(а).",
                                                   "  Производится чтение.", "  Чип считан за: 0 миллисекунд.",
                                                   c.result}))
        << c.result;
  }
}

// The i/4096 term gives each 4096-byte block its own offset, so blocks saved out of order would
// differ. Pacing of one second per 65536 bytes gives the logged 1000 ms.
TEST_F(ReadTest, SavesTheChipToANewFileAndTimesTheDataBlocks) {
  useChip({0x1F, 0x5D, "TEST", "512K"});
  std::vector<std::uint8_t> contents(65536);
  for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
  model.loadChip(0, contents);
  model.setPacing({65536, Millis{0}});  // one second for the whole chip
  const std::string out = path("chip.bin");
  ui.saveFiles.push_back(out);
  bool namedEarly = false;  // the name appears only once the file is complete
  // Checked at every progress call, so a file at the final name before the last block fails the
  // test.
  log.onProgress = [&](std::string_view, std::uint64_t, std::uint64_t) {
    namedEarly = namedEarly || std::filesystem::exists(out);
  };
  EXPECT_TRUE(programmer.read(false));
  EXPECT_FALSE(namedEarly);
  EXPECT_EQ(fileBytes(out), contents);
  ASSERT_EQ(log.lines.size(), 8U);
  EXPECT_EQ(log.lines[4], "  Чип считан за: 1000 миллисекунд.");
  EXPECT_EQ(log.lines[6], "  Содержимое сохранено в файле: \"" + out + "\".");
  EXPECT_EQ(log.lines[7], "--- Окончание чтения чипа.");
}

// read still returns true while lastOperationSucceeded reports the refusal. Only identify reaches
// the programmer, and the file keeps its bytes.
TEST_F(ReadTest, AnExistingFileIsNeverTouchedAndNothingIsRead) {
  useChip({});
  const std::string existing = path("keep.bin");
  std::ofstream(existing) << "precious";
  ui.saveFiles.push_back(existing);
  EXPECT_TRUE(programmer.read(false));
  EXPECT_FALSE(programmer.lastOperationSucceeded());
  EXPECT_EQ(between(), (std::vector<std::string>{"  Такой файл существует: \"" + existing + "\"!",
                                                 "  Операция чтения отмена.", ""}));
  EXPECT_EQ(commands().size(), 1U);  // identify only
  EXPECT_EQ(fileBytes(existing), (std::vector<std::uint8_t>{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
}

// For a dot-named file, the log reports a failure to create the file, not that it exists, and the
// old content stays.
TEST_F(ReadTest, AHiddenFileIsNotOverwrittenEither) {
  useChip({});
  const std::string hidden = path(".hidden");
  std::ofstream(hidden) << "x";
  ui.saveFiles.push_back(hidden);
  EXPECT_TRUE(programmer.read(false));
  EXPECT_EQ(between(), std::vector<std::string>{"  Ошибка создания файла:\"" + hidden + "\""});
  EXPECT_EQ(fileBytes(hidden), std::vector<std::uint8_t>{'x'});
}

// Nothing is queued in saveFiles, so the save dialog yields no file and the read stops after
// identify.
TEST_F(ReadTest, CancellingTheSaveDialogReadsNothing) {
  useChip({});
  EXPECT_TRUE(programmer.read(false));
  EXPECT_EQ(between(), (std::vector<std::string>{"  Операция чтения отменена пользователем!", ""}));
  EXPECT_EQ(commands().size(), 1U);
}

// The model refuses the burst read. The refusal goes to the error dialog, the log still closes the
// read, and no output file is left.
TEST_F(ReadTest, ARefusedBurstReadLeavesNoFile) {
  useChip({});
  model.setFaults({1, {{FaultKind::RefuseCommand, 2, 0}}});
  const std::string out = path("chip.bin");
  ui.saveFiles.push_back(out);
  EXPECT_TRUE(programmer.read(false));
  EXPECT_EQ(ui.errors, std::vector<std::string>{"Команду _BurstRead не принято"});
  EXPECT_EQ(log.lines.back(), "--- Окончание чтения чипа.");
  EXPECT_EQ(log.lines[log.lines.size() - 2], "  Производится чтение.");
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(ReadTest, ARunEndedMidTransferLeavesNoFile) {
  useChip({});
  model.setFaults({1, {{FaultKind::Stall, 9, 0}}});  // a data block that never comes
  const std::string out = path("chip.bin");
  ui.saveFiles.push_back(out);
  try {
    programmer.read(false);
    ADD_FAILURE() << "the run did not end";
  } catch (const ProgramEnd& end) {
    // The run ends as if the user closed it at the failure dialog.
    EXPECT_EQ(end.exitCode(), exit_code::UserEnded);
  }
  EXPECT_FALSE(std::filesystem::exists(out));
  // Ended at the failure dialog, so on purpose: the rest of the stream stays unread.
  EXPECT_EQ(model.endOfSession(), std::vector<std::string>{"data-in blocks left unread at the end"});
  // Takes the model's recorded violations, which this case causes on purpose.
  model.takeViolations();
}

// Lets the process write no more than `bytes` into any file, as a full disk would.
class FileSizeLimit {
 public:
  // Saves the old limit and ignores SIGXFSZ, so writing past the limit makes the write fail with
  // an error instead of the signal ending the test process.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Restores the limit before the handler, so no SIGXFSZ can arrive under its default action while
  // the low limit is still set.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  // A copy would restore the old limit and handler a second time.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = SIG_DFL;
};

TEST_F(ReadTest, AFailedFileWriteLeavesNoFile) {
  useChip({});
  const std::string out = path("chip.bin");
  ui.saveFiles.push_back(out);
  {
    // 10000 bytes is below the 65536-byte image, so the save fails partway.
    FileSizeLimit limit(10000);
    try {
      programmer.read(false);
      ADD_FAILURE() << "the run did not end";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.exitCode(), exit_code::FileError);
    }
  }
  EXPECT_EQ(ui.errors, std::vector<std::string>{"Ошибка при записи выходного файла"});
  EXPECT_FALSE(std::filesystem::exists(out));
  // The programmer was left ready: the next operation of the session runs.
  EXPECT_TRUE(programmer.read(true));
  EXPECT_TRUE(programmer.lastOperationSucceeded());
}

TEST_F(ReadTest, AFailedStatusKeepsWhatWasReceived) {
  // The chip is filled with 0x42, so saved bytes can be told apart from erased ones.
  useChip({}, 0x42);
  model.setFaults({1, {{FaultKind::FailStatus, 1, 0}}});
  const std::string out = path("chip.bin");
  ui.saveFiles.push_back(out);
  EXPECT_TRUE(programmer.read(false));
  EXPECT_FALSE(programmer.lastOperationSucceeded());
  EXPECT_EQ(log.lines[log.lines.size() - 2], "  Чип рапортует \"Операция чтения не успешна!\" ");
  // Despite the failed status, the whole 65536 bytes received are saved.
  EXPECT_EQ(fileBytes(out), std::vector<std::uint8_t>(65536, 0x42));
}

TEST_F(ReadTest, FlippedBitsOnTheWayShowInTheChecksum) {
  useChip({});
  model.setFaults({3, {{FaultKind::FlipBits, 1, 1}}});
  EXPECT_TRUE(programmer.read(true));
  // One bit cleared somewhere in a blank chip: no longer blank.
  EXPECT_NE(log.lines[log.lines.size() - 2], "  Чип чист.");
  // rfind from position 0 can match only at the start, so this checks that the line begins with
  // the checksum label.
  EXPECT_EQ(log.lines[log.lines.size() - 2].rfind("  Контрольная сумма:", 0), 0U);
}

}  // namespace
}  // namespace brennik::test
