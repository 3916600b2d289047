// The installed window in the user's language: its caption on a private X
// display, English from the installed catalogue under an English locale and
// the Russian one, byte for byte, under any other.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "installed/program_set.h"
#include "installed/x_display.h"
#include "reliability/child_process.h"

namespace installed {
namespace {

using namespace std::chrono_literals;

TEST(InstalledWindowLanguage, TheCaptionFollowsTheLocale) {
  std::string why;
  const auto programs = ProgramSet::Staged(why);
  if (!programs) GTEST_SKIP() << why;
  struct Case {
    const char* locale;
    const char* language;
    const char* caption;
  };
  const Case cases[] = {
      {"LC_ALL=en_US.UTF-8", "LANGUAGE=", "USB FLASH EPROM EEPROM programmer. Brennik for Linux"},
      {"LC_ALL=C.UTF-8", "LANGUAGE=en", "USB FLASH EPROM EEPROM programmer. Brennik for Linux"},
      {"LC_ALL=C.UTF-8", "LANGUAGE=", "Программатор FLASH EPROM EEPROM на USB. Brennik для Linux"},
      {"LC_ALL=de_DE.UTF-8", "LANGUAGE=", "Программатор FLASH EPROM EEPROM на USB. Brennik для Linux"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.language);
    testsupport::TempDir work;
    XDisplay display;
    reliability::RunSpec window;
    window.argv = {programs->program("brennik").string(), "--emulate"};
    window.workDir = work.path();
    window.extraEnvironment = {"HOME=" + work.path().string(),
                               "XDG_DATA_HOME=" + (work / ".data").string(),
                               "XDG_CONFIG_HOME=" + (work / ".config").string(),
                               "DISPLAY=" + display.name(),
                               "QT_QPA_PLATFORM=xcb",
                               "LC_MESSAGES=",
                               "LANG=",
                               c.locale,
                               c.language};
    window.bound = 30s;
    // The caption as the display has it ("name" in xwininfo's tree).
    const std::string caption = std::string("\"") + c.caption;
    bool shown = false;
    window.triggers.push_back({"", [&](pid_t pid) {
                                 shown = display.awaitWindow(caption);
                                 ::kill(pid, SIGTERM);
                               }});
    const auto r = reliability::Run(window);
    EXPECT_TRUE(shown) << "no window titled \"" << c.caption << "\" on the display:\n" << display.windowTree();
    EXPECT_EQ(r.exitCode, 143) << r.describe();
  }
}

}  // namespace
}  // namespace installed
