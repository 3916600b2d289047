// GoogleTest with a QApplication for the whole run, Russian standard buttons
// loaded as in the program. Offscreen unless told otherwise, so listing the
// tests at build time needs no display either.
#include <QApplication>
#include <QTemporaryDir>
#include <QTranslator>
#include <gtest/gtest.h>

#include "brennik/gui/application.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  // A death test's child must not inherit the parent's threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The window's remembered folders go to a settings folder of the run's own.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  QApplication app(argc, argv);
  QTranslator translator;
  brennik::gui::prepareApplication(app, translator);
  return RUN_ALL_TESTS();
}
