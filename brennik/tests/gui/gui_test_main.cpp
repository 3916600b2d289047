// GoogleTest with a QApplication for the whole run, its language and Qt's
// standard buttons chosen as in the program. The run is in Russian whatever
// the caller's locale; BRENNIK_TESTS_IN=en runs it in English (the tests
// named *InEnglish* skip themselves otherwise). Offscreen unless told otherwise, so listing the
// tests at build time needs no display either.
#include <QApplication>
#include <QTemporaryDir>
#include <QTranslator>
#include <gtest/gtest.h>

#include "brennik/gui/application.h"
#include "brennik/platform/messages/message_language.h"

int main(int argc, char** argv) {
  const bool english = qgetenv("BRENNIK_TESTS_IN") == "en";
  qputenv("LC_ALL", "C.UTF-8");
  qunsetenv("LC_MESSAGES");
  qunsetenv("LANG");
  if (english) {
    qputenv("LANGUAGE", "en");
  } else {
    qunsetenv("LANGUAGE");
  }
  brennik::messages::useLanguageOfEnvironment(brennik::messages::catalogueFolder());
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
