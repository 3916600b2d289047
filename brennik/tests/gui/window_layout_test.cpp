// The window as it opens: caption, controls at their places, check box
// states, the log's first line, and the log taking what the window grows by.
#include <QFrame>

#include "window_fixture.h"

namespace brennik::gui::testing {
namespace {

using WindowLayoutTest = WindowTest;

TEST_F(WindowLayoutTest, OpensWithTheControlsAtTheirPlaces) {
  EXPECT_TRUE(window->windowTitle().startsWith(QString::fromUtf8("Программатор FLASH EPROM EEPROM на USB.")));
  struct Control {
    const char* name;
    const char* text;
    QRect geometry;
  };
  const Control buttons[] = {
      {"GetIdent", "Определить чип", {56, 176, 145, 25}},
      {"Read", "Читать", {32, 72, 161, 41}},
      {"EreaseChip", "Стереть", {416, 176, 75, 25}},
      {"WriteChipButton", "Записать", {384, 96, 115, 25}},
  };
  for (const Control& c : buttons) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shownText(button(c.name)->text()), QString::fromUtf8(c.text));
    EXPECT_EQ(button(c.name)->geometry(), c.geometry);
  }
  const struct {
    Control control;
    bool ticked;
  } checks[] = {
      {{"CheckBoxNotErase", "Не стирать", {368, 64, 121, 17}}, false},
      {{"CheckBoxClear", "Проверять чистоту", {368, 40, 169, 17}}, false},
      {{"CheckBoxNotWrite", "Не сохранять в файл", {32, 40, 185, 17}}, true},
  };
  for (const auto& c : checks) {
    SCOPED_TRACE(c.control.name);
    EXPECT_EQ(shownText(checkBox(c.control.name)->text()), QString::fromUtf8(c.control.text));
    EXPECT_EQ(checkBox(c.control.name)->geometry(), c.control.geometry);
    EXPECT_EQ(checkBox(c.control.name)->isChecked(), c.ticked);
  }
  EXPECT_EQ(child<QFrame>("Bevel1")->geometry(), QRect(352, 24, 201, 113));
  EXPECT_EQ(child<QFrame>("Bevel2")->geometry(), QRect(16, 24, 217, 114));
  auto* log = child<QPlainTextEdit>("Memo1");
  EXPECT_EQ(log->toPlainText(), QString::fromUtf8("Отладочная и диалоговая информация: "));
  EXPECT_FALSE(log->isReadOnly());
  EXPECT_EQ(log->geometry(), QRect(8, 240, 585, 281));
  EXPECT_TRUE(controlsEnabled());
}

TEST_F(WindowLayoutTest, LogGrowsWithTheWindowAndNothingElseMoves) {
  auto* log = child<QPlainTextEdit>("Memo1");
  const QRect before = log->geometry();
  const QRect identify = button("GetIdent")->geometry();
  window->resize(window->size() + QSize(120, 80));
  QCoreApplication::processEvents();
  EXPECT_EQ(log->geometry(), QRect(before.topLeft(), before.size() + QSize(120, 80)));
  EXPECT_EQ(button("GetIdent")->geometry(), identify);
}

}  // namespace
}  // namespace brennik::gui::testing
