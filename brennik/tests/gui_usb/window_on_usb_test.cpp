// The window opened as `brennik` opens it without --emulate: the programmer
// found and opened through libusb (here on the fake USB bus), the sample chip
// table, the steady clock and the program's own event loop. The worker
// thread's transfers, libusb's event handling and the window's thread run
// together, as they do on a real programmer.

// GLib's headers (umockdev) before Qt's, whose `signals` keyword they use as a name.
#include "brennik/tests/usb/emulated_usb_device.h"

#include <fstream>
#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "brennik/core/exit_codes.h"
#include "brennik/gui/application.h"
#include "brennik/gui/device_setup.h"
#include "brennik/gui/dialog_interaction.h"
#include "window_fixture.h"

namespace brennik::gui::testing {
namespace {

using programmer_emu::Fault;
using programmer_emu::FaultKind;
using programmer_emu::FaultPlan;

// An AT28C64B in the sample table: 8 KB, ID bytes 1Eh 64h.
constexpr std::uint32_t kChipSize = 8192;

// Every block differs from the others, so a block read twice or skipped shows.
std::vector<std::uint8_t> pattern() {
  std::vector<std::uint8_t> bytes(kChipSize);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 12));
  return bytes;
}

// The AT28C64B above in the device's socket.
void insertTestChip(programmer_emu::ProgrammerModel& model) {
  programmer_emu::ChipSpec chip;
  chip.size = kChipSize;
  chip.firstId = 0x1E;
  chip.secondId = 0x64;
  model.insertChip(chip);
}

class WindowOnUsbTest : public ::testing::Test, public WindowDriver {
 protected:
  void SetUp() override {
    ASSERT_TRUE(umockdev_in_mock_environment()) << "run under umockdev-wrapper (ctest sets LD_PRELOAD)";
    insertTestChip(model);
  }

  // Opens the devices and shows the window as the program does, runs `body`
  // in the window's event loop, keeps the log in `log` and closes the
  // window. The run's exit code.
  int runInWindow(const std::function<void()>& body) {
    Options options;
    options.chipsPath = BRENNIK_SAMPLE_CHIPS_DB;
    const int code = runWindow([&options] { return openDevices(options); }, dialogs, [&](MainWindow& window) {
      driven = &window;
      QTimer::singleShot(0, &window, [&] {
        body();
        // A failed check may leave an operation running: let it end first.
        if (window.operationRunning()) waitForOperation();
        log = logLines();
        window.close();
      });
    });
    driven = nullptr;
    return code;
  }

  QStringList tail(int n) {
    const QStringList all = logLines();
    return all.mid(all.size() - n);
  }

  usbtest::Testbed testbed;
  programmer_emu::ManualClock deviceClock;
  programmer_emu::ProgrammerModel model{deviceClock};
  usbtest::EmulatedUsbDevice device{testbed, {}, model};
  ScriptedInteraction dialogs;
  testsupport::TempDir dir;
  QStringList log;  // the window's log as it was closed
};

TEST_F(WindowOnUsbTest, IdentifiesAndReadsTheChipIntoAFile) {
  model.loadChip(0, pattern());
  const std::string name = (dir / "chip.bin").string();
  const int code = runInWindow([&] {
    run("GetIdent");
    checkBox("CheckBoxNotWrite")->setChecked(false);
    dialogs.saveNames = {name};
    run("Read");
  });
  EXPECT_EQ(code, exit_code::Ok);
  EXPECT_EQ(withoutDurations(log),
            lines({"", "+++ Начало определения чипа.", "  AT28C64B. Объем: 8192 байт(а).",
                   "--- Окончание определения чипа.", "", "+++ Начало чтения чипа.",
                   "  Чип определен: AT28C64B. Объем: 8192 байт(а).", "  Производится чтение.",
                   "  Чип считан за: N миллисекунд.", "  Контрольная сумма:F000h.",
                   ("  Содержимое сохранено в файле: \"" + name + "\".").c_str(), "--- Окончание чтения чипа."}));
  EXPECT_EQ(readFile(name), pattern());
  EXPECT_EQ(dialogs.asked, std::vector<std::string>{"save"});
}

TEST_F(WindowOnUsbTest, WritesAnImageThenFindsTheChipEqualToIt) {
  const std::string image = (dir / "image.bin").string();
  {
    const auto bytes = pattern();
    std::ofstream(image, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  dialogs.openNames = {image, image};
  const int code = runInWindow([&] {
    run("WriteChipButton");
    run("VerifyChipButton");
  });
  EXPECT_EQ(code, exit_code::Ok);
  EXPECT_EQ(withoutDurations(log),
            lines({"", "+++ Начало записи чипа.", "  Чип определен: AT28C64B. Объем: 8192 байт(а).",
                   "  Чип записывается подождите...", "  Чип записан за: N секунд.",
                   "  Проверяется правильность записи.", "  Чип записан без ошибок.", "--- Окончание записи чипа.",
                   "", "+++ Начало проверки чипа.", "  Чип определен: AT28C64B. Объем: 8192 байт(а).",
                   ("  Чип сравнивается с файлом: \"" + image + "\".").c_str(), "  Чип совпадает с файлом.",
                   "--- Окончание проверки чипа."}));
  EXPECT_EQ(dialogs.asked, (std::vector<std::string>{"open", "open"}));
  EXPECT_EQ(model.chipContents(), pattern());
}

// "Стоп" while the worker waits in libusb for a data block that never comes:
// the wait ends at once, the read ends with the stopped line and leaves no
// file, and the programmer answers the next operations with the right bytes.
TEST_F(WindowOnUsbTest, StopDuringAReadEndsItAndTheProgrammerAnswersAfterwards) {
  model.loadChip(0, pattern());
  // Transfers: one on each of the answer, data-in and data-out pipes at
  // open, identify command and answer, burst read command and answer, then
  // the first data block.
  model.setFaults(FaultPlan{1, {Fault{FaultKind::Stall, 8, 0}}});
  const std::string name = (dir / "chip.bin").string();
  const std::string again = (dir / "again.bin").string();
  const int code = runInWindow([&] {
    checkBox("CheckBoxNotWrite")->setChecked(false);
    dialogs.saveNames = {name, again};
    QSignalSpy finished(driven, &MainWindow::operationFinished);
    button("Read")->click();
    // Until the worker has asked libusb for the block that does not come.
    for (int polls = 0; polls < 2000 && device.unanswered(programmer_emu::Pipe::DataIn) == 0; ++polls) {
      QTest::qWait(5);
    }
    ASSERT_GE(device.unanswered(programmer_emu::Pipe::DataIn), 1);
    ASSERT_TRUE(driven->operationRunning());
    child<QToolButton>("StopButton")->click();
    ASSERT_TRUE(finished.wait(10000)) << "the stop did not end the wait in libusb";
    EXPECT_GE(device.discards(), 1);  // the transfer under way was cancelled in libusb
    EXPECT_EQ(tail(2), lines({"  Операция остановлена пользователем.", "--- Окончание чтения чипа."}));
    EXPECT_FALSE(std::filesystem::exists(name));
    EXPECT_EQ(dialogs.asked, std::vector<std::string>{"save"});
    run("GetIdent");
    EXPECT_EQ(tail(2), lines({"  AT28C64B. Объем: 8192 байт(а).", "--- Окончание определения чипа."}));
    run("Read");
  });
  EXPECT_EQ(code, exit_code::Ok);
  EXPECT_EQ(readFile(again), pattern());
}

// Started with no programmer on the bus: the fatal box keeps its text, says
// why and what to do, and offers "Повторить", which looks for it again.
class StartWithoutProgrammer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(umockdev_in_mock_environment()) << "run under umockdev-wrapper (ctest sets LD_PRELOAD)";
    insertTestChip(model);
    options.chipsPath = BRENNIK_SAMPLE_CHIPS_DB;
  }

  // Answers each start-up box with `press` (given the count of boxes so
  // far), then runs the program's start-up; the run's exit code.
  int start(const std::function<QAbstractButton*(QMessageBox&, int)>& press) {
    // The timers belong to `context`: none outlives the test.
    answer = [this, press] {
      if (windowMade) return;
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || box->objectName() != "StartFailureBox" || !box->isVisible()) {
        QTimer::singleShot(1, &context, answer);
        return;
      }
      texts.push_back(box->text());
      reasons.push_back(box->informativeText());
      QAbstractButton* button = press(*box, static_cast<int>(texts.size()));
      if (button->objectName() == "RetryButton") QTimer::singleShot(1, &context, answer);  // a box may come again
      button->click();
    };
    QTimer::singleShot(0, &context, answer);
    // As the program does: the box of a programmer not found offers the emulator.
    const auto openEmulator = [this] {
      Options emulated = options;
      emulated.emulate = true;
      return openDevices(emulated);
    };
    return runWindow(
        [this] { return openDevices(options); }, dialogs,
        [this](MainWindow& window) {
          windowMade = true;
          dialogs.setWindow(&window);
          QTimer::singleShot(0, &window, [this, &window] { inWindow(window); });
        },
        nullptr, openEmulator);
  }

  usbtest::Testbed testbed;
  programmer_emu::ManualClock deviceClock;
  programmer_emu::ProgrammerModel model{deviceClock};
  std::optional<usbtest::EmulatedUsbDevice> device;
  Options options;
  DialogInteraction dialogs;
  QStringList texts;    // the boxes' texts, in order
  QStringList reasons;  // their reasons and advice
  bool windowMade = false;
  // What the test does in the window once it is shown; it closes it.
  std::function<void(MainWindow&)> inWindow = [](MainWindow& window) { window.close(); };
  QObject context;
  std::function<void()> answer;
};

const QString kStartFailure = QString::fromUtf8("Не удалось получить доступ к устройству!\n\rПрограмма будет аварийно завершена.");

TEST_F(StartWithoutProgrammer, RetryFindsTheProgrammerPluggedInBetweenTries) {
  const int code = start([this](QMessageBox& box, int shown) {
    // The first retry still finds nothing; before the second, the programmer is plugged in.
    if (shown == 2) device.emplace(testbed, usbtest::DeviceSpec{}, model);
    return static_cast<QAbstractButton*>(box.findChild<QPushButton*>("RetryButton"));
  });
  EXPECT_EQ(code, exit_code::Ok);
  EXPECT_TRUE(windowMade);
  ASSERT_EQ(texts.size(), 2);
  EXPECT_EQ(texts[0], kStartFailure);
  // A desktop user is told of buttons, not of command-line options.
  for (const char* said : {"не найден среди устройств USB", "«Повторить»", "«Работать с эмулятором»"}) {
    EXPECT_TRUE(reasons[0].contains(QString::fromUtf8(said))) << reasons[0].toStdString();
  }
  EXPECT_FALSE(reasons[0].contains("--")) << reasons[0].toStdString();
}

TEST_F(StartWithoutProgrammer, TheEmulatorButtonOpensTheWindowOnTheEmulator) {
  // The emulated chip (the table's first the emulator can erase and write, an Am29F010) is identified.
  QString log;
  inWindow = [&log](MainWindow& window) {
    QObject::connect(&window, &MainWindow::operationFinished, &window, [&log, &window] {
      log = window.findChild<QPlainTextEdit*>("Memo1")->toPlainText();
      window.close();
    });
    window.findChild<QPushButton*>("GetIdent")->click();
  };
  const int code = start([](QMessageBox& box, int) {
    auto* emulate = box.findChild<QPushButton*>("EmulateButton");
    EXPECT_NE(emulate, nullptr);
    EXPECT_EQ(emulate->text(), QString::fromUtf8("Работать с эмулятором"));
    return static_cast<QAbstractButton*>(emulate);
  });
  EXPECT_EQ(code, exit_code::Ok);
  EXPECT_TRUE(windowMade);
  EXPECT_EQ(texts, QStringList{kStartFailure});
  EXPECT_TRUE(log.contains("Am29F010")) << log.toStdString();
}

TEST_F(StartWithoutProgrammer, OkEndsTheRunWithoutAWindow) {
  const int code = start([](QMessageBox& box, int) { return box.button(QMessageBox::Ok); });
  EXPECT_EQ(code, exit_code::Fatal);
  EXPECT_FALSE(windowMade);
  EXPECT_EQ(texts, QStringList{kStartFailure});
}

}  // namespace
}  // namespace brennik::gui::testing
