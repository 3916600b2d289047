// The real dialogs, driven the way a user would: the failure dialog's two
// buttons and close box, the questions' Russian buttons, Qt's file dialog.
#include <functional>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "brennik/gui/dialog_interaction.h"
#include "brennik/gui/failure_dialog.h"
#include "testsupport/temp_dir.h"

namespace brennik::gui {
namespace {

// Runs `act` on the modal dialog as soon as it is up, from the dialog's own
// event loop. Keep it alive until the dialog has been answered.
class WhenModal {
 public:
  // The timer ticks every millisecond from whatever event loop is running, including the modal
  // dialog's own exec loop. Ticks before any modal widget is active do nothing; the first tick
  // that finds one runs `act` on it.
  explicit WhenModal(std::function<void(QWidget&)> act) {
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this, act = std::move(act)] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        // The timer is stopped before `act` runs, so a later tick cannot answer the same dialog
        // again while it closes, or answer a dialog opened afterwards.
        timer_.stop();
        act(*modal);
      }
    });
    timer_.start();
  }

 private:
  // The timer is held by value and is destroyed with the WhenModal, which ends its ticks; that is
  // why the object must outlive the call that opens the dialog.
  QTimer timer_;
};

// One dialog is answered three ways; the close box must give the same WaitAgain as the Подождать
// button.
TEST(FailureDialogTest, ButtonsAndCloseBox) {
  struct Case {
    const char* name;
    std::function<void(QWidget&)> act;
    FailureChoice expected;
  };
  const auto click = [](const char* button) {
    return [button](QWidget& dialog) { dialog.findChild<QPushButton*>(button)->click(); };
  };
  const Case cases[] = {
      {"Подождать", click("WaitB"), FailureChoice::WaitAgain},
      {"Завершить", click("CloseB"), FailureChoice::End},
      {"close box", [](QWidget& dialog) { dialog.close(); }, FailureChoice::WaitAgain},
  };
  // The same FailureDialog object is asked once per case, so ask must work again after each
  // answer.
  FailureDialog dialog;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString shownText;
    QString shownStep;
    QString caption;
    // The caption and the two labels are read before `c.act` answers, while the dialog still shows
    // this call's texts.
    WhenModal answer([&](QWidget& modal) {
      caption = modal.windowTitle();
      shownText = modal.findChild<QLabel*>("Label1")->text();
      shownStep = modal.findChild<QLabel*>("Label2")->text();
      c.act(modal);
    });
    // ask blocks in the dialog's loop until WhenModal answers it, then returns the choice the
    // answer made.
    EXPECT_EQ(dialog.ask(QString::fromUtf8("Из USB не считано :16 байт!"),
                         QString::fromUtf8("Ошибка приема ответа от программатора!")),
              c.expected);
    EXPECT_EQ(caption, QString::fromUtf8("Критическая ошибка"));
    EXPECT_EQ(shownText, QString::fromUtf8("Из USB не считано :16 байт!"));
    EXPECT_EQ(shownStep, QString::fromUtf8("Ошибка приема ответа от программатора!"));
  }
}

TEST(DialogInteractionTest, SizeQuestionHasRussianOkAndCancel) {
  DialogInteraction dialogs;
  // Both answers are run: confirm must return true only for Ok, and the Cancel button must read
  // Отмена each time.
  for (const bool ok : {true, false}) {
    QString cancelText;
    QString text;
    WhenModal answer([&](QWidget& modal) {
      // dynamic_cast on a reference throws std::bad_cast if the modal widget is not a QMessageBox,
      // so a wrong dialog fails the test instead of being read.
      auto& box = dynamic_cast<QMessageBox&>(modal);
      text = box.text();
      cancelText = box.button(QMessageBox::Cancel)->text();
      box.button(ok ? QMessageBox::Ok : QMessageBox::Cancel)->click();
    });
    EXPECT_EQ(dialogs.confirm("Размер файла меньше размера чипа!"), ok);
    EXPECT_EQ(text, QString::fromUtf8("Размер файла меньше размера чипа!"));
    EXPECT_EQ(cancelText, QString::fromUtf8("Отмена"));
  }
}

TEST(DialogInteractionTest, SaveDialogGivesTheTypedNameOrNothingWhenCancelled) {
  testsupport::TempDir dir;
  DialogInteraction dialogs;
  // The name is built from the same filesystem path that the result is compared with below,
  // Cyrillic letters included.
  const QString name = QString::fromStdString((dir / "новый.bin").string());

  WhenModal cancel([&](QWidget& modal) {
    auto& dialog = dynamic_cast<QFileDialog&>(modal);
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
    // The fileNameEdit and buttonBox children used by the next answer belong to Qt's own widget
    // dialog, which this option demands.
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    dialog.reject();
  });
  // A rejected dialog gives std::nullopt, not an empty string.
  EXPECT_EQ(dialogs.chooseSaveFile(), std::nullopt);

  WhenModal typeName([&](QWidget& modal) {
    auto& dialog = dynamic_cast<QFileDialog&>(modal);
    dialog.findChild<QLineEdit*>("fileNameEdit")->setText(name);
    dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Save)->click();
  });
  EXPECT_EQ(dialogs.chooseSaveFile(), (dir / "новый.bin").string());
}

TEST(DialogInteractionTest, OpenDialogAcceptsANameThatDoesNotExist) {
  // The write reports a missing file itself; the dialog does not insist.
  testsupport::TempDir dir;
  DialogInteraction dialogs;
  WhenModal answer([&](QWidget& modal) {
    auto& dialog = dynamic_cast<QFileDialog&>(modal);
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
    // The TempDir is fresh, so this name does not exist when it is typed.
    dialog.findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString((dir / "missing.bin").string()));
    dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Open)->click();
  });
  EXPECT_EQ(dialogs.chooseOpenFile(), (dir / "missing.bin").string());
}

TEST(DialogInteractionTest, AnUnknownChipIsOfferedTheTablesRecords) {
  DialogInteraction dialogs;
  // offersChipChoice must be true, or the window would not offer the list at all.
  EXPECT_TRUE(dialogs.offersChipChoice());
  const std::vector<ChipChoice> records{{"0120", "Am29F010", "1M"}, {"1E64", "AT28C64B", "64K"}};
  for (const bool ok : {true, false}) {
    QStringList shown;
    WhenModal answer([&](QWidget& modal) {
      auto* list = modal.findChild<QListWidget*>("ChipList");
      ASSERT_NE(list, nullptr);
      for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
      // Row 1 is selected in both runs: Ok must return that record's code, 1E64, and Cancel must
      // return nullopt even with a row selected.
      list->setCurrentRow(1);
      modal.findChild<QDialogButtonBox*>()->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(dialogs.chooseChip(records), ok ? std::optional<std::string>("1E64") : std::nullopt);
    // In columns: names padded to the longest, sizes to the right.
    EXPECT_EQ(shown, QStringList({QString::fromUtf8("0120   Am29F010     1M"), QString::fromUtf8("1E64   AT28C64B    64K")}));
  }
}

}  // namespace
}  // namespace brennik::gui
