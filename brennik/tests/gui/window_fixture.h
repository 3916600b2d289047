#pragma once
// The real window against the programmer emulator on a manual clock, with
// the operations' questions answered by a script; and the driving of a
// window (buttons, log) that the tests on other programmers share.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStringList>
#include <QToolButton>
#include <gtest/gtest.h>

#include "brennik/core/memory_chip_table.h"
#include "emulators/programmer/emulated_programmer.h"
#include "brennik/gui/main_window.h"
#include "qt_printers.h"
#include "emulators/programmer/manual_clock.h"
#include "scripted_interaction.h"
#include "testsupport/emulator_witness.h"
#include "testsupport/temp_dir.h"

namespace brennik::gui::testing {

// An 8 KB chip of type 00FFh that takes erase code 4 and needs an erase
// before writing, and a 64 KB chip of type FC00h; ID bytes 97h 02h and 1Fh 5Dh.
inline MemoryChipTable testTable() {
  return MemoryChipTable({MemoryChipTable::Chip("9702", "TEST2764", "64K", "4", "1", "255"),
                          MemoryChipTable::Chip("1F5D", "AT29C512", "512K", "5", "0", "64512")});
}

// Writes `bytes` to `path`; the path, as a string for the dialogs.
inline std::string writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

// Presses the buttons of `driven` and reads its log, on the window's thread.
class WindowDriver {
 public:
  template <typename T>
  T* child(const char* name) {
    T* found = driven->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  QPushButton* button(const char* name) { return child<QPushButton>(name); }
  QCheckBox* checkBox(const char* name) { return child<QCheckBox>(name); }

  // Presses a button and waits until its operation has finished.
  void run(const char* buttonName) {
    QSignalSpy finished(driven, &MainWindow::operationFinished);
    button(buttonName)->click();
    ASSERT_TRUE(driven->operationRunning());
    ASSERT_TRUE(finished.wait(30000)) << buttonName << " did not finish";
  }
  void waitForOperation() {
    QSignalSpy finished(driven, &MainWindow::operationFinished);
    finished.wait(30000);
  }

  // The log's lines after its first one.
  QStringList logLines() {
    QStringList lines = child<QPlainTextEdit>("Memo1")->toPlainText().split('\n');
    lines.removeFirst();
    return lines;
  }

  // The buttons usable, the check boxes too when `checkBoxes`, the log takes typing.
  bool buttonsEnabled() {
    for (const char* name : {"GetIdent", "Read", "EreaseChip", "WriteChipButton", "VerifyChipButton"}) {
      if (!button(name)->isEnabled()) return false;
    }
    return true;
  }
  bool checkBoxesEnabled() {
    for (const char* name : {"CheckBoxNotErase", "CheckBoxClear", "CheckBoxNotWrite"}) {
      if (!checkBox(name)->isEnabled()) return false;
    }
    return true;
  }
  bool controlsEnabled() {
    return buttonsEnabled() && checkBoxesEnabled() && !child<QPlainTextEdit>("Memo1")->isReadOnly();
  }
  // A caption as shown: without the mnemonic's "&".
  static QString shownText(QString caption) { return caption.remove('&'); }

  MainWindow* driven = nullptr;
};

class WindowTest : public ::testing::Test, public WindowDriver {
 protected:
  WindowTest() : table(testTable()), programmer(clock) {
    insertChip(8192, 0x97, 0x02);
    window = std::make_unique<MainWindow>(programmer, table, clock, dialogs);
    driven = window.get();
    window->show();
  }
  ~WindowTest() override {
    // Never leave a worker waiting on this thread while the window goes.
    if (window->operationRunning()) waitForOperation();
  }
  // Every test ends with the emulator's witness check.
  void TearDown() override {
    if (window->operationRunning()) waitForOperation();
    testsupport::ExpectNoViolations(programmer.model());
  }

  void insertChip(std::uint32_t size, std::uint8_t first, std::uint8_t second, std::uint8_t fill = 0xFF) {
    programmer.model().insertChip({.size = size, .firstId = first, .secondId = second, .fill = fill});
  }
  // Bytes that differ from their neighbours and from the erased FFh.
  static std::vector<std::uint8_t> pattern(std::size_t size = 8192) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    return bytes;
  }
  std::string file(const char* name, const std::vector<std::uint8_t>& bytes) { return writeBytes(dir / name, bytes); }
  // A read of the 64 KB chip stopped at its third data block, which stalls:
  // two blocks read.
  void stopAReadAfterTwoBlocks() {
    insertChip(65536, 0x1F, 0x5D);
    programmer.model().setFaults(programmer_emu::FaultPlan{1, {programmer_emu::Fault{programmer_emu::FaultKind::Stall, 7, 0}}});
    dialogs.failureAnswers = {FailureChoice::WaitAgain};
    dialogs.onQuestion = [&](const std::string& kind) {
      if (kind == "failure") child<QToolButton>("StopButton")->click();
    };
    run("Read");
    dialogs.onQuestion = nullptr;
  }

  programmer_emu::ManualClock clock;
  MemoryChipTable table;
  programmer_emu::EmulatedProgrammer programmer;
  ScriptedInteraction dialogs;
  testsupport::TempDir dir;
  std::unique_ptr<MainWindow> window;
};

inline QStringList lines(std::initializer_list<const char*> texts) {
  QStringList out;
  for (const char* t : texts) out << QString::fromUtf8(t);
  return out;
}

// Durations depend on the programmer's timing; the lines around them do not.
inline QStringList withoutDurations(QStringList lines) {
  static const QRegularExpression number(QStringLiteral("за: \\d+"));
  for (QString& line : lines) line.replace(number, QStringLiteral("за: N"));
  return lines;
}

inline std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace brennik::gui::testing
