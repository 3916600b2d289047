// The real libusb layer against a programmer emulated on a umockdev USB bus.
#include "brennik/platform/usb/usb_programmer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <libusb.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <numeric>
#include <optional>
#include <vector>

#include "brennik/core/exit_codes.h"
#include "brennik/tests/usb/emulated_usb_device.h"
#include "emulators/programmer/manual_clock.h"

namespace {

using brennik::Millis;
using brennik::Pipe;
using brennik::Pipes;
using brennik::TransferState;
using Phase = brennik::TransferState::Phase;
using Block = std::array<std::uint8_t, 16>;

constexpr const char* kNoDevice = "Не удалось получить доступ к устройству!";
constexpr const char* kFirstPath = "\\\\?\\usb#vid_1992&pid_1995#b001&p1#{00873fdf-61a8-11d1-aa5e-00c04fb1728b}";
// Long enough for the fake device to answer, short enough that a wrong
// pending transfer fails the test quickly.
constexpr Millis kAnswerTime{2000};
constexpr Millis kShortWait{20};
// The model numbers every transfer; opening makes one on each of the answer
// and data-in pipes that finds nothing before the test's first transfer.
constexpr std::uint32_t kOpenReads = 2;

TransferState runTransfer(Pipes& pipes, Pipe pipe, std::span<std::uint8_t> bytes) {
  return pipes.start(pipe, bytes)->wait(kAnswerTime);
}

Block exchange(Pipes& pipes, Block command) {
  EXPECT_EQ(runTransfer(pipes, Pipe::Command, command).transferred, 16u);
  Block answer{};
  EXPECT_EQ(runTransfer(pipes, Pipe::Answer, answer).transferred, 16u);
  return answer;
}

// A burst read of the whole chip (64 KB at the top of the 512 KB window).
constexpr Block kBurstRead64K{0x83, 0x00, 0x00, 0x87};
constexpr Block kWrite64K{0xB0, 0x00, 0x00, 0x87, 0x01};
constexpr std::uint32_t kChipSize = 65536;

// Each table row is named by its `name` in test names and failure messages.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& row) {
  return row.param.name;
}

class UsbProgrammer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(umockdev_in_mock_environment()) << "run under umockdev-wrapper (ctest sets LD_PRELOAD)";
    model.insertChip({kChipSize, 0x1F, 0x5D});
  }
  std::unique_ptr<Pipes> open() { return brennik::openProgrammer(options); }

  usbtest::Testbed testbed;
  programmer_emu::ManualClock clock;
  programmer_emu::ProgrammerModel model{clock};
  std::vector<Millis> pauses;
  brennik::UsbOpenOptions options{[this](Millis d) { pauses.push_back(d); }};
};

TEST_F(UsbProgrammer, OpensTheProgrammerAndExchangesACommand) {
  usbtest::EmulatedUsbDevice device(testbed, {}, model);
  auto pipes = open();
  // One pause after each of the four pipes, no failed attempt.
  EXPECT_EQ(pauses, std::vector<Millis>(4, Millis{100}));

  Block answer = exchange(*pipes, Block{0x80});
  EXPECT_EQ(answer[0], 0);
  EXPECT_EQ(answer[5], 0x1F);
  EXPECT_EQ(answer[6], 0x5D);
  ASSERT_EQ(model.commandLog().size(), 1u);
  EXPECT_EQ(model.commandLog()[0][0], 0x80);
}

TEST_F(UsbProgrammer, ReadsAndWritesAWholeChip) {
  usbtest::EmulatedUsbDevice device(testbed, {}, model);
  std::vector<std::uint8_t> contents(kChipSize);
  for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
  model.loadChip(0, contents);
  auto pipes = open();

  ASSERT_EQ(exchange(*pipes, kBurstRead64K)[0], 0);
  std::vector<std::uint8_t> read(kChipSize);
  for (std::size_t offset = 0; offset < kChipSize; offset += 4096) {
    TransferState s = runTransfer(*pipes, Pipe::DataIn, std::span(read).subspan(offset, 4096));
    ASSERT_EQ(s.phase, Phase::Completed);
    ASSERT_EQ(s.transferred, 4096u);
  }
  Block status{};
  ASSERT_EQ(runTransfer(*pipes, Pipe::Answer, status).transferred, 16u);
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(read, contents);

  // Programming only clears bits: on a blank chip the image lands as it is.
  model.insertChip({kChipSize, 0x1F, 0x5D});
  std::vector<std::uint8_t> image(kChipSize);
  std::iota(image.begin(), image.end(), std::uint8_t{3});
  ASSERT_EQ(exchange(*pipes, kWrite64K)[0], 0);
  for (std::size_t offset = 0; offset < kChipSize; offset += 4096) {
    TransferState s = runTransfer(*pipes, Pipe::DataOut, std::span(image).subspan(offset, 4096));
    ASSERT_EQ(s.phase, Phase::Completed);
    ASSERT_EQ(s.transferred, 4096u);
  }
  ASSERT_EQ(runTransfer(*pipes, Pipe::Answer, status).transferred, 16u);
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(model.chipContents(), image);
}

// --- finding the programmer ---

struct NotFoundCase {
  const char* name;
  std::optional<usbtest::DeviceSpec> device;  // none: nothing plugged in
};

void PrintTo(const NotFoundCase& row, std::ostream* out) { *out << row.name; }

class NoProgrammerFound : public UsbProgrammer, public ::testing::WithParamInterface<NotFoundCase> {};

TEST_P(NoProgrammerFound, EndsWithTheNoDeviceMessage) {
  std::optional<usbtest::EmulatedUsbDevice> device;
  if (GetParam().device) device.emplace(testbed, *GetParam().device, model);
  try {
    open();
    FAIL() << "opened a device that is not ours";
  } catch (const brennik::UsbAccessDenied&) {
    FAIL() << "not a permission problem";
  } catch (const brennik::ProgrammerUnavailable& missing) {
    EXPECT_EQ(missing.exitCode(), brennik::exit_code::Fatal);
    EXPECT_STREQ(missing.what(), kNoDevice);
    EXPECT_EQ(missing.why(), brennik::Unavailable::NotOnBus);
  } catch (const brennik::ProgramEnd& end) {
    FAIL() << "no reason given for " << end.what();
  }
  EXPECT_TRUE(model.commandLog().empty());
}

usbtest::DeviceSpec withMaker(const char* maker) {
  usbtest::DeviceSpec spec;
  spec.manufacturer = maker;
  return spec;
}
usbtest::DeviceSpec withIds(std::uint16_t vendor, std::uint16_t product) {
  usbtest::DeviceSpec spec;
  spec.vendorId = vendor;
  spec.productId = product;
  return spec;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoProgrammerFound,
    ::testing::Values(NotFoundCase{"NothingPluggedIn", std::nullopt},
                      NotFoundCase{"MakerInLowerCase", withMaker("zentravik")},
                      NotFoundCase{"MakerWithTrailingBlank", withMaker("Zentravik ")},
                      NotFoundCase{"NoMakerString", withMaker("")},
                      NotFoundCase{"OtherVendor", withIds(0x1993, 0x1995)},
                      NotFoundCase{"OtherProduct", withIds(0x1992, 0x1996)},
                      // Decimal 1992 is not hex 0x07C8: the IDs are matched as text.
                      NotFoundCase{"VendorNumberAsHex", withIds(0x07C8, 0x07CB)}),
    caseName<NotFoundCase>);

TEST_F(UsbProgrammer, TakesTheFirstOfTwoProgrammersInEnumerationOrder) {
  programmer_emu::ProgrammerModel second{clock};
  usbtest::DeviceSpec a;
  usbtest::DeviceSpec b;
  b.sysName = "1-2";
  b.address = 3;
  usbtest::EmulatedUsbDevice deviceA(testbed, a, model);
  usbtest::EmulatedUsbDevice deviceB(testbed, b, second);

  // Which one libusb lists first.
  int firstAddress = 0;
  {
    libusb_context* context = nullptr;
    ASSERT_EQ(libusb_init(&context), 0);
    libusb_device** list = nullptr;
    ssize_t n = libusb_get_device_list(context, &list);
    for (ssize_t i = 0; i < n && firstAddress == 0; ++i) {
      libusb_device_descriptor d{};
      libusb_get_device_descriptor(list[i], &d);
      if (d.idVendor == 0x1992) firstAddress = libusb_get_device_address(list[i]);
    }
    libusb_free_device_list(list, 1);
    libusb_exit(context);
  }
  ASSERT_NE(firstAddress, 0);

  auto pipes = open();
  exchange(*pipes, Block{0x80});
  EXPECT_EQ(model.commandLog().size(), firstAddress == a.address ? 1u : 0u);
  EXPECT_EQ(second.commandLog().size(), firstAddress == b.address ? 1u : 0u);
}

// Takes away, for the calling thread only, root's right to ignore file
// modes, so a device node that is not ours cannot be opened even as root.
class WithoutFileModeOverride {
 public:
  WithoutFileModeOverride() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH));
    active_ = syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~WithoutFileModeOverride() {
    if (active_) syscall(SYS_capset, &header_, saved_);
  }
  WithoutFileModeOverride(const WithoutFileModeOverride&) = delete;
  WithoutFileModeOverride& operator=(const WithoutFileModeOverride&) = delete;

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool active_ = false;
};

TEST_F(UsbProgrammer, DeviceThisUserMayNotOpenGetsTheNoDeviceMessageAndTheFix) {
  usbtest::EmulatedUsbDevice device(testbed, {}, model);
  gchar* root = umockdev_testbed_get_root_dir(testbed.get());
  const std::string node = std::string(root) + "/dev/bus/usb/001/002";
  g_free(root);
  ASSERT_EQ(::chmod(node.c_str(), 0), 0);
  WithoutFileModeOverride notRoot;
  try {
    open();
    FAIL() << "opened a device without the right to";
  } catch (const brennik::UsbAccessDenied& denied) {
    EXPECT_EQ(denied.exitCode(), brennik::exit_code::Fatal);
    EXPECT_STREQ(denied.what(), kNoDevice);
    EXPECT_NE(denied.detail().find("шина 1, адрес 2"), std::string::npos) << denied.detail();
    EXPECT_NE(denied.detail().find("70-brennik.rules /etc/udev/rules.d/"), std::string::npos) << denied.detail();
  }
}

// --- opening the pipes ---

struct PipeCase {
  const char* name;
  std::vector<std::uint8_t> endpoints;
  int failingPipe;
};

void PrintTo(const PipeCase& row, std::ostream* out) { *out << row.name; }

class BadPipe : public UsbProgrammer, public ::testing::WithParamInterface<PipeCase> {};

TEST_P(BadPipe, EndsWithThePipeMessageAfterTenAttempts) {
  usbtest::DeviceSpec spec;
  spec.endpoints = GetParam().endpoints;
  usbtest::EmulatedUsbDevice device(testbed, spec, model);
  const int failing = GetParam().failingPipe;
  try {
    open();
    FAIL() << "opened a programmer with a bad pipe";
  } catch (const brennik::ProgramEnd& end) {
    EXPECT_EQ(end.exitCode(), brennik::exit_code::Fatal);
    EXPECT_EQ(std::string(end.what()),
              std::string("Ошибка открытия :") + kFirstPath + "\\PIPE0" + std::to_string(failing) + "!");
  }
  // A pause after each pipe that opened, and after each of the ten attempts.
  EXPECT_EQ(pauses, std::vector<Millis>(static_cast<std::size_t>(failing) + 10, Millis{100}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadPipe,
    ::testing::Values(PipeCase{"FourthEndpointMissing", {0x81, 0x01, 0x82}, 3},
                      PipeCase{"NoEndpointAtAll", {}, 0},
                      PipeCase{"AnswerPipeIsOut", {0x01, 0x81, 0x82, 0x02}, 0},
                      PipeCase{"CommandPipeIsIn", {0x81, 0x83, 0x82, 0x02}, 1},
                      PipeCase{"DataInAndOutSwapped", {0x81, 0x01, 0x02, 0x82}, 2}),
    caseName<PipeCase>);

TEST_F(UsbProgrammer, PipeThatOpensAtTheFifthAttemptIsUsedNormally) {
  usbtest::EmulatedUsbDevice device(testbed, {}, model);
  device.refuseClaims(4);  // another program holds the interface for a while
  auto pipes = open();
  EXPECT_EQ(device.claimRequests(), 5);
  EXPECT_EQ(pauses, std::vector<Millis>(4 + 4, Millis{100}));
  EXPECT_EQ(exchange(*pipes, Block{0x80})[5], 0x1F);
}

TEST_F(UsbProgrammer, AnInterfaceHeldByAnotherProgramIsNamedAsTheReason) {
  usbtest::EmulatedUsbDevice device(testbed, {}, model);
  device.refuseClaims(10);  // every attempt at the first pipe
  try {
    open();
    FAIL() << "opened a programmer held by another program";
  } catch (const brennik::ProgrammerUnavailable& busy) {
    EXPECT_EQ(busy.why(), brennik::Unavailable::Busy);
    EXPECT_EQ(std::string(busy.what()), std::string("Ошибка открытия :") + kFirstPath + "\\PIPE00!");
  }
}

// --- transfers ---

TEST_F(UsbProgrammer, StalledTransferStaysPendingAndCompletesAtALaterWait) {
  usbtest::EmulatedUsbDevice device(testbed, {}, model);
  model.setFaults({1, {{programmer_emu::FaultKind::Stall, kOpenReads + 2, 500}}});  // the answer stalls 500 ms
  auto pipes = open();
  Block command{0x80};
  ASSERT_EQ(runTransfer(*pipes, Pipe::Command, command).phase, Phase::Completed);
  Block answer{};
  auto read = pipes->start(Pipe::Answer, answer);
  for (int i = 0; i < 2; ++i) {
    TransferState s = read->wait(kShortWait);
    EXPECT_EQ(s.phase, Phase::Pending);
    EXPECT_EQ(s.transferred, 0u);
  }
  clock.advance(Millis{500});
  TransferState s = read->wait(kAnswerTime);
  EXPECT_EQ(s.phase, Phase::Completed);
  EXPECT_EQ(s.transferred, 16u);
  EXPECT_EQ(answer[5], 0x1F);
}

TEST_F(UsbProgrammer, ARaisedStopEndsAWaitInLibusbAndTheCancelledTransferFreesThePipe) {
  usbtest::EmulatedUsbDevice device(testbed, {}, model);
  model.setFaults({1, {{programmer_emu::FaultKind::Stall, kOpenReads + 2, 0}}});  // this answer never comes
  auto pipes = open();
  Block command{0x80};
  ASSERT_EQ(runTransfer(*pipes, Pipe::Command, command).phase, Phase::Completed);
  Block answer{};
  {
    auto read = pipes->start(Pipe::Answer, answer);
    brennik::StopToken stop;
    const auto began = std::chrono::steady_clock::now();
    std::thread raiser([&stop] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      stop.raise();
    });
    const TransferState s = read->wait(Millis{600000}, stop);
    raiser.join();
    EXPECT_EQ(s.phase, Phase::Pending);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
  }  // cancelled here
  // The answer the device still holds comes to the next read of the pipe.
  EXPECT_EQ(runTransfer(*pipes, Pipe::Answer, answer).phase, Phase::Completed);
  EXPECT_EQ(answer[5], 0x1F);
}

struct CutCase {
  const char* name;
  programmer_emu::FaultKind kind;
  Phase phase;
};

void PrintTo(const CutCase& row, std::ostream* out) { *out << row.name; }

class CutTransfer : public UsbProgrammer, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutTransfer, KeepsItsCountAcrossWaits) {
  usbtest::EmulatedUsbDevice device(testbed, {}, model);
  model.setFaults({1, {{GetParam().kind, kOpenReads + 2, 10}}});  // the answer ends after 10 bytes
  auto pipes = open();
  Block command{0x80};
  ASSERT_EQ(runTransfer(*pipes, Pipe::Command, command).phase, Phase::Completed);
  Block answer{};
  auto read = pipes->start(Pipe::Answer, answer);
  for (int i = 0; i < 2; ++i) {
    TransferState s = read->wait(kAnswerTime);
    EXPECT_EQ(s.phase, GetParam().phase);
    EXPECT_EQ(s.transferred, 10u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CutTransfer,
                         ::testing::Values(CutCase{"EndsShort", programmer_emu::FaultKind::StopShort, Phase::Completed},
                                           CutCase{"EndsWithAnError", programmer_emu::FaultKind::Break, Phase::Failed}),
                         caseName<CutCase>);

TEST_F(UsbProgrammer, DestroyingAPendingTransferCancelsIt) {
  usbtest::EmulatedUsbDevice device(testbed, {}, model);
  model.setFaults({1, {{programmer_emu::FaultKind::Stall, kOpenReads + 1, 0}}});  // the first command never goes out
  auto pipes = open();
  const int discardsAtOpen = device.discards();  // the open's reads that found nothing
  {
    Block command{0x80};
    auto write = pipes->start(Pipe::Command, command);
    EXPECT_EQ(write->wait(kShortWait).phase, Phase::Pending);
  }
  EXPECT_EQ(device.discards(), discardsAtOpen + 1);
  EXPECT_TRUE(model.commandLog().empty());
  // The pipe is free again: the next command goes through.
  EXPECT_EQ(exchange(*pipes, Block{0x80})[5], 0x1F);
}

TEST_F(UsbProgrammer, ReadingOffWhatWasLeftWaitingStopsAtItsBound) {
  usbtest::EmulatedUsbDevice device(testbed, {}, model);
  // More blocks than any chip's stream: the open must not read for ever.
  model.setFaults(*programmer_emu::FaultPlan::parse("waiting@16:100000"));
  options.staleTotal = Millis{300};
  brennik::usb::StaleInput stale;
  options.onStaleInput = [&](const brennik::usb::StaleInput& found) { stale = found; };
  auto pipes = open();
  EXPECT_FALSE(stale.quiet);
  EXPECT_GE(stale.took, Millis{300});
  EXPECT_GT(stale.blocksIn, 0u);
  std::array<std::uint8_t, 4096> block{};
  EXPECT_EQ(runTransfer(*pipes, Pipe::DataIn, block).phase, Phase::Completed);  // still more left over
  // Left so on purpose: the programmer that never falls quiet still talks.
  pipes.reset();
  EXPECT_EQ(device.takeViolations(),
            (std::vector<std::string>{"16 answer(s) left unread at the end", "data-in blocks left unread at the end"}));
}

TEST_F(UsbProgrammer, FoundButNotOpenedGetsTheOpenMessage) {
  usbtest::EmulatedUsbDevice device(testbed, {}, model);
  device.refuseOpensAfter(1);  // the search's look at the maker's name
  try {
    open();
    FAIL() << "opened";
  } catch (const brennik::ProgramEnd& end) {
    EXPECT_STREQ(end.what(), "Ошибка открытия USB устройства!");
    EXPECT_EQ(end.exitCode(), 1);
  }
  EXPECT_EQ(device.claimRequests(), 0);
}

TEST_F(UsbProgrammer, UnpluggedMidReadEndsInFailureNotInAHang) {
  usbtest::EmulatedUsbDevice device(testbed, {}, model);
  // Transfers 1 and 2 are the command and its answer; the fourth data block stalls.
  model.setFaults({1, {{programmer_emu::FaultKind::Stall, kOpenReads + 6, 0}}});
  auto pipes = open();
  ASSERT_EQ(exchange(*pipes, kBurstRead64K)[0], 0);
  std::array<std::uint8_t, 4096> block{};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(runTransfer(*pipes, Pipe::DataIn, block).transferred, 4096u);

  auto read = pipes->start(Pipe::DataIn, block);
  EXPECT_EQ(read->wait(kShortWait).phase, Phase::Pending);
  device.unplug();
  TransferState s = read->wait(kAnswerTime);
  EXPECT_EQ(s.phase, Phase::Failed);
  EXPECT_EQ(s.transferred, 0u);
  EXPECT_EQ(read->wait(kShortWait).phase, Phase::Failed);

  // Whatever comes next fails at once instead of waiting for a device that is gone.
  auto next = pipes->start(Pipe::DataIn, block);
  EXPECT_EQ(next->wait(kShortWait).phase, Phase::Failed);
  // Pulled out mid-read, so on purpose: the stream stays unread.
  EXPECT_EQ(device.takeViolations(), std::vector<std::string>{"data-in blocks left unread at the end"});
}

TEST_F(UsbProgrammer, TransferLeftBehindByAVanishedDeviceIsKeptUntilTheDeviceCloses) {
  usbtest::EmulatedUsbDevice device(testbed, {}, model);
  model.setFaults({1, {{programmer_emu::FaultKind::Stall, kOpenReads + 1, 0}}});
  options.cancelLimit = kShortWait;
  auto pipes = open();
  Block command{0x80};
  {
    auto write = pipes->start(Pipe::Command, command);
    EXPECT_EQ(write->wait(kShortWait).phase, Phase::Pending);
    device.vanishSilently();
    EXPECT_EQ(write->wait(kShortWait).phase, Phase::Pending);
  }  // its cancellation never comes back
  EXPECT_EQ(pipes->start(Pipe::Command, command)->wait(kShortWait).phase, Phase::Failed);
  pipes.reset();  // closes the device, then frees what was left behind
}

}  // namespace
