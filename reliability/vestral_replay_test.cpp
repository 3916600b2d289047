// vestral recorded with VESTRAL_TRANSCRIPT against the boot-loader emulator
// with faults, then run again against isp-loader-emulator --replay: the same
// output and exit code. A host that departs from the recording, or a
// recording cut short, ends the replay with a line saying where.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "reliability/scratch_dir.h"
#include "reliability/vestral_harness.h"

namespace reliability {
namespace {

// The port's name and the elapsed time are what differs between two runs.
std::string withoutTimes(const std::string& out) {
  std::istringstream in(out);
  std::string kept;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Elapsed time", 0) != 0 && line.rfind("Serial port parameters", 0) != 0) kept += line + "\n";
  }
  return kept;
}

class VestralReplayTest : public ::testing::Test {
 protected:
  // Where a run against `harness` is recorded: beside its directory.
  static std::filesystem::path transcriptOf(const VestralHarness& harness) {
    return harness.dir().parent_path() / (harness.dir().filename().string() + ".jsonl");
  }
  // vestral ARGS on the small image against `harness`'s emulator, recorded.
  static RunResult record(VestralHarness& harness, const std::vector<std::string>& args) {
    WriteFile(harness.dir() / "image.hex", SmallImage);
    RunSpec spec = harness.spec(args);
    spec.extraEnvironment.push_back("VESTRAL_TRANSCRIPT=" + transcriptOf(harness).string());
    return harness.run(spec);
  }

  // Runs vestral with `args` against a replay of `transcript`; the emulator's
  // report lands in `report`.
  RunResult replay(VestralHarness& recorded, const std::filesystem::path& transcript,
                   const std::vector<std::string>& args, std::string& report) {
    const auto log = recorded.dir().parent_path() / (recorded.dir().filename().string() + ".replay.log");
    RunResult result;
    {
      LoaderEmulatorProcess emulator(ISP_LOADER_EMULATOR_PROGRAM, {"--replay", transcript.string()},
                                     log);
      RunSpec spec = recorded.spec(args);
      spec.argv[2] = emulator.port();
      result = reliability::Run(spec);
    }
    report = ReadFile(log);
    std::filesystem::remove(log);
    return result;
  }
};

TEST_F(VestralReplayTest, ARecordedRunReplaysWithTheSameOutputAndExitCode) {
  struct Case {
    const char* name;
    std::vector<std::string> faults;
    std::vector<std::string> args;
    int exitCode;
  };
  const Case cases[] = {
      {"resent records", {"--faults", "checksum@4 garble@6"}, {"-f", "image.hex", "-v", "1"}, 0},
      {"read back", {"--faults", "seed=5 garble@3"}, {"-r", "0"}, 0},
      {"write-locked chip", {"--faults", "locked:FE"}, {"-f", "image.hex"}, 4},
  };
  // Byte by byte is left out: there the host's own time-outs decide what it
  // sends next, so a loaded machine may make it take another path than the
  // one recorded (which the replay then reports, as it should).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VestralHarness harness(c.faults);
    const auto transcript = transcriptOf(harness);
    const RunResult recorded = record(harness, c.args);
    ASSERT_EQ(recorded.exitCode, c.exitCode) << recorded.describe();

    std::string report;
    const RunResult replayed = replay(harness, transcript, c.args, report);
    std::filesystem::remove(transcript);
    EXPECT_EQ(replayed.exitCode, recorded.exitCode) << replayed.describe() << report;
    EXPECT_EQ(withoutTimes(replayed.out), withoutTimes(recorded.out)) << report;
  }
}

// The loader echoes a command record's CR LF behind its answer, so those
// line ends come with the first characters of the next record's echo. Read
// with them alone, they end no answer line: the host waits for the rest
// instead of taking a record the loader is still echoing as refused.
TEST_F(VestralReplayTest, LineEndsLeftFromTheCommandBeforeEndNoAnswer) {
  VestralHarness harness({});
  const auto transcript = transcriptOf(harness);
  ASSERT_EQ(record(harness, {"-f", "image.hex"}).exitCode, 0);

  // The first data record's answer becomes: the line ends (whether they
  // were read with it or with the answer before) and the echo's first 13
  // characters, then, 300 ms later (within the answer's time-out), the rest.
  static const std::regex entry(R"re(^\{"t":(\d+),"dir":"(in|out)","data":"([0-9a-f]*)"\}$)re");
  std::istringstream in(ReadFile(transcript));
  std::vector<std::string> lines;
  bool reshaped = false;
  bool answerNext = false;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!reshaped && std::regex_match(line, m, entry)) {
      const std::string dir = m[2], data = m[3];
      if (dir == "out" && data.starts_with("3a3130303030303030")) {  // ":10000000"
        answerNext = true;
      } else if (dir == "in" && answerNext) {
        const std::string answer = data.starts_with("0d0a") ? data.substr(4) : data;
        if (!data.starts_with("0d0a")) {  // the line ends were read with the answer before: move them
          for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            if (it->find(R"("dir":"in")") == std::string::npos) continue;
            const auto end = it->rfind("0d0a0d0a\"}");
            ASSERT_NE(end, std::string::npos) << "no line ends left from the command before: " << *it;
            it->erase(end + 4, 4);
            break;
          }
        }
        const unsigned long long t = std::stoull(m[1]);
        lines.push_back(R"({"t":)" + std::to_string(t) + R"(,"dir":"in","data":"0d0a)" + answer.substr(0, 26) + "\"}");
        lines.push_back(R"({"t":)" + std::to_string(t + 300000) + R"(,"dir":"in","data":")" + answer.substr(26) + "\"}");
        reshaped = true;
        continue;
      }
    }
    lines.push_back(line);
  }
  ASSERT_TRUE(reshaped) << ReadFile(transcript);
  std::string edited;
  for (const std::string& line : lines) edited += line + "\n";
  WriteFile(transcript, edited);

  std::string report;
  const RunResult r = replay(harness, transcript, {"-f", "image.hex"}, report);
  std::filesystem::remove(transcript);
  EXPECT_EQ(r.exitCode, 0) << r.describe() << report;
  EXPECT_EQ(r.out.find("checksum error"), std::string::npos) << r.out << report;
  EXPECT_EQ(report.find("departed"), std::string::npos) << report;
}

TEST_F(VestralReplayTest, ADepartureOrARecordingCutShortIsToldWhere) {
  VestralHarness harness({});
  const auto transcript = transcriptOf(harness);
  ASSERT_EQ(record(harness, {"-f", "image.hex"}).exitCode, 0);

  // Another run than the one recorded: a read where a write was recorded.
  std::string report;
  RunResult r = replay(harness, transcript, {"-r", "0"}, report);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(report.find("replay: the host departed from the recording at entry"), std::string::npos) << report;

  // Cut after the synchronisation and half a line, as a killed run leaves it.
  const std::string whole = ReadFile(transcript);
  std::size_t cut = 0;
  for (int line = 0; line < 30; ++line) cut = whole.find('\n', cut) + 1;
  WriteFile(transcript, whole.substr(0, cut + 12));
  r = replay(harness, transcript, {"-f", "image.hex"}, report);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(report.find("replay: the recording ends after entry"), std::string::npos) << report;
  std::filesystem::remove(transcript);

  // A transcript that is not one, or a file that is not there.
  WriteFile(transcript, "{\"transcript\":\"brennik\",\"version\":1}\n");
  RunSpec spec = harness.spec({});
  spec.argv = {ISP_LOADER_EMULATOR_PROGRAM, "--replay", transcript.string()};
  r = reliability::Run(spec);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("is not a Vestral transcript"), std::string::npos) << r.err;

  // A run with no bytes (the recorder writes none) and a time past the signed 64-bit range.
  for (const auto& [entry, why] : {std::pair{R"({"t":1,"dir":"out","data":""})", ":2: a run with no bytes"},
                                   std::pair{R"({"t":9223372036854775808,"dir":"in","data":"55"})",
                                             ":2: time \"t\" out of range"}}) {
    WriteFile(transcript, std::string("{\"transcript\":\"vestral\",\"version\":1}\n") + entry + "\n");
    r = reliability::Run(spec);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
  }
  std::filesystem::remove(transcript);
}

}  // namespace
}  // namespace reliability
