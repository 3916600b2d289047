// brennik-cli --json: one JSON document on standard output, read back here;
// the log on standard error, exit codes as without it.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "brennik/tests/cli/cli_fixture.h"
#include "brennik/tests/cli/json_document.h"

namespace {

using jsontest::Value;

Value parsed(const CliRun& r) {
  const auto document = jsontest::Parse(r.out);
  EXPECT_TRUE(document.has_value()) << "not one JSON document: " << r.out;
  return document.value_or(Value{});
}

TEST_F(CliTest, JsonIdentifyGivesTheChipOrWhyNot) {
  CliRun r = run("--emulate --json identify");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Value doc = parsed(r);
  EXPECT_EQ(doc["operation"].text, "identify");
  EXPECT_EQ(doc["result"].text, "ok");
  EXPECT_EQ(doc["exit_code"].number, 0);
  EXPECT_EQ(doc["chip"]["code"].text, "0120");
  EXPECT_EQ(doc["chip"]["name"].text, "Am29F010");
  EXPECT_EQ(doc["chip"]["size"].number, 131072);
  EXPECT_TRUE(doc.has("reason") && doc["reason"].isNull());
  // The log goes to standard error, whole.
  EXPECT_NE(r.err.find("\n+++ Начало определения чипа.\n  Am29F010. Объем: 131072 байт(а).\n"), std::string::npos)
      << r.err;

  // An answer of zeros (what a killed run left waiting): no chip, exit code 5.
  r = run("--emulate --emulate-faults 'waiting@1:0' --json identify");
  EXPECT_EQ(r.exitCode, 5) << r.err;
  doc = parsed(r);
  EXPECT_EQ(doc["result"].text, "failed");
  EXPECT_EQ(doc["exit_code"].number, 5);
  EXPECT_TRUE(doc.has("chip") && doc["chip"].isNull());
  EXPECT_EQ(doc["reason"].text.rfind("ни один чип не ответил", 0), 0u) << doc["reason"].text;

  // A run ended by a fatal error still writes its document.
  r = run("--emulate --chips nowhere.db --json identify");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(parsed(r)["result"].text, "ended");
}

TEST_F(CliTest, JsonListsProgrammersAndChips) {
  CliRun r = run("--emulate-count 2 --list --json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Value doc = parsed(r);
  ASSERT_EQ(doc["programmers"].items.size(), 2u) << r.out;
  EXPECT_EQ(doc["programmers"][1]["name"].text, "emu-2");
  EXPECT_EQ(doc["programmers"][1]["manufacturer"].text, "Zentravik");
  EXPECT_EQ(doc["programmers"][1]["serial"].text, "");
  EXPECT_FALSE(doc["programmers"][1]["access_denied"].boolean);

  // The option before the command or after "chips list", with a search text.
  for (const char* args : {"--json chips list Am29F010", "chips list Am29F010 --json"}) {
    r = run(args);
    ASSERT_EQ(r.exitCode, 0) << args << r.err;
    doc = parsed(r);
    ASSERT_EQ(doc["chips"].items.size(), 1u) << r.out;
    const Value& chip = doc["chips"][0];
    EXPECT_EQ(chip["code"].text, "0120");
    EXPECT_EQ(chip["name"].text, "Am29F010");
    EXPECT_EQ(chip["size"].text, "1M");
    for (const char* key : {"t_erase", "t_write", "type"}) EXPECT_TRUE(chip.has(key)) << key;
  }
  // Every document says how the run ended.
  r = run("--emulate-count 2 --list --json");
  EXPECT_EQ(parsed(r)["exit_code"].number, 0);
  EXPECT_TRUE(parsed(r).has("reason") && parsed(r)["reason"].isNull());
  r = run("--json chips list Am29F010");
  EXPECT_EQ(parsed(r)["exit_code"].number, 0);
  EXPECT_TRUE(parsed(r).has("reason") && parsed(r)["reason"].isNull());
  // A table that cannot be read still gives the document, with no chips and why.
  r = run("--chips nowhere.db --json chips list");
  EXPECT_EQ(r.exitCode, 1);
  doc = parsed(r);
  EXPECT_TRUE(doc["chips"].kind == Value::Kind::Array && doc["chips"].items.empty()) << r.out;
  EXPECT_EQ(doc["exit_code"].number, 1);
  EXPECT_NE(doc["reason"].text.find("nowhere.db"), std::string::npos) << r.out;

  r = run("chips list");
  EXPECT_FALSE(jsontest::Parse(r.out)) << "without --json the table's lines, as before";

  r = run("--json chips remove 0120");
  EXPECT_EQ(r.exitCode, 4) << "--json lists only";
}

TEST_F(CliTest, JsonSummaryOfAllGivesEachProgrammerAndItsReason) {
  const CliRun r = run("--emulate-count 3 --emulate-instant --wait-limit 0 --emulate-faults ',refuse@1,stall@2:0' "
                       "--all --json identify");
  EXPECT_EQ(r.exitCode, 5) << r.err;
  const Value doc = parsed(r);
  EXPECT_EQ(doc["operation"].text, "identify");
  EXPECT_EQ(doc["exit_code"].number, 5);
  ASSERT_EQ(doc["programmers"].items.size(), 3u) << r.out;
  const Value& ok = doc["programmers"][0];
  EXPECT_EQ(ok["name"].text, "emu-1");
  EXPECT_EQ(ok["result"].text, "ok");
  EXPECT_EQ(ok["chip"].text, "Am29F010");
  EXPECT_TRUE(ok["reason"].isNull());
  EXPECT_EQ(doc["programmers"][1]["result"].text, "failed");
  EXPECT_EQ(doc["programmers"][1]["reason"].text, "программатор не принял команду определения чипа");
  // The run's reason: the first failed programmer's, the one whose exit code the run ends with.
  EXPECT_EQ(doc["reason"].text, "emu-2: программатор не принял команду определения чипа");
  EXPECT_EQ(doc["programmers"][2]["result"].text, "ended");
  EXPECT_EQ(doc["programmers"][2]["exit_code"].number, 2);
  // The prefixed log lines went to standard error.
  EXPECT_NE(r.err.find("[emu-1] +++ Начало определения чипа.\n"), std::string::npos) << r.err;
}

// A signal ends the run with its document: what was done, 128 + the signal,
// and "interrupted" in the run's language, with no "brennik-cli: " before it.
TEST_F(CliTest, JsonAfterASignalSaysTheRunWasInterrupted) {
  put("chip.img", image(131072));
  watchErr = true;  // --json: the log, which tells when the read is under way, is on standard error
  for (const char* args : {"--emulate --emulate-image chip.img --emulate-rate 65536 --json read",
                           "--emulate-count 2 --emulate-image chip.img,chip.img --emulate-rate 65536 --json --all read"}) {
    SCOPED_TRACE(args);
    bool signalled = false;
    const CliRun r = runAndSignal(
        args, SIGINT, [](const std::string& err) { return err.find("  Производится чтение.\n") != std::string::npos; },
        signalled);
    EXPECT_TRUE(signalled) << r.err;
    EXPECT_EQ(r.exitCode, 130) << r.err;
    const Value doc = parsed(r);
    EXPECT_EQ(doc["exit_code"].number, 130) << r.out;
    EXPECT_EQ(doc["reason"].text, "прервано") << r.out;
    EXPECT_EQ(doc["operation"].text, "read") << r.out;
    EXPECT_TRUE(r.err.ends_with("brennik-cli: прервано\n")) << r.err;
  }
}

// JSON texts are UTF-8 whatever bytes a file name holds.
TEST_F(CliTest, JsonTextsAreValidUtf8) {
  const CliRun r = run("--emulate --chips \"$(printf 'nowhere\\377.db')\" --json identify");
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.out.find('\xFF'), std::string::npos) << r.out;
  EXPECT_NE(parsed(r)["reason"].text.find("nowhere\xEF\xBF\xBD.db"), std::string::npos) << r.out;
}

}  // namespace
