// A run recorded with --transcript and replayed with --emulate-replay gives
// the same log and exit code; a host that departs from the recording, or a
// recording cut short, ends the replay with a line saying where.
#include <gtest/gtest.h>

#include <sstream>

#include "brennik/tests/cli/cli_fixture.h"

namespace {

class TranscriptTest : public CliTest {
 protected:
  std::vector<std::string> lines(const std::string& name) const {
    std::istringstream in(contents(name));
    std::vector<std::string> found;
    for (std::string line; std::getline(in, line);) found.push_back(line);
    return found;
  }
};

TEST_F(TranscriptTest, ARecordedRunReplaysWithTheSameLogAndExitCode) {
  put("chip.img", image(131072));
  struct Case {
    const char* name;
    const char* run;
    int exitCode;
  };
  const Case cases[] = {
      {"identify", "identify", 0},
      {"read with flipped bits", "--emulate-image chip.img --emulate-faults \"seed=3 flip@5:4\" read", 0},
      {"stalled answer, run ended", "--emulate-faults \"seed=1 stall@2:0\" identify", 2},
      {"write verified with errors", "--emulate-faults \"seed=2 flip@40:3\" write chip.img", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir / "run.jsonl");
    const CliRun recorded = run(std::string("--emulate --emulate-instant --transcript run.jsonl ") + c.run);
    ASSERT_EQ(recorded.exitCode, c.exitCode) << recorded.err;
    const auto transcript = lines("run.jsonl");
    ASSERT_GE(transcript.size(), 3u);
    EXPECT_EQ(transcript[0], R"({"transcript":"brennik","version":1})");
    EXPECT_EQ(transcript[1].rfind(R"({"t":)", 0), 0u);

    const std::string operation = std::string(c.run).find("write") != std::string::npos ? "write chip.img"
                            : std::string(c.run).find("read") != std::string::npos ? "read"
                                                                                   : "identify";
    const CliRun replayed = run("--emulate-replay run.jsonl --replay-instant " + operation);
    EXPECT_EQ(replayed.exitCode, recorded.exitCode) << replayed.err;
    EXPECT_EQ(replayed.out, recorded.out);
  }
}

TEST_F(TranscriptTest, NeverWritesOverAnExistingFile) {
  put("run.jsonl", "mine");
  const CliRun r = run("--emulate --transcript run.jsonl identify");
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_NE(r.err.find("run.jsonl"), std::string::npos) << r.err;
  EXPECT_EQ(contents("run.jsonl"), "mine");
}

TEST_F(TranscriptTest, AHostThatDepartsOrOutrunsTheRecordingIsToldWhere) {
  ASSERT_EQ(run("--emulate --emulate-instant --transcript identify.jsonl identify").exitCode, 0);
  // The read identifies as recorded, then sends its read command where the
  // recording ends.
  CliRun r = run("--emulate-replay identify.jsonl --replay-instant read");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("replay: the recording ends after entry"), std::string::npos) << r.err;

  ASSERT_EQ(run("--emulate --emulate-instant --transcript read.jsonl read").exitCode, 0);
  r = run("--emulate-replay read.jsonl --replay-instant erase");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("replay: the host departed from the recording at entry"), std::string::npos) << r.err;

  // Cut short in the middle of the data: the replay runs up to there, then ends.
  auto recorded = lines("read.jsonl");
  std::string cut;
  for (std::size_t i = 0; i < recorded.size() / 2; ++i) cut += recorded[i] + "\n";
  cut += recorded[recorded.size() / 2].substr(0, 10);  // half a line, as a killed run leaves it
  put("cut.jsonl", cut);
  r = run("--emulate-replay cut.jsonl --replay-instant read");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("replay: the recording ends"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("+++ "), std::string::npos);

  put("bad.jsonl", "{\"transcript\":\"brennik\",\"version\":1}\n{\"t\":1,\"pipe\":\"nowhere\"}\n{\"t\":2}\n");
  r = run("--emulate-replay bad.jsonl identify");
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_NE(r.err.find("bad.jsonl:2: no known \"pipe\""), std::string::npos) << r.err;
  // Times are differenced for the pace: one past the signed 64-bit range is refused, not wrapped.
  put("far.jsonl", "{\"transcript\":\"brennik\",\"version\":1}\n{\"t\":9223372036854775808,\"pipe\":\"command\",\"op\":\"start\",\"len\":16}\n");
  r = run("--emulate-replay far.jsonl identify");
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_NE(r.err.find("far.jsonl:2: time \"t\" out of range"), std::string::npos) << r.err;
}

}  // namespace
