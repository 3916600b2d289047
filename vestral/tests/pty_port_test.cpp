// The POSIX port layer on pseudo-terminals: against the boot-loader emulator
// served at the real rate, and against a bare pty whose far side the test
// drives itself.
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <thread>

#include "emulators/isp_loader/loader_engine.h"
#include "emulators/isp_loader/pty_server.h"
#include "vestral/core/isp_link.h"
#include "vestral/core/maintenance.h"
#include "vestral/platform/posix_serial_port.h"
#include "vestral/platform/signal_handlers.h"
#include "testsupport/temp_dir.h"
#include "vestral/core/run.h"
#include "vestral/tests/capture_console.h"
#include "vestral/tests/emulator_violations.h"

namespace vestral {
namespace {

// The emulator served on a pty by a thread of its own, until the rig goes.
struct ServedLoader {
  explicit ServedLoader(isp_loader::LoaderConfig config, isp_loader::FaultPlan faults = {},
                        std::chrono::microseconds spinWindow = {})
      : engine(config, std::move(faults)), server(engine), stopFd(::eventfd(0, EFD_CLOEXEC)) {
    server.setSpinWindow(spinWindow);
    thread = std::thread([this] { server.serve(stopFd); });
  }
  ~ServedLoader() {
    stop();
    ::close(stopFd);
    testing::expectNoViolations(engine, violationsExpected);
  }
  // Ends the server thread; only then may a test look into the engine.
  void stop() {
    if (!thread.joinable()) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopFd, &one, sizeof one);
    thread.join();
  }
  isp_loader::LoaderEngine engine;
  isp_loader::PtyServer server;
  int stopFd;
  std::thread thread;
  bool violationsExpected = false;  // the test breaks the protocol on purpose
};

// A bare pty: the test writes the far side's bytes itself.
struct BarePty {
  BarePty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ::grantpt(master);
    ::unlockpt(master);
    std::array<char, 128> name{};
    ::ptsname_r(master, name.data(), name.size());
    path = name.data();
  }
  ~BarePty() {
    if (master >= 0) ::close(master);
  }
  void send(std::string_view bytes) const { ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  int master = -1;
  std::string path;
};

// Waits (bounded) until `count` bytes are waiting on the port; a pty hands
// bytes over asynchronously.
void awaitInput(PosixSerialPort& port, const StopSignal& stop, std::size_t count) {
  for (int i = 0; i < 100 && port.countInput() < count; ++i) port.waitFor(RxChar, Millis(20), stop);
  ASSERT_EQ(port.countInput(), count);
}

// The emulator sleeping until each byte is due, and polling for the last
// stretch before it (--spin-us): the same exchanges either way.
class PacedPtyPort : public ::testing::TestWithParam<int> {};

TEST_P(PacedPtyPort, ExchangesLineUpOnAPacedLine) {
  // The loader echoes the CR LF of each record after its answer. A write that
  // returned before its bytes were on the wire would let that late echo end
  // the next exchange's wait early, and the next answer would be misread.
  isp_loader::LoaderConfig config;
  config.paced = true;
  config.baudRate = 4800;
  ServedLoader loader(config, {}, std::chrono::microseconds(GetParam()));
  StopSignal stop;
  PosixSerialPort port(&stop);
  testing::CaptureConsole console;
  ManualClock clock;
  Settings settings;
  settings.portName = loader.server.slavePath();
  settings.baudRate = 4800;
  settings.LockLevel = 2;
  vestral::Run run(settings, port, console, stop, clock);
  run.link().open();
  EXPECT_FALSE(port.hasModemLines());
  port.setRts(true);  // no RTS behind a pty: no failure either
  ASSERT_TRUE(run.link().Synchronise()) << console.text();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadSecurityState(run), SecurityOpen) << run.link().LastAnswer;
  SetLockLevel(run);
  EXPECT_EQ(ReadSecurityState(run), SecurityWriteLocked) << run.link().LastAnswer;
  SetBootStatusByte(run);
  EXPECT_NE(console.text().find("Chip successfully locked - level 2.\n"), std::string::npos) << console.text();
  EXPECT_NE(console.text().find("Boot status byte 00h unsuccessfully set.\r\n\n"), std::string::npos);
  loader.stop();
  EXPECT_EQ(loader.engine.securityByte(), 0xFE);
}

INSTANTIATE_TEST_SUITE_P(SpinWindow, PacedPtyPort, ::testing::Values(0, 3000),
                         [](const auto& paramInfo) { return paramInfo.param == 0 ? "Sleeping" : "Polling"; });

TEST(PtyPort, OldInputRaisesNoEventAndNulBytesAreDropped) {
  BarePty pty;
  StopSignal stop;
  PosixSerialPort port(&stop);
  port.open({pty.path, 9600});
  pty.send("old\n");
  awaitInput(port, stop, 4);
  // waiting input from before the wait is no event
  EXPECT_EQ(port.waitFor(RxChar | RxFlag, Millis(30), stop), NoEvent);
  // new input, arriving while the wait runs, is
  std::thread farSide([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pty.send(std::string("x\0y\n", 4));
  });
  EXPECT_EQ(port.waitFor(RxFlag, Millis(5000), stop), RxFlag);
  farSide.join();
  awaitInput(port, stop, 7);
  EXPECT_EQ(port.readAll(), "old\nxy\n");
  EXPECT_EQ(port.readAll(), "");
  // a lone NUL is no character
  pty.send(std::string(1, '\0'));
  EXPECT_EQ(port.waitFor(RxChar, Millis(30), stop), NoEvent);
  pty.send("z");
  EXPECT_EQ(port.waitFor(RxFlag, Millis(30), stop), NoEvent);  // a character, but no LF
  EXPECT_EQ(port.readAll(), "z");
  pty.send("q");
  awaitInput(port, stop, 1);
  port.clear(true, true);
  EXPECT_EQ(port.countInput(), 0u);
}

TEST(PtyPort, InputNotYetReadEndsAWaitForUnreadAtOnce) {
  // An answer line that came between the caller's last read and its wait:
  // waitFor takes it for old input, waitForUnread for the line it waits for.
  BarePty pty;
  StopSignal stop;
  PosixSerialPort port(&stop);
  port.open({pty.path, 9600});
  pty.send("ab");
  awaitInput(port, stop, 2);
  EXPECT_EQ(port.waitForUnread(RxChar | RxFlag, Millis(5000), stop), RxChar);
  pty.send(".\r\n");
  awaitInput(port, stop, 5);
  EXPECT_EQ(port.waitFor(RxFlag, Millis(30), stop), NoEvent);
  EXPECT_EQ(port.waitForUnread(RxFlag, Millis(5000), stop), RxFlag);
  EXPECT_EQ(port.readAll(), "ab.\r\n");
  // once read, nothing is left to end it
  EXPECT_EQ(port.waitForUnread(RxChar, Millis(30), stop), NoEvent);
}

TEST(PtyPort, StopSignalEndsAWaitAndEveryLaterOne) {
  BarePty pty;
  StopSignal stop;
  PosixSerialPort port(&stop);
  port.open({pty.path, 9600});
  const auto started = std::chrono::steady_clock::now();
  std::thread raiser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop.raise();
  });
  EXPECT_EQ(port.waitFor(RxChar, Millis(60000), stop), NoEvent);
  raiser.join();
  EXPECT_EQ(port.waitFor(RxFlag, Millis(60000), stop), NoEvent);
  // a wait of a minute each, back long before
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

TEST(PtyPort, SignalsRaiseTheStopSignal) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    StopSignal stop;
    {
      const SignalHandlers handlers(stop);
      ASSERT_EQ(::raise(signal), 0);
      ASSERT_EQ(::raise(SIGPIPE), 0);  // ignored while the handlers live
    }
    EXPECT_TRUE(stop.raised());
    pollfd readable{stop.fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&readable, 1, 0), 1);  // and stays readable
    EXPECT_EQ(::poll(&readable, 1, 0), 1);
    // SIGTERM and SIGHUP ask the run to end: no closing prompt. Ctrl-C does not.
    EXPECT_EQ(stop.ending(), signal != SIGINT);
    pollfd ending{stop.endingFd(), POLLIN, 0};
    EXPECT_EQ(::poll(&ending, 1, 0), signal != SIGINT ? 1 : 0);
  }
}

TEST(PtyPort, SecondOpenOfAPortIsRefusedUntilTheFirstCloses) {
  BarePty pty;
  PosixSerialPort first;
  PosixSerialPort second;
  first.open({pty.path, 9600});
  try {
    second.open({pty.path, 9600});
    FAIL() << "opened twice";
  } catch (const PortError& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot open serial port " + pty.path + ": it is in use by another program");
    EXPECT_EQ(error.hint(), "close the program that holds it (another vestral, a terminal program such as minicom or "
                            "screen, ModemManager) and run vestral again; fuser -v " + pty.path + " names it");
  }
  first.close();
  second.open({pty.path, 9600});
  second.close();
  second.open({pty.path, 57600});
  EXPECT_TRUE(second.isOpen());
}

// What TIOCGSERIAL says of a descriptor: the flags, or the error.
std::string serialFlagsOf(int fd) {
  serial_struct serial{};
  if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) return "error " + std::to_string(errno);
  return "flags " + std::to_string(serial.flags);
}

// A pty keeps no serial flags: the port opens and works all the same, and
// the driver's answer is the same before, during and after the run.
TEST(PtyPort, LowLatencyModeLeavesADriverWithoutSerialFlagsAsItWas) {
  BarePty pty;
  const auto flagsNow = [&] {
    const int fd = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const std::string flags = serialFlagsOf(fd);
    ::close(fd);
    return flags;
  };
  const std::string before = flagsNow();
  {
    PosixSerialPort port;
    StopSignal stop;
    port.open({pty.path, 115200});
    EXPECT_EQ(serialFlagsOf(port.descriptor()), before);
    pty.send("U");
    awaitInput(port, stop, 1);
    EXPECT_EQ(port.readAll(), "U");
  }
  EXPECT_EQ(flagsNow(), before);
}

TEST(PtyPort, ResynchronisingKeepsTheHandleAndItsLockAndRestoresTheSettings) {
  BarePty pty;
  PosixSerialPort port;
  StopSignal stop;
  port.open({pty.path, 57600});
  const int fd = port.descriptor();
  struct stat before {};
  ASSERT_EQ(::fstat(fd, &before), 0);
  termios tio{};
  ASSERT_EQ(::tcgetattr(fd, &tio), 0);
  EXPECT_EQ(tio.c_cflag & HUPCL, 0u);  // the last close leaves DTR and RTS alone

  // Input left waiting, and the settings spoiled (as a program that got at
  // the line, or a driver's reset, would leave them).
  pty.send("stale\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  termios spoiled = tio;
  spoiled.c_lflag |= ECHO | ICANON;
  spoiled.c_cflag |= HUPCL;
  ::cfsetospeed(&spoiled, B1200);
  ASSERT_EQ(::tcsetattr(fd, TCSANOW, &spoiled), 0);

  port.resynchronise();
  EXPECT_EQ(port.descriptor(), fd);
  struct stat after {};
  ASSERT_EQ(::fstat(port.descriptor(), &after), 0);
  EXPECT_EQ(after.st_rdev, before.st_rdev);
  termios now{};
  ASSERT_EQ(::tcgetattr(port.descriptor(), &now), 0);
  EXPECT_EQ(now.c_lflag & (ECHO | ICANON), 0u);
  EXPECT_EQ(now.c_cflag & HUPCL, 0u);
  EXPECT_EQ(::cfgetospeed(&now), static_cast<speed_t>(B57600));
  EXPECT_EQ(port.countInput(), 0u);  // the queues were flushed

  // The lock was never let go: another open is still refused.
  PosixSerialPort second;
  EXPECT_THROW(second.open({pty.path, 9600}), PortError);
}

TEST(PtyPort, ErrorsNameOperationPortAndSystemError) {
  PosixSerialPort port;
  try {
    port.open({"COM200", 9600});
    FAIL();
  } catch (const PortError& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot open serial port COM200 (/dev/ttyS199): No such file or directory (error 2)");
  }
  testsupport::TempDir dir;
  const std::string plainFile = (dir / "not-a-tty").string();
  ::close(::open(plainFile.c_str(), O_CREAT | O_WRONLY, 0600));
  try {
    port.open({plainFile, 9600});
    FAIL();
  } catch (const PortError& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot read the line settings of serial port " + plainFile +
                                             ": Inappropriate ioctl for device (error 25)");
  }
  EXPECT_FALSE(port.isOpen());
}

TEST(PtyPort, VanishedFarSideIsAPortError) {
  // Gone before the call, and gone while a wait is under way (the race of a
  // close against the poll): every operation ends with a PortError, the
  // wait long before its time-out. A hang-up the port layer missed would
  // show as a wait that runs out instead.
  const auto started = std::chrono::steady_clock::now();
  {
    BarePty pty;
    StopSignal stop;
    PosixSerialPort port(&stop);
    port.open({pty.path, 9600});
    pty.send("x");
    ::close(pty.master);
    pty.master = -1;
    EXPECT_THROW(port.waitFor(RxChar, Millis(5000), stop), PortError);
    EXPECT_THROW(port.waitForUnread(RxFlag, Millis(5000), stop), PortError);
    EXPECT_THROW(port.readAll(), PortError);
    EXPECT_THROW(port.countInput(), PortError);
    EXPECT_THROW(port.write("U"), PortError);
  }
  for (const bool unread : {false, true}) {
    BarePty pty;
    StopSignal stop;
    PosixSerialPort port(&stop);
    port.open({pty.path, 9600});
    std::thread farSide([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ::close(pty.master);
    });
    EXPECT_THROW(unread ? port.waitForUnread(RxFlag, Millis(5000), stop) : port.waitFor(RxFlag, Millis(5000), stop),
                 PortError);
    farSide.join();
    pty.master = -1;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
}

TEST(PtyPort, ServedLoaderStopsWhileTheHostLeavesItsOutputUnread) {
  // A whole-flash display is far more than a pty holds. The server must not
  // sit on its full buffer: it hears the stop, and the rig's join returns.
  ServedLoader loader(isp_loader::LoaderConfig{});
  StopSignal stop;
  PosixSerialPort port(&stop);
  port.open({loader.server.slavePath(), 9600});
  port.write(FixedRecords[16]);
  // The unpaced loader may answer while the write is still held for its wire
  // time, so input already waiting counts here.
  ASSERT_NE(port.waitForUnread(RxChar, Millis(5000), stop), NoEvent);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the server fill the pty
}

TEST(PtyPort, AnAnswerWaitAfterOneByteCountsFromWhenTheByteHasLeftTheLine) {
  // At 300 Bd one byte is 33 ms on the line. The wait watches the line
  // meanwhile, yet keeps the rules of a wait begun once the byte has left.
  using std::chrono::milliseconds;
  BarePty pty;
  StopSignal stop;
  PosixSerialPort port(&stop);
  port.open({pty.path, 300});
  const auto elapsedSince = [](auto start) { return std::chrono::steady_clock::now() - start; };

  // Input that came while the byte went out was waiting when the wait began.
  auto start = std::chrono::steady_clock::now();
  port.write("U");
  pty.send("x");
  EXPECT_EQ(port.waitForAnswer(RxChar, Millis(5000), stop), InputWaiting);
  EXPECT_GE(elapsedSince(start), milliseconds(30));
  EXPECT_EQ(port.readAll(), "x");

  // Input after that is an event of the wait.
  start = std::chrono::steady_clock::now();
  port.write("U");
  std::thread farSide([&] {
    std::this_thread::sleep_for(milliseconds(80));
    pty.send("y");
  });
  EXPECT_EQ(port.waitForAnswer(RxChar, Millis(5000), stop), RxChar);
  farSide.join();
  EXPECT_EQ(port.readAll(), "y");

  // The time-out counts from when the byte has left the line.
  start = std::chrono::steady_clock::now();
  port.write("U");
  EXPECT_EQ(port.waitForAnswer(RxChar, Millis(10), stop), NoEvent);
  EXPECT_GE(elapsedSince(start), milliseconds(42));
  port.write("U");
  EXPECT_EQ(port.waitForUnread(RxChar, Millis(10), stop), NoEvent);
  EXPECT_GE(elapsedSince(start), milliseconds(42 + 43));
}

TEST(PtyPort, PortNames) {
  EXPECT_EQ(devicePathFor("COM1"), "/dev/ttyS0");
  EXPECT_EQ(devicePathFor("COM10"), "/dev/ttyS9");
  EXPECT_EQ(devicePathFor("/dev/ttyUSB0"), "/dev/ttyUSB0");
  EXPECT_EQ(devicePathFor("COM0"), "COM0");
  EXPECT_EQ(devicePathFor("COMX"), "COMX");
  EXPECT_EQ(devicePathFor("com2"), "com2");
}

}  // namespace
}  // namespace vestral
