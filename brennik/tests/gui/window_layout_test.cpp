// The window as it opens: caption, controls at their places, check box
// states, the log's first line, and the log taking what the window grows by.
#include <QApplication>
#include <QCheckBox>
#include <QRegularExpression>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QTimer>

#include "brennik/core/localized.h"
#include "brennik/gui/chip_choice_dialog.h"
#include "brennik/gui/chip_record_dialog.h"
#include "brennik/gui/chip_table_window.h"
#include "brennik/gui/elided_label.h"
#include "brennik/gui/failure_dialog.h"
#include "brennik/gui/window_texts.h"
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
  // "Проверить" in a frame of its own under the write group, clear of it.
  const QRect verifyFrame = child<QFrame>("VerifyBevel")->geometry();
  EXPECT_TRUE(verifyFrame.contains(button("VerifyChipButton")->geometry()));
  EXPECT_FALSE(verifyFrame.intersects(child<QFrame>("Bevel1")->geometry()));
  // The row's buttons all in the controls' bold font, Stop and the table's among them.
  for (const char* name : {"ChipTableButton", "StopButton"}) {
    EXPECT_EQ(child<QToolButton>(name)->font(), button("GetIdent")->font()) << name;
  }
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

// Texts cut at the size a window or dialog has: a button or check box
// narrower than it asks for, a label or placeholder wider than its room, a
// combo box's shown entry wider than its field, or a label shortened in the
// middle. Each as "object name: text".
namespace brennik::gui::testing {
namespace {

QStringList cutTexts(QWidget* top) {
  QStringList cut;
  QList<QWidget*> widgets = top->findChildren<QWidget*>();
  for (QWidget* w : widgets) {
    if (w->window() != top || !w->isVisibleTo(top)) continue;
    const QFontMetrics metrics = w->fontMetrics();
    // The text as shown: a mnemonic's "&" is not drawn.
    const auto shown = [](QString text) { return text.remove(QRegularExpression(QStringLiteral("&(?!&)"))); };
    const auto check = [&](const QString& text, int needed, int room) {
      if (needed > room) cut << QStringLiteral("%1: %2 (%3 > %4)").arg(w->objectName(), text).arg(needed).arg(room);
    };
    if (auto* c = qobject_cast<QCheckBox*>(w)) {
      check(c->text(), c->sizeHint().width(), c->width());
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      // A few pixels of the button's frame on either side of its text.
      if (!b->text().isEmpty()) check(b->text(), metrics.horizontalAdvance(shown(b->text())) + 8, b->width());
    } else if (auto* elided = qobject_cast<ElidedLabel*>(w)) {
      if (elided->text() != elided->fullText()) {
        check(elided->fullText(), metrics.horizontalAdvance(elided->fullText()), elided->contentsRect().width());
      }
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
      if (!l->wordWrap()) check(l->text(), metrics.horizontalAdvance(shown(l->text())), l->contentsRect().width());
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
      // The frame and the line's own text margins take a few pixels.
      check(e->placeholderText(), metrics.horizontalAdvance(e->placeholderText()), e->width() - 10);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      QStyleOptionComboBox option;
      option.initFrom(combo);
      const QRect field =
          combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
      check(combo->currentText(), metrics.horizontalAdvance(combo->currentText()), field.width());
    }
  }
  return cut;
}

// Shows `top` at the size it opens with and lists what it cuts.
QStringList cutWhenShown(QWidget* top) {
  top->show();
  QCoreApplication::processEvents();
  return cutTexts(top);
}

class WholeTextsTest : public WindowLayoutTest {
 protected:
  void checkEveryWindow() {
    // At start: the table line names a table in the user's own folder.
    window->setChipTablePath((dir / "chips.db").string());
    std::filesystem::copy_file(BRENNIK_SAMPLE_CHIPS_DB, dir / "chips.db");
    const QString home = QDir::homePath();
    window->showChipTable(qtext(localized("Таблица чипов: %1 (папка данных пользователя)"))
                              .arg(home + "/.local/share/brennik/chips.db"));
    EXPECT_EQ(cutWhenShown(window.get()), QStringList()) << "at start";
    EXPECT_TRUE(child<ElidedLabel>("ChipTableLabel")->text().contains("~/.local/share/brennik/chips.db"));

    // After a verify that found differences, and after a read stopped.
    const auto bytes = pattern();
    programmer.model().loadChip(0, bytes);
    auto other = bytes;
    other[0x42] ^= 0x80;
    other[0x1F00] ^= 0x01;
    dialogs.openNames.push_back(file("other.bin", other));
    run("VerifyChipButton");
    EXPECT_EQ(cutWhenShown(window.get()), QStringList()) << "after a verify";
    stopAReadAfterTwoBlocks();
    EXPECT_EQ(cutWhenShown(window.get()), QStringList()) << "after a stop";

    ChipTableWindow tables((dir / "chips.db").string());
    EXPECT_EQ(cutWhenShown(&tables), QStringList()) << "the chip table";
    // Every column whole, without scrolling sideways.
    auto* view = tables.findChild<QTableView*>("ChipTableView");
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
    for (int column = 0; column < view->model()->columnCount(); ++column) {
      EXPECT_GE(view->columnWidth(column), static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column)) << column;
      EXPECT_GE(view->columnWidth(column), view->horizontalHeader()->sectionSizeHint(column)) << column;
    }

    ChipRecordDialog record({"1F5D", "AT29C512", "512K", "5", "0", "64512"},
                            [](const chip_table::ChipRecord&) { return TableChangeOutcome{}; });
    EXPECT_EQ(cutWhenShown(&record), QStringList()) << "the record dialog";
    ChipRecordDialog empty({}, [](const chip_table::ChipRecord&) { return TableChangeOutcome{}; });
    EXPECT_EQ(cutWhenShown(&empty), QStringList()) << "the empty record dialog";

    FailureDialog failure;
    EXPECT_EQ(cutWhenShown(&failure), QStringList()) << "the failure dialog";

    // The chip choice: its columns line up, whatever the names' lengths.
    QStringList choice;
    std::vector<int> rowWidths;
    QTimer::singleShot(1, [&] {
      if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        choice = cutTexts(modal);
        auto* list = modal->findChild<QListWidget*>("ChipList");
        for (int i = 0; i < list->count(); ++i) {
          rowWidths.push_back(list->fontMetrics().horizontalAdvance(list->item(i)->text()));
        }
        modal->reject();
      }
    });
    ChooseChipRecord(window.get(), {{"0115", "Am27C64", "64K"}, {"1F5D", "AT29C512", "512K"}, {"BF07", "W29EE011", "1M"}});
    EXPECT_EQ(choice, QStringList()) << "the chip choice";
    ASSERT_EQ(rowWidths.size(), 3u);
    EXPECT_EQ(rowWidths[0], rowWidths[1]);
    EXPECT_EQ(rowWidths[1], rowWidths[2]);
  }
};

TEST_F(WholeTextsTest, EveryWindowShowsItsTextsWhole) { checkEveryWindow(); }

TEST_F(WholeTextsTest, EveryWindowShowsItsTextsWholeInEnglish) {
  if (textLanguage() != "en") GTEST_SKIP() << "runs with BRENNIK_TESTS_IN=en (ctest brennik_gui_in_english)";
  checkEveryWindow();
}

}  // namespace
}  // namespace brennik::gui::testing
