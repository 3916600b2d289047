// Renders every window and dialog of the program, as the user sees each at
// the size it opens with, to PNG files in the folder named on the command
// line, with a suffix naming the language: window-ru.png, chip-table-en.png…
// Speaks the language the environment asks for, as the program does:
//   LC_ALL=C.UTF-8 brennik_dialog_shots docs/screenshots
//   LANGUAGE=en LC_ALL=C.UTF-8 brennik_dialog_shots docs/screenshots
// The pictures are stored with a palette of 256 colours, which keeps them small.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>

#include "brennik/core/localized.h"
#include "brennik/core/memory_chip_table.h"
#include "brennik/core/clock.h"
#include "brennik/core/transport.h"
#include "brennik/gui/application.h"
#include "brennik/gui/chip_choice_dialog.h"
#include "brennik/gui/chip_record_dialog.h"
#include "brennik/gui/chip_table_window.h"
#include "brennik/gui/dialog_interaction.h"
#include "brennik/gui/failure_dialog.h"
#include "brennik/gui/main_window.h"
#include "brennik/gui/window_texts.h"
#include "brennik/platform/messages/message_language.h"
#include "emulators/programmer/emulated_programmer.h"
#include "brennik/tests/gui/shot_chip.h"

namespace {

class Shots {
 public:
  explicit Shots(QString folder) : folder_(std::move(folder)) {}

  bool save(QWidget& widget, const char* name) {
    const QString path = folder_ + '/' + QString::fromLatin1(name) + '-' +
                         QString::fromStdString(brennik::textLanguage()) + QStringLiteral(".png");
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    if (image.save(path)) return true;
    std::fprintf(stderr, "brennik_dialog_shots: cannot write %s\n", path.toLocal8Bit().constData());
    ok_ = false;
    return false;
  }

  // Shows `widget` at its opening size, lets it settle, and saves it.
  void shown(QWidget& widget, const char* name) {
    widget.show();
    settle();
    save(widget, name);
  }

  // Runs `open`, which shows a modal dialog and waits for it; the dialog is
  // saved and closed.
  void modal(const char* name, const std::function<void()>& open) {
    QTimer::singleShot(300, [this, name] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        save(*dialog, name);
        dialog->reject();
      } else {
        std::fprintf(stderr, "brennik_dialog_shots: %s did not open\n", name);
        ok_ = false;
      }
    });
    open();
  }

  static void settle(int ms = 300) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
  }

  bool ok() const { return ok_; }

 private:
  QString folder_;
  bool ok_ = true;
};

void runAndWait(brennik::gui::MainWindow& window, const char* buttonName) {
  QEventLoop loop;
  QObject::connect(&window, &brennik::gui::MainWindow::operationFinished, &loop, &QEventLoop::quit);
  window.findChild<QPushButton*>(buttonName)->click();
  loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: brennik_dialog_shots FOLDER\n");
    return 2;
  }
  brennik::messages::useLanguageOfEnvironment(brennik::messages::catalogueFolder());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir work;
  // Remembered folders of a run of its own: the file dialog opens in `work`.
  qputenv("XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")).toLocal8Bit());
  QApplication app(argc, argv);
  QTranslator translator;
  brennik::gui::prepareApplication(app, translator);
  Shots shots(QString::fromLocal8Bit(argv[1]));
  QDir().mkpath(QString::fromLocal8Bit(argv[1]));

  // The sample chip table, with the window's chip in it.
  const std::string tablePath = work.filePath(QStringLiteral("chips.db")).toStdString();
  std::filesystem::copy_file(BRENNIK_SAMPLE_CHIPS_DB, tablePath);

  brennik::SteadyClock clock;
  brennik::MemoryChipTable table = brennik::gui::testing::ShotChipTable();
  programmer_emu::EmulatedProgrammer programmer(clock);
  brennik::gui::testing::PutShotChip(programmer);

  brennik::gui::DialogInteraction dialogs;
  brennik::gui::MainWindow window(programmer, table, clock, dialogs);
  dialogs.setWindow(&window);
  window.setChipTablePath(tablePath);
  window.showChipTable(brennik::gui::qtext(brennik::localized("Таблица чипов: %1 (папка данных пользователя)"))
                           .arg(QDir::homePath() + QStringLiteral("/.local/share/brennik/chips.db")));
  window.show();
  Shots::settle();
  shots.save(window, "window-start");
  runAndWait(window, "GetIdent");
  runAndWait(window, "Read");

  // Halfway through a third operation, with its progress showing.
  window.findChild<QPushButton*>("Read")->click();
  Shots::settle(550);
  shots.save(window, "window-reading");
  {
    QEventLoop rest;
    QObject::connect(&window, &brennik::gui::MainWindow::operationFinished, &rest, &QEventLoop::quit);
    rest.exec();
  }

  // A verify against a file two bytes away from the chip.
  const QString other = work.filePath(QStringLiteral("prog.bin"));
  {
    std::vector<char> bytes(65536, static_cast<char>(0xFF));
    bytes[0] = 0x00;
    bytes[0x1234] = 0x12;
    bytes[0xBEEF] = 0x00;
    std::ofstream(other.toStdString(), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  QSettings().setValue(QStringLiteral("folders/open"), work.path());
  // The file dialog is answered with the file once it has been saved.
  QTimer::singleShot(600, [&] {
    if (auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      shots.save(*files, "file-dialog");
      if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setText(other);
      QMetaObject::invokeMethod(files, "accept");
    }
  });
  runAndWait(window, "VerifyChipButton");
  Shots::settle();
  shots.save(window, "window-verify");

  // The report and the hex view are not modal: each is shown and saved by itself.
  window.findChild<QPushButton*>("ReportButton")->click();
  Shots::settle();
  if (auto* report = window.findChild<QDialog*>("ReportDialog"); report != nullptr && report->isVisible()) {
    shots.save(*report, "report");
    report->close();
  }
  window.findChild<QPushButton*>("ViewButton")->click();
  Shots::settle();
  if (auto* view = window.findChild<QWidget*>("HexViewWindow")) {
    shots.save(*view, "hex-view");
    view->close();
  }

  brennik::gui::FailureDialog failure(&window);
  shots.modal("failure", [&] {
    failure.ask(QString::fromUtf8(brennik::localized("Из USB не считано :%1 байт!")).replace("%1", "4096"),
                brennik::gui::qtext(brennik::DataReceiveFailure));
  });
  shots.modal("file-size", [&] {
    dialogs.confirmFileSize(brennik::localized("Размер файла меньше размера чипа!"), 32768, 65536);
  });
  shots.modal("start-failure", [&] {
    dialogs.setWindow(nullptr);
    dialogs.fatalOrRetry(brennik::gui::fatalText(brennik::localized("Не удалось получить доступ к устройству!")),
                         brennik::gui::text::NotOnBusWindowDetail.str(), true);
    dialogs.setWindow(&window);
  });
  shots.modal("chip-choice", [&] {
    brennik::gui::ChooseChipRecord(&window, {{"0115", "Am27C64", "64K"}, {"1F5D", "AT29C512", "512K"},
                                             {"BF07", "W29EE011", "1M"}, {"C2A4", "MX29F040", "4M"}});
  });

  brennik::gui::ChipTableWindow tableWindow(tablePath);
  shots.shown(tableWindow, "chip-table");
  tableWindow.close();
  brennik::gui::ChipRecordDialog record({"1F5D", "AT29C512", "512K", "5", "0", "64512"},
                                        [](const brennik::chip_table::ChipRecord&) { return brennik::gui::TableChangeOutcome{}; });
  shots.shown(record, "chip-record");
  record.close();
  return shots.ok() ? 0 : 1;
}
