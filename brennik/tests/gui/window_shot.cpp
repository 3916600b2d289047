// Renders the main window, with an identification and a read in its log and
// a second read under way, to the PNG named on the command line; with a
// second name, the transfer-failure dialog too; with a third, the window
// after a file dropped on "Проверить" was found to differ from the chip.
// Runs offscreen unless a display is asked for (QT_QPA_PLATFORM). Speaks the
// language the environment asks for, as the program does:
//   LANGUAGE=en LC_ALL=C.UTF-8 brennik_window_shot docs/brennik-window-en.png
#include <cstdio>
#include <fstream>
#include <vector>

#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>

#include "brennik/core/memory_chip_table.h"
#include "brennik/gui/application.h"
#include "brennik/gui/dialog_interaction.h"
#include "emulators/programmer/emulated_programmer.h"
#include "brennik/gui/failure_dialog.h"
#include "brennik/gui/main_window.h"
#include "brennik/platform/messages/message_language.h"
#include "brennik/tests/gui/shot_chip.h"

namespace {
void runAndWait(brennik::gui::MainWindow& window, const char* buttonName) {
  QEventLoop loop;
  QObject::connect(&window, &brennik::gui::MainWindow::operationFinished, &loop, &QEventLoop::quit);
  window.findChild<QPushButton*>(buttonName)->click();
  loop.exec();
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: brennik_window_shot WINDOW.png [FAILURE-DIALOG.png [AFTER-VERIFY.png]]\n");
    return 2;
  }
  brennik::messages::useLanguageOfEnvironment(brennik::messages::catalogueFolder());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTranslator translator;
  brennik::gui::prepareApplication(app, translator);

  brennik::SteadyClock clock;
  brennik::MemoryChipTable table = brennik::gui::testing::ShotChipTable();
  programmer_emu::EmulatedProgrammer programmer(clock);
  brennik::gui::testing::PutShotChip(programmer);

  brennik::gui::DialogInteraction dialogs;
  brennik::gui::MainWindow window(programmer, table, clock, dialogs);
  dialogs.setWindow(&window);
  window.show();
  runAndWait(window, "GetIdent");
  runAndWait(window, "Read");

  // Halfway through a third operation, with its progress showing.
  window.findChild<QPushButton*>("Read")->click();
  QEventLoop halfway;
  QTimer::singleShot(550, &halfway, &QEventLoop::quit);
  halfway.exec();
  const bool saved = window.grab().save(QString::fromLocal8Bit(argv[1]));
  QEventLoop rest;
  QObject::connect(&window, &brennik::gui::MainWindow::operationFinished, &rest, &QEventLoop::quit);
  rest.exec();
  if (!saved) {
    std::fprintf(stderr, "brennik_window_shot: cannot write %s\n", argv[1]);
    return 1;
  }
  if (argc >= 3) {
    brennik::gui::FailureDialog dialog(&window);
    bool dialogSaved = false;
    QTimer::singleShot(100, &dialog, [&] {
      dialogSaved = dialog.grab().save(QString::fromLocal8Bit(argv[2]));
      dialog.reject();
    });
    dialog.ask(QString::fromUtf8("Из USB не считано :4096 байт!"),
               QString::fromUtf8("Ошибка приема данных от программатора!"));
    if (!dialogSaved) {
      std::fprintf(stderr, "brennik_window_shot: cannot write %s\n", argv[2]);
      return 1;
    }
  }
  if (argc == 4) {
    // The chip read above against a file that differs from it in two bytes.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prog.bin"));
    std::vector<char> bytes(65536, static_cast<char>(0xFF));
    bytes[0] = 0x00;
    bytes[0x1234] = 0x12;
    bytes[0xBEEF] = 0x00;
    std::ofstream(path.toStdString(), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    auto* verify = window.findChild<QPushButton*>("VerifyChipButton");
    QDragEnterEvent enter(verify->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(verify, &enter);
    QEventLoop verified;
    QObject::connect(&window, &brennik::gui::MainWindow::operationFinished, &verified, &QEventLoop::quit);
    QDropEvent drop(QPointF(verify->rect().center()), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(verify, &drop);
    verified.exec();
    if (!window.grab().save(QString::fromLocal8Bit(argv[3]))) {
      std::fprintf(stderr, "brennik_window_shot: cannot write %s\n", argv[3]);
      return 1;
    }
  }
  return 0;
}
