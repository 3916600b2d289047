// brennik-cli without --emulate, on the USB programmer through the real
// libusb code: the program is a child process and the programmer sits on
// umockdev's fake bus in this one. Run on the build tree's program (label
// usb) and on the staged install (label installed).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include <signal.h>

#include <sys/stat.h>
#include <unistd.h>

#include "brennik/tests/cli/json_document.h"
#include "installed/program_set.h"
#include "installed/usb_programmer_on_bus.h"
#include "reliability/child_process.h"

namespace installed {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 12));
  return bytes;
}

std::vector<std::uint8_t> fileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CliOverUsb : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    programs_ = ProgramSet::FromEnvironment(why);
    if (!programs_) GTEST_SKIP() << why;
  }

  // brennik-cli ARGS in an empty working folder, with a data folder of its own;
  // `before` goes in front of the program (a wrapper such as setpriv).
  reliability::RunSpec cliSpec(const std::vector<std::string>& args, const std::vector<std::string>& before = {}) {
    reliability::RunSpec spec;
    spec.argv = before;
    spec.argv.push_back(programs_->program("brennik-cli").string());
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.workDir = work_.path();
    // The record of an open write is kept under the runtime folder.
    fs::create_directories(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all);
    spec.extraEnvironment = {"XDG_DATA_HOME=" + (work_ / ".data").string(), "XDG_RUNTIME_DIR=" + runtime_.string()};
#ifdef USB_LSAN_SUPPRESSIONS
    // A sanitized build: the preload library's own small leak is none of ours.
    spec.extraEnvironment.push_back("LSAN_OPTIONS=suppressions=" USB_LSAN_SUPPRESSIONS);
#endif
    spec.bound = std::chrono::seconds(60);
    return spec;
  }
  reliability::RunResult cli(const std::vector<std::string>& args, const std::vector<std::string>& before = {}) {
    return reliability::Run(cliSpec(args, before));
  }

  std::optional<ProgramSet> programs_;
  testsupport::TempDir work_;
  testsupport::TempDir runtimeBase_;
  fs::path runtime_ = runtimeBase_ / "run";
};

TEST_F(CliOverUsb, IdentifiesReadsErasesAndWritesTheChip) {
  const auto contents = pattern(UsbProgrammerOnBus::ChipSize);
  UsbProgrammerOnBus bus(contents);
  ASSERT_TRUE(umockdev_in_mock_environment()) << "run under umockdev's preload library (ctest sets LD_PRELOAD)";

  auto r = cli({"identify"});
  ASSERT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_EQ(r.out, "\n+++ Начало определения чипа.\n  Am29F010. Объем: 131072 байт(а).\n--- Окончание определения чипа.\n");
  // The sample table found from the program's own folder: the installed one, or
  // in the build tree the copy the build puts where an installed program looks.
  const fs::path sample = programs_->staged() ? programs_->prefix() / "share/brennik/chips.db"
                                              : programs_->program("brennik-cli").parent_path() / "../share/brennik/chips.db";
  EXPECT_EQ(r.err, "brennik-cli: таблица чипов " + sample.lexically_normal().string() + " (образец из установки)\n");

  r = cli({"read", "chip.bin"});
  ASSERT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_EQ(fileBytes(work_ / "chip.bin"), contents);

  r = cli({"erase"});
  ASSERT_EQ(r.exitCode, 0) << r.describe();
  const auto erased = bus.model.chipContents();
  EXPECT_TRUE(std::all_of(erased.begin(), erased.end(), [](std::uint8_t b) { return b == 0xFF; }));

  r = cli({"write", "chip.bin"});
  ASSERT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_NE(r.out.find("--- Окончание записи чипа.\n"), std::string::npos) << r.out;
  EXPECT_EQ(bus.model.chipContents(), contents);
}

TEST_F(CliOverUsb, AWriteThatDoesNotVerifyFails) {
  const auto contents = pattern(UsbProgrammerOnBus::ChipSize);
  UsbProgrammerOnBus bus(contents);
  std::ofstream(work_ / "image.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(contents.data()), static_cast<std::streamsize>(contents.size()));
  // Block 33 of data-in is the first the verification reads back (32 check the erase).
  bus.model.setFaults(*programmer_emu::FaultPlan::parse("seed=2 flip@33:1"));
  const auto r = cli({"write", "image.bin"});
  EXPECT_EQ(r.exitCode, 5) << r.describe();
  EXPECT_NE(r.out.find("  Чип имеет: 1 ошибок(у/и)\n"), std::string::npos) << r.out;
}

TEST_F(CliOverUsb, AProgrammerLeftOutOfStepIsBroughtBackAtStart) {
  // What a killed run leaves: halted pipes, and a status answer and two
  // blocks nobody read. Taken as they come, the answer gives no chip and the
  // blocks would open the file. Each alone, then both.
  for (const char* faults : {"halted@15", "waiting@1:2", "halted@15 waiting@1:2"}) {
    SCOPED_TRACE(faults);
    const auto contents = pattern(UsbProgrammerOnBus::ChipSize);
    UsbProgrammerOnBus bus(contents);
    bus.model.setFaults(*programmer_emu::FaultPlan::parse(faults));
    std::filesystem::remove(work_ / "chip.bin");
    const auto r = cli({"read", "chip.bin"});
    ASSERT_EQ(r.exitCode, 0) << r.describe();
    EXPECT_NE(r.out.find("  Чип определен: Am29F010. Объем: 131072 байт(а).\n"), std::string::npos) << r.out;
    EXPECT_EQ(fileBytes(work_ / "chip.bin"), contents);
    EXPECT_EQ(bus.device.clearedHalts(), 4);  // every pipe, halted or not
  }
}

// Where no programmer can be opened, the usual fatal text, then why and what
// to do, and a closing line that says the same.
constexpr const char* kFatal = "Не удалось получить доступ к устройству!\nПрограмма будет аварийно завершена.\n";

std::string lastLine(const std::string& text) {
  const std::size_t end = text.find_last_not_of('\n');
  if (end == std::string::npos) return {};
  const std::size_t start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

TEST_F(CliOverUsb, NoProgrammerOnTheBusSaysSoAndWhatToCheck) {
  usbtest::Testbed testbed;  // a bus with nothing on it
  const std::string closing =
      "brennik-cli: программатор не найден на шине USB (1992:1995, производитель \"Zentravik\"): проверьте кабель и "
      "brennik-cli --list; --emulate работает без программатора";
  for (const std::vector<std::string>& args : {std::vector<std::string>{"identify"}, {"--all", "read"}}) {
    SCOPED_TRACE(args.front());
    const auto r = cli(args);
    EXPECT_EQ(r.exitCode, 1) << r.describe();
    EXPECT_NE(r.err.find(kFatal), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("найденные программаторы показывает brennik-cli --list"), std::string::npos) << r.err;
    EXPECT_EQ(lastLine(r.err), closing) << r.err;
    EXPECT_EQ(r.out.find("+++"), std::string::npos) << r.out;
  }
  // An empty list is the answer --list was asked for: no fatal text, and no
  // advice to run what just ran.
  const std::string none =
      "программатор не найден на шине USB (1992:1995, производитель \"Zentravik\"): проверьте кабель и питание; "
      "--emulate работает без программатора";
  auto r = cli({"--list"});
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "brennik-cli: " + none + "\n");
  // Scripts get the same in the document.
  r = cli({"--list", "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  const auto document = jsontest::Parse(r.out);
  ASSERT_TRUE(document) << r.out;
  EXPECT_TRUE((*document)["programmers"].items.empty()) << r.out;
  EXPECT_EQ((*document)["reason"].text, none);
}

TEST_F(CliOverUsb, AProgrammerThisUserMayNotOpenGetsTheUdevCommand) {
  UsbProgrammerOnBus bus(pattern(UsbProgrammerOnBus::ChipSize));
  gchar* root = umockdev_testbed_get_root_dir(bus.testbed.get());
  const std::string node = std::string(root) + "/dev/bus/usb/001/002";
  g_free(root);
  ASSERT_EQ(::chmod(node.c_str(), 0), 0);
  // Root opens any file: run the program without the right to override file modes.
  std::vector<std::string> notRoot;
  if (::geteuid() == 0) {
    if (!std::filesystem::exists("/usr/bin/setpriv")) GTEST_SKIP() << "running as root without setpriv (util-linux)";
    notRoot = {"/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"};
  }
  auto r = cli({"identify"}, notRoot);
  EXPECT_EQ(r.exitCode, 1) << r.describe();
  EXPECT_NE(r.err.find(kFatal), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("70-brennik.rules /etc/udev/rules.d/"), std::string::npos) << r.err;
  EXPECT_EQ(lastLine(r.err),
            "brennik-cli: программатор подключён, но этому пользователю открывать его нельзя: установите правило udev "
            "командой выше и подключите программатор заново")
      << r.err;
  EXPECT_TRUE(bus.model.commandLog().empty());

  r = cli({"--list"}, notRoot);
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_EQ(r.out, "1-1\t\t\t\tнет прав на доступ\n");

  // In English, from the catalogue beside the program (LC_ALL decides the
  // locale whatever else the caller's environment holds).
  auto english = cliSpec({"--list"}, notRoot);
  english.extraEnvironment.insert(english.extraEnvironment.end(), {"LC_ALL=C.UTF-8", "LANGUAGE=en"});
  r = reliability::Run(english);
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_EQ(r.out, "1-1\t\t\t\taccess denied\n");
}

TEST_F(CliOverUsb, AProgrammerHeldByAnotherProgramIsNamedSo) {
  UsbProgrammerOnBus bus(pattern(UsbProgrammerOnBus::ChipSize));
  bus.device.refuseClaims(10);  // every attempt at the first pipe
  const auto r = cli({"identify"});
  EXPECT_EQ(r.exitCode, 1) << r.describe();
  EXPECT_NE(r.err.find("Ошибка открытия :"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Программатор занят другой программой"), std::string::npos) << r.err;
  EXPECT_EQ(lastLine(r.err),
            "brennik-cli: программатор занят другой программой (его интерфейс USB захвачен): закройте ту программу и "
            "повторите")
      << r.err;
}

TEST_F(CliOverUsb, AUsageErrorSaysWhyAndTheNearestName) {
  const auto r = cli({"--emulat", "identify"});
  EXPECT_EQ(r.exitCode, 4) << r.describe();
  EXPECT_EQ(r.err, "brennik-cli: неизвестный параметр --emulat: может быть, --emulate?\nподробнее: brennik-cli --help\n");
  EXPECT_EQ(r.out, "");
}

// A write cut short in its data phase leaves the programmer expecting the
// rest of the image: a command sent then would be programmed as data and
// never answered. Stopped (SIGINT), the run finishes the write with FFh
// blocks before it ends; killed, the next start does. Either way the next
// run identifies the chip, and the chip bytes not yet written keep what they
// held.
TEST_F(CliOverUsb, AfterAWriteCutShortTheNextRunIdentifiesTheChip) {
  for (const int signal : {SIGINT, SIGKILL}) {
    SCOPED_TRACE(signal == SIGINT ? "stopped" : "killed");
    const auto contents = pattern(UsbProgrammerOnBus::ChipSize);
    UsbProgrammerOnBus bus(contents);
    std::vector<std::uint8_t> image(UsbProgrammerOnBus::ChipSize);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 11 + 5);
    std::ofstream(work_ / "image.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    // The device's clock stands still: it takes two blocks ahead of the one
    // it programs, then no more until it is let go.
    bus.model.setPacing({4096, {}});

    reliability::RunSpec spec = cliSpec({"write", "image.bin", "--no-erase"});
    spec.triggers.push_back({"Чип записывается подождите...", [&](pid_t pid) {
                               // Once the third block waits on the device.
                               for (int i = 0; i < 500 && bus.device.unanswered(programmer_emu::Pipe::DataOut) == 0; ++i)
                                 std::this_thread::sleep_for(std::chrono::milliseconds(10));
                               ::kill(pid, signal);
                               bus.model.setPacing({});
                               bus.clock.advance(std::chrono::seconds(10));  // past the blocks it took
                             }});
    auto r = reliability::Run(spec);
    // How far the image went: said by a stopped run; a killed one got the
    // two or three blocks the device took before it stood still.
    std::size_t written = 8192;
    if (signal == SIGINT) {
      EXPECT_EQ(r.exitCode, 128 + SIGINT) << r.describe();
      // At least the two blocks the device took; a few more may go out
      // between the signal and the stop, once the device is let go.
      static const std::regex said("  Записано ([0-9]+) байт из 131072\\.\n  Операция остановлена пользователем\\.\n");
      std::smatch m;
      ASSERT_TRUE(std::regex_search(r.out, m, said)) << r.out;
      written = std::stoul(m[1].str());
      EXPECT_EQ(written % 4096, 0u) << written;
      EXPECT_GE(written, 8192u);
      EXPECT_LT(written, 131072u);
    } else {
      EXPECT_EQ(r.endSignal, SIGKILL) << r.describe();
      bus.device.clientGone();
    }

    r = cli({"identify"});
    ASSERT_EQ(r.exitCode, 0) << r.describe();
    EXPECT_NE(r.out.find("  Am29F010. Объем: 131072 байт(а).\n"), std::string::npos) << r.out;
    if (signal == SIGKILL) {
      // The killed run's record owes the rest: the two blocks the device had
      // confirmed are said, then what was sent to finish it (the third
      // block, in doubt, reached the device or was sent now).
      static const std::regex finished(
          "^  Прошлый запуск прервал запись; программатор ждёт её оставшиеся блоки\\.\n"
          "  Записано 8192 байт из 131072\\.\n  Дописано блоков FFh: (29|30) \\(([0-9]+) байт\\)\\.\n\n"
          "\\+\\+\\+ Начало определения чипа\\.\n");
      std::smatch m;
      ASSERT_TRUE(std::regex_search(r.out, m, finished)) << r.out;
      EXPECT_EQ(std::stoul(m[2].str()), std::stoul(m[1].str()) * 4096);
      EXPECT_FALSE(fs::exists(runtime_ / "brennik" / "open-write-1-1"));
    } else {
      EXPECT_EQ(r.out.find("Дописано"), std::string::npos) << r.out;  // the stopped run finished it itself
    }
    const auto chip = bus.model.chipContents();
    for (std::size_t i = 0; i < written; ++i) ASSERT_EQ(chip[i], contents[i] & image[i]) << "at " << i;
    // The block on its way when the stop came may have reached the device
    // as its transfer was cancelled: each of its bytes is the image's or
    // the old one. The FFh padding changes no byte past it.
    if (signal == SIGINT) {
      for (std::size_t i = written; i < written + 4096; ++i) {
        ASSERT_TRUE(chip[i] == contents[i] || chip[i] == (contents[i] & image[i])) << "at " << i;
      }
    }
    const std::size_t untouched = signal == SIGINT ? written + 4096 : 65536;
    const auto differs = std::mismatch(chip.begin() + static_cast<std::ptrdiff_t>(untouched), chip.end(),
                                       contents.begin() + static_cast<std::ptrdiff_t>(untouched));
    EXPECT_TRUE(differs.first == chip.end()) << "the padding changed the chip at " << (differs.first - chip.begin())
                                             << ", " << written << " said written";
  }
}

// Whatever the programmer's idle data-out pipe does with a block (a
// buffered endpoint takes it and would program it into the next write), a
// start sends it none; the device's witness check fails the test otherwise.
TEST_F(CliOverUsb, AStartSendsNoDataWhateverTheIdleDataPipeDoes) {
  for (const auto idle : {programmer_emu::IdleDataOut::Takes, programmer_emu::IdleDataOut::Refuses}) {
    SCOPED_TRACE(idle == programmer_emu::IdleDataOut::Takes ? "takes" : "refuses");
    const auto contents = pattern(UsbProgrammerOnBus::ChipSize);
    UsbProgrammerOnBus bus(contents);
    bus.model.setIdleDataOut(idle);
    const auto r = cli({"identify"});
    ASSERT_EQ(r.exitCode, 0) << r.describe();
    EXPECT_EQ(r.out, "\n+++ Начало определения чипа.\n  Am29F010. Объем: 131072 байт(а).\n--- Окончание определения чипа.\n");
    EXPECT_EQ(bus.model.idleBlocksTaken(), 0u);
  }
}

}  // namespace
}  // namespace installed
