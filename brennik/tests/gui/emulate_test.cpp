// `brennik --emulate` as the program opens it: the emulated chip is found in
// the sample table that the build makes.
#include <filesystem>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "brennik/core/program_end.h"
#include "brennik/gui/device_setup.h"
#include "brennik/gui/main_window.h"
#include "scripted_interaction.h"

namespace brennik::gui {
namespace {

// With only `emulate` set, openDevices must find the build's sample table, and identifying must
// log the emulated chip's name and size without asking anything.
TEST(EmulateTest, IdentifiesTheEmulatedChipInTheSampleTable) {
  Options options;
  options.emulate = true;
  // As the message says, a chips.db in the working directory would be taken before the sample
  // table, so the test refuses to run where one exists.
  ASSERT_FALSE(std::filesystem::exists("chips.db")) << "a chips.db in the working directory would be used instead";
  ASSERT_TRUE(std::filesystem::is_regular_file(chipTablePath(options))) << chipTablePath(options);
  Devices devices = openDevices(options);
  testing::ScriptedInteraction dialogs;
  // The window uses the pipes, table and clock that `devices` holds. `devices` is declared first,
  // so it is destroyed after the window.
  MainWindow window(*devices.pipes, *devices.table, *devices.clock, dialogs);
  // The spy is made before the click so the signal cannot be missed; wait runs the event loop for
  // up to 30 s.
  QSignalSpy finished(&window, &MainWindow::operationFinished);
  window.findChild<QPushButton*>("GetIdent")->click();
  ASSERT_TRUE(finished.wait(30000));
  EXPECT_TRUE(window.findChild<QPlainTextEdit*>("Memo1")->toPlainText().contains(
      QString::fromUtf8("\n  Am29F010. Объем: 131072 байт(а).\n")));
  // ScriptedInteraction records each dialog it is asked for in `asked`; an empty list means the
  // identify asked nothing.
  EXPECT_TRUE(dialogs.asked.empty());
  // The same default chip as brennik-cli's, named in the log's first line.
  EXPECT_EQ(devices.emulatorInUse, "Эмулятор программатора: в панели Am29F010 (код 0120, 128 КБ).");
}

// parseArguments is given the program name first, as in argv, hence the prepend. It returns
// nullopt and fills `error` when it refuses.
TEST(ArgumentsTest, OptionsAndUnknownArguments) {
  std::string error;
  const auto parse = [&](QStringList args) {
    args.prepend(QStringLiteral("brennik"));
    return parseArguments(args, error);
  };
  EXPECT_FALSE(parse({})->emulate);
  EXPECT_EQ(parse({})->chipsPath, std::nullopt);
  EXPECT_TRUE(parse({"--emulate"})->emulate);
  EXPECT_EQ(parse({"--chips", "/t/c.db"})->chipsPath, "/t/c.db");
  // The `=` form is accepted, and the order of options does not matter.
  EXPECT_EQ(parse({"--chips=/t/c.db", "--emulate"})->chipsPath, "/t/c.db");
  // An option with no value, an unknown short option and a bare file name are each refused with
  // some message.
  for (const QStringList& bad : {QStringList{"--chips"}, QStringList{"-x"}, QStringList{"file.bin"}}) {
    error.clear();
    EXPECT_EQ(parse(bad), std::nullopt) << bad.join(' ').toStdString();
    EXPECT_FALSE(error.empty());
  }
  // A mistyped option names the one meant, when one is near.
  const std::pair<QStringList, std::string> typos[] = {
      {{"--emulat"}, "unknown argument: --emulat: did you mean --emulate?"},
      {{"--chip", "/t/c.db"}, "unknown argument: --chip: did you mean --chips?"},
      {{"--emulate-fualts=seed=1"}, "unknown argument: --emulate-fualts=seed=1: did you mean --emulate-faults?"},
      {{"--colour"}, "unknown argument: --colour"},
  };
  // Here the whole message is compared, suggestion included; the refusals below are checked only
  // by a part of it.
  for (const auto& [args, said] : typos) {
    EXPECT_EQ(parse(args), std::nullopt);
    EXPECT_EQ(error, said);
  }
}

TEST(ArgumentsTest, TakesEveryEmulatorOptionOfTheCommandLine) {
  std::string error;
  const auto parse = [&](QStringList args) {
    args.prepend(QStringLiteral("brennik"));
    return parseArguments(args, error);
  };
  // Values are taken either as the next word or after `=`, and a faults plan with a space in it is
  // passed as one word.
  const auto options = parse({"--emulate", "--emulate-chip", "0120", "--emulate-rate=0", "--emulate-erase-ms", "5",
                              "--emulate-faults", "seed=1 stall@2:0", "--emulate-instant", "--transcript", "t.jsonl"});
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->emulateChip, "0120");
  EXPECT_EQ(options->emulateRate, 0u);
  EXPECT_EQ(options->emulateEraseMs, 5u);
  EXPECT_EQ(options->emulateFaults, "seed=1 stall@2:0");
  EXPECT_TRUE(options->emulateInstant);
  EXPECT_EQ(options->transcript, "t.jsonl");
  // The window's own defaults: brennik-cli's chip (the table's first the
  // emulator can erase and write), paced so that its progress can be followed.
  EXPECT_EQ(parse({"--emulate"})->emulateChip, "");
  // Without --emulate-rate, the rate is 128 × 1024 = 131072.
  EXPECT_EQ(parse({"--emulate"})->emulateRate, 128u * 1024u);
  // --emulate-replay alone switches emulation on.
  EXPECT_TRUE(parse({"--emulate-replay", "r.jsonl"})->emulate);

  const std::pair<QStringList, const char*> refused[] = {
      {{"--emulate-faults", "jam@1"}, "--emulate-faults needs a plan"},
      {{"--emulate-rate", "fast"}, "--emulate-rate needs a whole number"},
      {{"--emulate-count", "2", "--emulate-chip", "0120,1F5D,0120"}, "needs one entry for each of the 2"},
      {{"--transcript"}, "--transcript needs a file"},
      {{"--emulate=1"}, "--emulate takes no value"},
  };
  // Each refusal must give nullopt, and its message must contain the expected words.
  for (const auto& [args, why] : refused) {
    error.clear();
    EXPECT_EQ(parse(args), std::nullopt) << args.join(' ').toStdString();
    EXPECT_NE(error.find(why), std::string::npos) << error;
  }
}

// The two scripted answers are WaitAgain, then End. End makes programEnded fire with code 2, and
// `asked` holds two entries, one for each failure dialog shown.
TEST(EmulateTest, TheWindowShowsTheFailureDialogOfAnEmulatedFault) {
  Options options;
  options.emulate = true;
  options.emulateChip = "0120";
  options.emulateFaults = "seed=1 stall@2:0";
  options.emulateInstant = true;
  Devices devices = openDevices(options);
  testing::ScriptedInteraction dialogs;
  dialogs.failureAnswers = {FailureChoice::WaitAgain, FailureChoice::End};
  MainWindow window(*devices.pipes, *devices.table, *devices.clock, dialogs);
  QSignalSpy ended(&window, &MainWindow::programEnded);
  window.findChild<QPushButton*>("GetIdent")->click();
  ASSERT_TRUE(ended.wait(30000));
  // front().front() is the first argument of the first emission, the exit code.
  EXPECT_EQ(ended.front().front().toInt(), 2);
  EXPECT_EQ(dialogs.asked.size(), 2u);
}

// The window says in its own language why the emulator could not start.
TEST(EmulateTest, AnEmulatorThatCannotStartIsExplainedInRussian) {
  // An unknown four-digit code and a code that is too short each give their own Russian message.
  const std::pair<const char*, const char*> cases[] = {
      {"FFEE", "Эмулятор: в таблице чипов нет чипа с кодом FFEE."},
      {"12", "Эмулятор: код чипа «12» должен состоять из четырёх шестнадцатеричных цифр, например 0120."},
  };
  for (const auto& [chip, said] : cases) {
    Options options;
    options.emulate = true;
    options.emulateChip = chip;
    // openDevices refuses by throwing ProgramEnd carrying the message; returning normally counts
    // as a failure.
    try {
      openDevices(options);
      ADD_FAILURE() << chip << " was accepted";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(std::string(end.what()), said);
    }
  }
}

// A named table path is returned as given, whether or not it exists.
TEST(ArgumentsTest, ChipTableNamedOverridesTheLookup) {
  Options options;
  options.chipsPath = "/elsewhere/chips.db";
  options.emulate = true;
  EXPECT_EQ(chipTablePath(options), "/elsewhere/chips.db");
}

}  // namespace
}  // namespace brennik::gui
