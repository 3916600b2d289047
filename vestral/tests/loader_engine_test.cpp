// The boot-loader emulator's protocol engine on its own: what the tests of
// the flasher rely on it to answer.
#include <gtest/gtest.h>

#include "emulators/isp_loader/loader_engine.h"
#include "vestral/tests/emulator_violations.h"

namespace isp_loader {
namespace {

using vestral::testing::CheckedLoaderEngine;

std::string feed(LoaderEngine& engine, std::string_view bytes, Micros at = Micros(0)) {
  engine.receive(bytes, at);
  return engine.takeOutput(Micros(1'000'000'000));
}

TEST(LoaderEngine, EchoesAndAnswersRecords) {
  CheckedLoaderEngine engine;
  // NUL padding is neither echoed nor part of a record
  const std::string data = ":0300100011223387" + std::string(14, '\0');
  EXPECT_EQ(feed(engine, data), ":0300100011223387.\r\n");
  EXPECT_EQ(engine.flash()[0x10], 0x11);
  EXPECT_EQ(engine.flash()[0x12], 0x33);
  // flash cells only lose bits until erased
  feed(engine, ":0100100022CD");
  EXPECT_EQ(engine.flash()[0x10], 0x00);
  // a bad checksum: "X" and a line end, nothing written (a host that sends
  // one on a clean line breaks the protocol: on purpose here)
  engine.violationsExpected = true;
  EXPECT_EQ(feed(engine, ":0100200055FF"), ":0100200055FFX\r\n");
  EXPECT_EQ(engine.violations(), std::vector<std::string>{"record :0100200055FF with a wrong checksum on a clean line"});
  EXPECT_EQ(engine.flash()[0x20], 0xFF);
  // EEPROM records, and the CR LF of a fixed record echoed after its answer
  EXPECT_EQ(feed(engine, ":02010020ABCD65\r\n"), ":02010020ABCD65.\r\n\r\n");
  EXPECT_EQ(engine.eeprom()[0x101], 0xCD);
  EXPECT_EQ(feed(engine, ":020000050700F2\r\n"), ":020000050700F2FF.\r\n\r\n");
  EXPECT_EQ(feed(engine, ":0100000307F5\r\n"), ":0100000307F5.\r\n\r\n");
  EXPECT_EQ(engine.flash()[0x12], 0xFF);
  EXPECT_EQ(engine.eeprom()[0x101], 0xCD);  // erase keeps the EEPROM
  EXPECT_EQ(engine.records().size(), 6u);
}

// Each of these breaks the protocol on purpose; the loader still reacts as
// a real one would.
TEST(LoaderEngine, TransfersOutsideTheProtocolAreViolations) {
  struct Case {
    std::string bytes;
    std::string faults;
    std::vector<std::string> violations;
  };
  const std::vector<Case> cases{
      {"UUU\r\n:0100000055AA\r\n" + std::string(14, '\0'), "", {}},
      {":0100200055FF", "", {"record :0100200055FF with a wrong checksum on a clean line"}},
      {":0100200055FF", "checksum@9", {}},  // the line is not clean: the fault may have made it
      {"A:0100000055AA", "", {"byte 41h ('A') outside a record"}},
      {"\x1b", "", {"byte 1Bh outside a record"}},
      {":0100U:0100000055AA", "", {}},  // a record broken off by the host's re-synchronisation
      {":0100Z", "", {"record :0100 broken off by byte 5Ah ('Z')"}},
      {":0100:0100000055AA", "", {"record :0100 broken off by byte 3Ah (':')"}},
      {":01\r\n", "", {"record :01 broken off by byte 0Dh"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes) + " faults \"" + c.faults + "\"");
    CheckedLoaderEngine engine({}, FaultPlan::parse(c.faults));
    engine.violationsExpected = true;
    feed(engine, c.bytes);
    EXPECT_EQ(engine.violations(), c.violations);
  }
}

TEST(LoaderEngine, AFlashRecordRunningPastItsPageWrapsToThePageStart) {
  CheckedLoaderEngine engine;
  // four bytes at 007Eh: two at the page's end, two at its start
  EXPECT_EQ(feed(engine, ":04007E0011223344D4"), ":04007E0011223344D4.\r\n");
  EXPECT_EQ(engine.flash()[0x7E], 0x11);
  EXPECT_EQ(engine.flash()[0x7F], 0x22);
  EXPECT_EQ(engine.flash()[0x00], 0x33);
  EXPECT_EQ(engine.flash()[0x01], 0x44);
  EXPECT_EQ(engine.flash()[0x80], 0xFF);
  EXPECT_EQ(engine.flash()[0x81], 0xFF);
}

TEST(LoaderEngine, DisplayLinesOf39CharactersUpToTheEndAddress) {
  CheckedLoaderEngine engine;
  for (std::size_t i = 0; i < FlashSize; ++i) engine.flash()[i] = static_cast<std::uint8_t>(i * 7);
  engine.eeprom()[0x7FF] = 0x5A;
  const std::string request = ":050000040000020000F5\r\n";
  const std::string answer = feed(engine, request);
  ASSERT_EQ(answer.size(), request.size() + 33 * 39);
  const std::string lines = answer.substr(request.size() - 2, 33 * 39);
  EXPECT_EQ(lines.substr(0, 39), "0000=00070E151C232A31383F464D545B6269\r\n");
  EXPECT_EQ(lines.substr(32 * 39, 5), "0200=");
  // the last flash chunk's end address wraps to 0000
  const std::string last = feed(engine, ":05000004FE00000000F9\r\n");
  EXPECT_EQ(last.substr(last.size() - 2 - 39, 5), "0000=");
  EXPECT_NE(last.find("FFF0="), std::string::npos);
  // selector 03 shows the EEPROM
  // (a blank breaks a record: on purpose here, and so are the bytes after it)
  engine.violationsExpected = true;
  const std::string eeprom = feed(engine, ":0500000406000800 03E6\r\n");
  EXPECT_TRUE(eeprom.empty() || eeprom.find('=') == std::string::npos);
  EXPECT_EQ(engine.violations().front(), "record :0500000406000800 broken off by byte 20h");
  const std::string top = feed(engine, ":050000040600080003E6\r\n");
  EXPECT_NE(top.find("07F0=FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF5A\r\n0800="), std::string::npos);
}

TEST(LoaderEngine, LocksRefuseWhatTheyShould) {
  CheckedLoaderEngine engine;
  EXPECT_EQ(feed(engine, ":020000030500F6\r\n"), ":020000030500F6.\r\n\r\n");
  EXPECT_EQ(engine.securityByte(), 0xFE);
  EXPECT_EQ(feed(engine, ":0100000011EE"), ":0100000011EEP\r\n");     // write-locked
  EXPECT_EQ(feed(engine, ":03000003060000F4"), ":03000003060000F4P\r\n");
  EXPECT_NE(feed(engine, ":050000040000020000F5").find("0000="), std::string::npos);  // still readable
  feed(engine, ":020000030501F5");
  EXPECT_EQ(engine.securityByte(), 0xEE);
  EXPECT_EQ(feed(engine, ":050000040000020000F5"), ":050000040000020000F5P\r\n");  // read-locked
  feed(engine, ":0100000307F5");
  EXPECT_EQ(engine.securityByte(), 0xFF);
}

TEST(LoaderEngine, PacedOutputTakesTenBitTimesAByte) {
  LoaderConfig config;
  config.paced = true;
  config.baudRate = 9600;  // 1041 us a byte
  CheckedLoaderEngine engine(config);
  engine.receive("UU", Micros(0));
  // heard at 1041 and 2082, echoed one byte time later each
  EXPECT_EQ(engine.takeOutput(Micros(2081)), "");
  EXPECT_EQ(engine.takeOutput(Micros(2082)), "U");
  EXPECT_EQ(engine.nextOutputDue(), Micros(3123));
  EXPECT_EQ(engine.takeOutput(Micros(3123)), "U");
  EXPECT_FALSE(engine.nextOutputDue());
}

TEST(LoaderEngine, FaultsAsPlanned) {
  LoaderConfig config;
  config.eraseTime = Micros(4'000'000);
  const FaultPlan plan = FaultPlan::parse("seed=9 no-echo:2 checksum@1 drop@2 garble@3 silence@4:100 close@6");
  CheckedLoaderEngine engine(config, plan);
  EXPECT_EQ(feed(engine, "UUU"), "U");
  EXPECT_EQ(feed(engine, ":0100100022CD"), ":0100100022CDX\r\n");
  EXPECT_EQ(engine.flash()[0x10], 0xFF);  // not carried out
  EXPECT_EQ(feed(engine, ":0100100022CD"), ":0100100022CD");
  EXPECT_EQ(engine.flash()[0x10], 0x22);  // carried out, not answered
  const std::string garbled = feed(engine, ":020000050700F2\r\n");
  EXPECT_EQ(garbled.substr(0, 15), ":020000050700F2");
  EXPECT_EQ(garbled.find_first_of(".P0123456789ABCDEF", 15), std::string::npos);
  EXPECT_EQ(garbled.substr(garbled.size() - 4), "\r\n\r\n");
  // silent for 100 ms after record 4: deaf and dumb
  engine.receive(":0100000307F5", Micros(1'000'000));
  engine.receive("U", Micros(1'050'000));
  EXPECT_EQ(engine.takeOutput(Micros(1'099'000)), ":0100000307F5");
  engine.receive(":0100000307F5", Micros(1'200'000));  // erase: answered after the erase time
  EXPECT_EQ(engine.takeOutput(Micros(5'199'999)), ":0100000307F5");
  EXPECT_EQ(engine.takeOutput(Micros(5'200'100)), ".\r\n");
  EXPECT_FALSE(engine.closed());
  feed(engine, ":0100000307F5");
  EXPECT_TRUE(engine.closed());
  EXPECT_EQ(feed(engine, "U"), "");
}

TEST(LoaderEngine, GarbledEchoChangesOneCharacterOnceAndTheRecordStillCounts) {
  const std::string record = ":0300100011223387";
  // One character among the first eleven differs, and not into anything the
  // host could take for a hex digit, an echo or an answer.
  const auto oneGarbled = [](std::string_view echo, std::string_view sent) {
    std::size_t differing = 0;
    for (std::size_t i = 0; i < sent.size(); ++i) {
      if (echo[i] == sent[i]) continue;
      ++differing;
      EXPECT_LT(i, 11u) << echo;
      EXPECT_EQ(std::string_view("0123456789ABCDEFU.PX:\r\n").find(echo[i]), std::string_view::npos) << echo;
    }
    EXPECT_EQ(differing, 1u) << echo;
  };
  std::vector<std::string> echoes;
  for (const unsigned seed : {5u, 6u, 5u}) {
    CheckedLoaderEngine engine({}, FaultPlan::parse("seed=" + std::to_string(seed) + " garble-echo@1 garble-echo@2"));
    // the loader heard the record intact: carried out and accepted
    const std::string first = feed(engine, record);
    oneGarbled(first, record);
    EXPECT_EQ(first.substr(record.size()), ".\r\n");
    EXPECT_EQ(engine.flash()[0x12], 0x33);
    // record 2 broken off by a "U", then sent again: the fault has fired
    const std::string broken = feed(engine, record.substr(0, 11) + "U");
    oneGarbled(broken, record.substr(0, 11));
    EXPECT_EQ(broken.back(), 'U');
    EXPECT_EQ(feed(engine, record), record + ".\r\n");
    EXPECT_EQ(engine.records().size(), 2u);
    echoes.push_back(first + broken);
  }
  EXPECT_EQ(echoes[0], echoes[2]);  // the seed decides which character and what it becomes
}

TEST(LoaderEngine, NulBytesFlippedBitsShortAnswersAndStuckBytes) {
  CheckedLoaderEngine engine({}, FaultPlan::parse("seed=4 nul@1 flip@2 stuck:0011:0F cut@4:45"));
  // NUL bytes inside an answer: without them it is the plain answer
  const std::string answer = feed(engine, ":0300100011223387\r\n");
  EXPECT_NE(answer.find('\0'), std::string::npos);
  std::string plain = answer;
  std::erase(plain, '\0');
  EXPECT_EQ(plain, ":0300100011223387.\r\n\r\n");
  // the byte at 0011h kept its clear bits: 0F & 22
  EXPECT_EQ(engine.flash()[0x11], 0x02);

  // a display answer with one bit of one byte flipped; the chip is intact
  const auto displayed = [&] { return feed(engine, ":050000040000001000E7\r\n"); };
  const std::string flipped = displayed();
  const std::string clean = displayed();
  ASSERT_EQ(flipped.size(), clean.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < clean.size(); ++i) {
    if (flipped[i] == clean[i]) continue;
    ++differing;
    const auto value = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    const int changed = value(flipped[i]) ^ value(clean[i]);
    EXPECT_TRUE(changed == 1 || changed == 2 || changed == 4 || changed == 8) << flipped;
    EXPECT_GE((i - 21) % 39, 5u) << "a data digit, not the address";  // the request echo is 21 characters
  }
  EXPECT_EQ(differing, 1u);
  EXPECT_EQ(engine.records().size(), 3u);


  // a display answer cut short: one line and six characters of the next
  const std::string cut = displayed();
  EXPECT_EQ(cut, clean.substr(0, 21 + 45) + "\r\n");  // the CR LF after the request is still echoed

  // the stuck byte comes back after a full chip erase
  feed(engine, ":0100000307F5");
  EXPECT_EQ(engine.flash()[0x11], 0x0F);
  EXPECT_EQ(engine.flash()[0x10], 0xFF);
}

TEST(LoaderEngine, FaultPlanPrintsAsOneLineThatReadsBack) {
  FaultPlan plan;
  plan.seed = 7;
  plan.add(FaultKind::NoSyncEcho, 3)
                             .add(FaultKind::BadSyncEcho, 5)
                             .add(FaultKind::Garble, 2)
                             .add(FaultKind::Silence, 4, 2000)
                             .add(FaultKind::SlowCharacters, 1, 3)
                             .add(FaultKind::LockedChip, 0, 0xEE)
                             .add(FaultKind::RefuseLock)
                             .add(FaultKind::ClosePort, 9)
                             .add(FaultKind::GarbleEcho, 6)
                             .add(FaultKind::NulBytes, 2)
                             .add(FaultKind::FlipBit, 3)
                             .add(FaultKind::StuckByte, 0x1F, 0x0E)
                             .add(FaultKind::CutAnswer, 5, 40);
  const std::string line = plan.toString();
  EXPECT_EQ(line,
            "seed=7 no-echo:3 bad-echo@5 garble@2 silence@4:2000 slow@1:3 locked:EE refuse-lock close@9 garble-echo@6 "
            "nul@2 flip@3 stuck:001F:0E cut@5:40");
  EXPECT_EQ(FaultPlan::parse(line).toString(), line);
  for (const char* bad : {"jam@3", "garble", "silence@4", "no-echo@3", "locked:XY", "refuse-lock:1", "seed=x", "garble-echo:2",
                          "nul:2", "flip", "stuck@10:00", "stuck:10", "stuck:10000:00", "stuck:G0:00", "cut@3", "cut:3:1"})
    EXPECT_THROW(FaultPlan::parse(bad), std::invalid_argument) << bad;
}

}  // namespace
}  // namespace isp_loader
