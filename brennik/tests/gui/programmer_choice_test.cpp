// Several programmers at start: the choice, its refusal, and the title that
// names the programmer the window drives.
#include <filesystem>

#include <QApplication>
#include <QInputDialog>
#include <QTimer>
#include <gtest/gtest.h>

#include "brennik/core/exit_codes.h"
#include "brennik/gui/application.h"
#include "brennik/gui/device_setup.h"
#include "brennik/gui/main_window.h"
#include "brennik/gui/window_texts.h"
#include "scripted_interaction.h"

namespace brennik::gui {
namespace {

// Asks for the emulator with `count` programmers, which the tests below see named "emu-1" up to
// "emu-<count>".
Options emulated(std::uint32_t count) {
  Options options;
  options.emulate = true;
  options.emulateCount = count;
  return options;
}

TEST(ProgrammerChoiceTest, SeveralProgrammersAreOfferedAndTheChosenOneIsNamed) {
  std::vector<ProgrammerChoiceItem> offered;
  // The chooser keeps what it was offered and answers index 1, so the second of the three,
  // "emu-2", is the one opened and named.
  Devices devices = openDevices(emulated(3), [&](const std::vector<ProgrammerChoiceItem>& items) {
    offered = items;
    return std::optional<std::size_t>{1};
  });
  ASSERT_EQ(offered.size(), 3u);
  EXPECT_EQ(offered[0].name, "emu-1");
  EXPECT_EQ(offered[2].name, "emu-3");
  // An item with no serial number gives only its name and second field, joined by " — ".
  EXPECT_EQ(choiceLine(offered[1]), "emu-2 — Zentravik");
  // A non-empty third field is appended after a comma as the serial number.
  EXPECT_EQ(choiceLine({"1-1.4", "Zentravik", "A100"}), "1-1.4 — Zentravik, серийный номер A100");
  EXPECT_EQ(devices.programmerName, "emu-2");
  ASSERT_NE(devices.pipes, nullptr);
}

TEST(ProgrammerChoiceTest, OneProgrammerIsTakenWithoutAsking) {
  bool asked = false;
  // With a single programmer there is nothing to choose, so the chooser must not be called at all.
  Devices devices = openDevices(emulated(1), [&](const std::vector<ProgrammerChoiceItem>&) {
    asked = true;
    return std::optional<std::size_t>{0};
  });
  EXPECT_FALSE(asked);
  // The name stays empty when nothing was chosen, and an empty name gives the bare caption with no
  // programmer suffix.
  EXPECT_TRUE(devices.programmerName.empty());
  EXPECT_EQ(windowCaption(devices.programmerName), text::Caption.str());
}

TEST(ProgrammerChoiceTest, DecliningTheChoiceEndsTheRunNormallyWithoutAWindow) {
  testing::ScriptedInteraction dialogs;
  bool windowMade = false;
  // The chooser answers an empty optional, a refusal; the run then ends with Ok, builds no window
  // and puts no question to the dialogs.
  const int code = runWindow(
      [] { return openDevices(emulated(2), [](const auto&) { return std::optional<std::size_t>{}; }); }, dialogs,
      [&](MainWindow&) { windowMade = true; });
  EXPECT_EQ(code, exit_code::Ok);
  EXPECT_FALSE(windowMade);
  EXPECT_TRUE(dialogs.asked.empty());
}

TEST(ProgrammerChoiceTest, TheTitleNamesTheChosenProgrammer) {
  testing::ScriptedInteraction dialogs;
  QString title;
  // Index 3 of four programmers picks "emu-4", which the title carries after " — ".
  const int code = runWindow(
      [] { return openDevices(emulated(4), [](const auto&) { return std::optional<std::size_t>{3}; }); }, dialogs,
      [&](MainWindow& window) {
        // The zero-delay timer fires only once the window's event loop runs, so the title is read
        // from the shown window and the close then ends the run.
        QTimer::singleShot(0, &window, [&] {
          title = window.windowTitle();
          window.close();
        });
      });
  EXPECT_EQ(code, exit_code::Ok);
  EXPECT_EQ(title.toStdString(), std::string(text::Caption) + " — emu-4");
}

TEST(ProgrammerChoiceTest, TheDialogListsTheProgrammersAndGivesTheOneSelected) {
  const std::vector<ProgrammerChoiceItem> items{{"1-1", "Zentravik", "A100"}, {"1-2", "Zentravik", ""}};
  QStringList shown;
  // askForProgrammer blocks in its modal dialog, so this timer is queued first and fires inside
  // that dialog's event loop; it picks the second entry by its text and accepts, which must give
  // back index 1.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    shown = dialog->comboBoxItems();
    dialog->setTextValue(shown.value(1));
    dialog->accept();
  });
  EXPECT_EQ(askForProgrammer(items), std::optional<std::size_t>{1});
  EXPECT_EQ(shown, (QStringList{QString::fromUtf8("1-1 — Zentravik, серийный номер A100"),
                                QString::fromUtf8("1-2 — Zentravik")}));

  // Rejecting the dialog must give no index; the cast is checked so a missing dialog cannot crash
  // the test.
  QTimer::singleShot(0, [] {
    if (auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) dialog->reject();
  });
  EXPECT_EQ(askForProgrammer(items), std::nullopt);
}

TEST(ProgrammerChoiceTest, EmulateCountArgument) {
  std::string error;
  // The program name is put first, where the parser expects argv[0], so the lists below hold only
  // the options.
  const auto parse = [&](QStringList args) {
    args.prepend(QStringLiteral("brennik"));
    return parseArguments(args, error);
  };
  const auto three = parse({"--emulate-count", "3"});
  ASSERT_TRUE(three);
  // Giving a count alone also turns emulation on.
  EXPECT_TRUE(three->emulate);
  EXPECT_EQ(three->emulateCount, 3);
  // A missing value, zero and a non-number are each refused; the streamed text names the failing
  // case.
  for (const QStringList& bad : {QStringList{"--emulate-count"}, QStringList{"--emulate-count", "0"},
                                 QStringList{"--emulate-count", "x"}}) {
    EXPECT_EQ(parse(bad), std::nullopt) << bad.join(' ').toStdString();
  }
}

}  // namespace
}  // namespace brennik::gui
