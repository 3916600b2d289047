// `brennik --emulate` as the program opens it: the emulated chip is found in
// the sample table that the build makes.
#include <filesystem>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "brennik/gui/device_setup.h"
#include "brennik/gui/main_window.h"
#include "scripted_interaction.h"

namespace brennik::gui {
namespace {

TEST(EmulateTest, IdentifiesTheEmulatedChipInTheSampleTable) {
  Options options;
  options.emulate = true;
  ASSERT_FALSE(std::filesystem::exists("chips.db")) << "a chips.db in the working directory would be used instead";
  ASSERT_TRUE(std::filesystem::is_regular_file(chipTablePath(options))) << chipTablePath(options);
  Devices devices = openDevices(options);
  testing::ScriptedInteraction dialogs;
  MainWindow window(*devices.pipes, *devices.table, *devices.clock, dialogs);
  QSignalSpy finished(&window, &MainWindow::operationFinished);
  window.findChild<QPushButton*>("GetIdent")->click();
  ASSERT_TRUE(finished.wait(30000));
  EXPECT_TRUE(window.findChild<QPlainTextEdit*>("Memo1")->toPlainText().contains(
      QString::fromUtf8("\n  AT29C512. Объем: 65536 байт(а).\n")));
  EXPECT_TRUE(dialogs.asked.empty());
}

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
  EXPECT_EQ(parse({"--chips=/t/c.db", "--emulate"})->chipsPath, "/t/c.db");
  for (const QStringList& bad : {QStringList{"--chips"}, QStringList{"-x"}, QStringList{"file.bin"}}) {
    error.clear();
    EXPECT_EQ(parse(bad), std::nullopt) << bad.join(' ').toStdString();
    EXPECT_FALSE(error.empty());
  }
}

TEST(ArgumentsTest, ChipTableNamedOverridesTheLookup) {
  Options options;
  options.chipsPath = "/elsewhere/chips.db";
  options.emulate = true;
  EXPECT_EQ(chipTablePath(options), "/elsewhere/chips.db");
}

}  // namespace
}  // namespace brennik::gui
