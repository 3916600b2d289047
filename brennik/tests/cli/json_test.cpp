// brennik-cli --json: one JSON document on standard output, read back here;
// the log on standard error, exit codes as without it.
#include <gtest/gtest.h>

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
  EXPECT_EQ(doc["reason"].text.rfind("no chip answered", 0), 0u) << doc["reason"].text;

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
  EXPECT_EQ(doc["programmers"][1]["reason"].text, "the programmer refused the identify command");
  EXPECT_EQ(doc["programmers"][2]["result"].text, "ended");
  EXPECT_EQ(doc["programmers"][2]["exit_code"].number, 2);
  // The prefixed log lines went to standard error.
  EXPECT_NE(r.err.find("[emu-1] +++ Начало определения чипа.\n"), std::string::npos) << r.err;
}

}  // namespace
