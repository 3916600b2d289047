// The run from the command line to the closing prompt, against the boot
// loader emulator.
#include <gtest/gtest.h>

#include "vestral/tests/emulated_rig.h"
#include "vestral/tests/image_step_fixture.h"

namespace vestral {
namespace {

using isp_loader::FaultKind;
using isp_loader::FaultPlan;
using testing::EmulatedRig;

// These are compared as whole record strings through recordsLike and engine.records(); the tests
// depend only on their exact text.
constexpr std::string_view SecurityRequest = ":020000050700F2";
constexpr std::string_view EraseRequest = ":0100000307F5";
constexpr std::string_view Lock2Request = ":020000030500F6";
constexpr std::string_view Lock3Request = ":020000030501F5";

// Position of `what` in `text` at or after `from`; npos fails the test.
std::size_t after(const std::string& text, std::string_view what, std::size_t from = 0) {
  // A miss is reported with the full text, so a failing order check shows what was printed.
  const std::size_t at = text.find(what, from);
  EXPECT_NE(at, std::string::npos) << "missing: " << what << "\nin:\n" << text;
  // The position returned is just past the match, so chained calls prove that texts appear in
  // order; on a miss it returns `from` so that later calls still run.
  return at == std::string::npos ? from : at + what.size();
}

TEST(EmulatedRun, NoParametersShowsHelpAndTouchesNoPort) {
  EmulatedRig rig;
  EXPECT_EQ(rig.run("vestral"), exit_code::Ok);
  // 27 is the length of "Press enter to continue ...", so this asserts that the text ends with the
  // prompt.
  EXPECT_EQ(rig.text().rfind("Press enter to continue ..."), rig.text().size() - 27);
  EXPECT_EQ(rig.console.prompts, 1);
  EXPECT_EQ(rig.port.opens(), 0u);
  EXPECT_TRUE(rig.console.colours.empty());
}

TEST(EmulatedRun, MissingPortGivesOnlyTheErrorLine) {
  EmulatedRig rig;
  rig.port.missingPortName = "COM7";
  EXPECT_EQ(rig.run("vestral -c COM7 -f " + rig.image("a.hex") + " -t 2"), exit_code::Error);
  // The whole output is exactly the error line: no banner and no port line come before it.
  EXPECT_EQ(rig.text(), "Vestral ERROR: Cannot open serial port COM7: No such file or directory (error 2)\n");
  EXPECT_EQ(rig.console.prompts, 0);
}

TEST(EmulatedRun, RefusedOptionEndsBeforeThePortOpens) {
  EmulatedRig rig;
  EXPECT_EQ(rig.run("vestral -f " + rig.image("a.hex") + " -i 50"), exit_code::BadOption);
  // The -i limit is checked before the port is opened, and only the error line is printed.
  EXPECT_EQ(rig.text(), "Vestral ERROR: '50' is not a usable record size: -i takes 1 to 43 data bytes\n");
  EXPECT_EQ(rig.port.opens(), 0u);
}

TEST(EmulatedRun, BannerAndPortLines) {
  // With this fault the run ends in a failed synchronisation (see the hundred-attempts test), so
  // only the opening lines are compared.
  EmulatedRig rig(FaultPlan{}.add(FaultKind::NoSyncEcho, 1000));
  rig.run("vestral -c COM2 -b 57600 -f " + rig.image("lcd.hex"));
  const std::string head = bannerLine() + "\r\n\n" + "Sending line by line intel hex file: " + rig.image("lcd.hex") + "\n" +
                           "Serial port parameters: COM2:57600,N,8,1\r\n\n" +
                           "Synchronization with T89c51RD2 started: ";
  EXPECT_EQ(rig.text().substr(0, head.size()), head);
  EXPECT_EQ(rig.port.settings().baudRate, 57600u);

  EmulatedRig reading(FaultPlan{}.add(FaultKind::NoSyncEcho, 1000));
  // -r 1 turns the "Sending" heading into "Reading", and -m 1 on a write turns "line by line" into
  // "byte by byte".
  reading.run("vestral -r 1 -m 1 -f " + reading.file("out.hex"));
  EXPECT_TRUE(reading.printed("\r\n\nReading intel hex file: " + reading.file("out.hex") +
                              "\nSerial port parameters: COM1:9600,N,8,1\r\n\n"));
  EmulatedRig bytewise(FaultPlan{}.add(FaultKind::NoSyncEcho, 1000));
  bytewise.run("vestral -m 1 -f " + bytewise.image("lcd.hex"));
  EXPECT_TRUE(bytewise.printed("Sending byte by byte intel hex file: " + bytewise.image("lcd.hex") + "\n"));
}

TEST(EmulatedRun, SilentLoaderFailsAfterAHundredAttempts) {
  EmulatedRig rig(FaultPlan{}.add(FaultKind::NoSyncEcho, 1000));
  EXPECT_EQ(rig.run("vestral -f " + rig.image("a.hex") + " -e 1 -l 2 -t 4"), exit_code::SyncFailed);
  // Each of the 100 attempts sends one sync character, resynchronises the line and adds 500 ms, so
  // the clock reaches 100 * 500 = 50000 ms.
  EXPECT_EQ(rig.engine.syncCharacters(), 100u);
  EXPECT_EQ(rig.port.opens(), 1u);
  EXPECT_EQ(rig.port.resynchronisations(), 100u);  // every silent attempt starts the line afresh
  EXPECT_EQ(rig.clock.now(), Millis(100 * 500));
  // no erase, no security check, no lock after a failed synchronisation
  EXPECT_TRUE(rig.engine.records().empty());
  // One dot is printed for each unanswered attempt, and the failure line follows the hundredth
  // dot.
  std::size_t at = after(rig.text(), std::string(100, '.'));
  at = after(rig.text(), "\r\nSynchronization failed, transmission aborted!\n", at);
  EXPECT_EQ(rig.text().substr(at), "Press enter to continue ...");
  // -t 4 sets colour 3 after the port lines; the closing -1 entry is the restore at the end, which
  // is the same pattern as the 12, -1 pair in the colour test.
  EXPECT_EQ(rig.console.colours, (std::vector<int>{3, -1}));
  EXPECT_FALSE(rig.port.isOpen());
}

TEST(EmulatedRun, CtrlCDuringSynchronisation) {
  EmulatedRig rig;
  // The stop is raised on the third wait, so exactly three sync characters have gone out when the
  // run notices it.
  rig.port.onWait = [&](unsigned wait) {
    if (wait == 3) rig.stop.raise();
  };
  EXPECT_EQ(rig.run("vestral -f " + rig.image("a.hex") + " -l 2"), exit_code::Aborted);
  EXPECT_EQ(rig.engine.syncCharacters(), 3u);
  EXPECT_EQ(rig.port.resynchronisations(), 1u);  // the stopped attempt counts as one without answer
  // The stop still prints the synchronisation failure line first and then the user abort line,
  // before the prompt.
  std::size_t at = after(rig.text(), "started: .U.U.");
  at = after(rig.text(), "\r\nSynchronization failed, transmission aborted!\n", at);
  at = after(rig.text(), "Program aborted by user!\n", at);
  EXPECT_EQ(rig.text().substr(at), "Press enter to continue ...");
  EXPECT_TRUE(rig.engine.records().empty());
}

TEST(EmulatedRun, SigtermOrSighupEndsWithoutTheClosingPrompt) {
  EmulatedRig rig;
  rig.port.onWait = [&](unsigned wait) {
    // raiseEnding, unlike raise, skips the closing prompt, so the output ends on the abort line
    // and the port is closed.
    if (wait == 3) rig.stop.raiseEnding();
  };
  EXPECT_EQ(rig.run("vestral -f " + rig.image("a.hex")), exit_code::Aborted);
  EXPECT_EQ(rig.console.prompts, 0);
  const std::string end = "\r\nSynchronization failed, transmission aborted!\nProgram aborted by user!\n";
  EXPECT_EQ(rig.text().substr(rig.text().size() - end.size()), end);
  EXPECT_FALSE(rig.port.isOpen());
}

TEST(EmulatedRun, CtrlCWhileWaitingForEnterIsAStopByTheUser) {
  // at the help screen, and at the closing prompt of a run that went well
  for (const char* line : {"vestral", "vestral -r 0"}) {
    SCOPED_TRACE(line);
    EmulatedRig rig;
    rig.console.onPrompt = [&](int) { rig.stop.raise(); };
    EXPECT_EQ(rig.run(line), exit_code::Aborted);
    EXPECT_EQ(rig.console.prompts, 1);
    EXPECT_FALSE(rig.printed("Program aborted by user!"));  // the stop came after it was due
  }
}

TEST(EmulatedRun, EraseWhenAskedOrImpliedInBothPaths) {
  struct Case {
    std::string options;
    bool erases;
  };
  // -s, -v and -r 0 -v 1 erase without -e; an explicit -e 0 and a plain read do not.
  for (const Case& c : {Case{"-e 1", true}, Case{"-s 7FFF", true}, Case{"-v 1", true}, Case{"-r 0 -v 1", true},
                        Case{"-e 0", false}, Case{"-r 0", false}}) {
    SCOPED_TRACE(c.options);
    isp_loader::LoaderConfig config;
    config.eraseTime = Millis(2500);
    EmulatedRig rig({}, config);
    // A byte other than 0xFF marks the flash, so an erase shows up as this byte turning back to
    // 0xFF.
    rig.engine.flash()[0x100] = 0x12;
    rig.run("vestral -f " + rig.image("a.hex") + " " + c.options);
    EXPECT_EQ(rig.recordsLike(EraseRequest), c.erases ? 1u : 0u);
    EXPECT_EQ(rig.printed("\r\nErasing chip, please wait.\nFull chip erase done.\n"), c.erases);
    EXPECT_EQ(rig.engine.flash()[0x100], c.erases ? 0xFF : 0x12);
    if (c.erases) {
      // The erase text starts only after synchronisation is done.
      EXPECT_LT(after(rig.text(), "Synchronization done.\n"), after(rig.text(), "Erasing chip"));
    }
  }
}

TEST(EmulatedRun, SecurityStatesDecideTheStep) {
  struct Case {
    std::uint8_t ssb;
    bool read;
    std::size_t requests;
    std::string_view lockedLine;  // empty: the step runs
  };
  constexpr std::string_view WriteLocked = "\r\nChip write locked (SSB set)! Erase chip to clear SSB.\n";
  constexpr std::string_view ReadLocked = "\r\nChip read locked (SSB set)! Erase chip to clear SSB.\n";
  // Writing sends one request for 0xFE and two for every other value, and only 0xFF lets the
  // transfer start; reading sends one request, and 0xEF and 0xEE end read locked.
  for (const Case& c : {Case{0xFF, false, 2, ""}, Case{0xFE, false, 1, WriteLocked}, Case{0xEF, false, 2, WriteLocked},
                        Case{0xEE, false, 2, WriteLocked}, Case{0xFF, true, 1, ""}, Case{0xFE, true, 1, ""},
                        Case{0xEF, true, 1, ReadLocked}, Case{0xEE, true, 1, ReadLocked}}) {
    // The label shows the byte in hex and the direction, so a failing row can be identified.
    SCOPED_TRACE(::testing::Message() << std::hex << unsigned{c.ssb} << (c.read ? " read" : " write"));
    EmulatedRig rig(FaultPlan{}.add(FaultKind::LockedChip, 0, c.ssb));
    // reading the EEPROM to the console keeps the step short
    const int code = rig.run(c.read ? "vestral -r 0" : "vestral -f " + rig.image("a.hex"));
    EXPECT_EQ(rig.recordsLike(SecurityRequest), c.requests);
    if (c.lockedLine.empty()) {
      EXPECT_NE(code, exit_code::Locked);
      EXPECT_EQ(rig.printed("\r\nTransmitting intel hex file:\n"), !c.read);
      EXPECT_FALSE(rig.printed("locked (SSB set)"));
    } else {
      EXPECT_EQ(code, exit_code::Locked);
      EXPECT_TRUE(rig.printed(c.lockedLine));
      EXPECT_FALSE(rig.printed("Transmitting"));
    }
  }
}

TEST(EmulatedRun, UnreadableSecurityAnswerEndsThroughTheErrorLine) {
  EmulatedRig rig(FaultPlan{}.add(FaultKind::Garble, 1));
  EXPECT_EQ(rig.run("vestral -f " + rig.image("a.hex") + " -t 2"), exit_code::Error);
  const std::string& text = rig.text();
  // The search starts at size - 2 to skip the final newline and find the start of the last line;
  // 70 characters are compared, which cuts the message inside the word after "request".
  EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1, 70),
            "Vestral ERROR: the boot loader's answer to the security byte request h");
  EXPECT_EQ(rig.console.prompts, 0);
  EXPECT_EQ(rig.console.colours, std::vector<int>{2});  // not restored on the error path
  EXPECT_FALSE(rig.port.isOpen());
}

TEST(EmulatedRun, PortVanishingMidRunIsAnError) {
  // The port closes during the erase, so the erase heading is followed directly by the write
  // error, not by "Full chip erase done.".
  EmulatedRig rig(FaultPlan{}.add(FaultKind::ClosePort, 1));
  EXPECT_EQ(rig.run("vestral -f " + rig.image("a.hex") + " -e 1"), exit_code::Error);
  EXPECT_TRUE(rig.printed("\r\nErasing chip, please wait.\nVestral ERROR: Cannot write to serial port COM1: "));
  EXPECT_EQ(rig.console.prompts, 0);
}

TEST(EmulatedRun, LockLevels) {
  struct Case {
    std::int32_t level;
    bool refuse;
    std::string_view record;  // empty: nothing sent
    std::string_view line;
    int code;
  };
  // A refused lock still sends the level 2 request, but it prints "Chip already locked." and ends
  // with Locked instead of Ok.
  for (const Case& c : {Case{2, false, Lock2Request, "Chip successfully locked - level 2.\n", exit_code::Ok},
                        Case{3, false, Lock3Request, "Chip successfully locked - level 3.\n", exit_code::Ok},
                        Case{2, true, Lock2Request, "Chip already locked.\n", exit_code::Locked}}) {
    SCOPED_TRACE(c.level);
    FaultPlan faults;
    if (c.refuse) faults.add(FaultKind::RefuseLock);
    EmulatedRig rig(faults);
    // reading the EEPROM to the console: a short step that succeeds
    const int code = rig.run("vestral -r 0 -l " + std::to_string(c.level));
    EXPECT_EQ(code, c.code);
    // Requests of either level are counted, so a request for the wrong level still counts as a
    // lock that was sent.
    const bool lockSent = rig.recordsLike(Lock2Request) + rig.recordsLike(Lock3Request) > 0;
    EXPECT_EQ(lockSent, !c.record.empty());
    if (!c.record.empty()) {
      EXPECT_EQ(rig.engine.records().back(), c.record);
    }
    // after the step, before the closing prompt
    const std::size_t at = after(rig.text(), "Eeprom reading successfully done.");
    // The output ends with the case's lock line followed by the 27-character prompt, with nothing
    // between them.
    EXPECT_EQ(rig.text().substr(rig.text().size() - c.line.size() - 27), std::string(c.line) + "Press enter to continue ...");
    // The lock line starts after the EEPROM read has finished.
    EXPECT_GT(rig.text().size() - c.line.size(), at);
  }
  // a lock applied is seen by the chip
  EmulatedRig rig;
  rig.run("vestral -r 0 -l 3");
  // Locking at level 3 leaves 0xEF in the emulated chip, the value that the read-locked rows above
  // treat as locked for reads.
  EXPECT_EQ(rig.engine.securityByte(), 0xEF);
}

TEST(EmulatedRun, WriteAfterTheSecurityChecksTakesNoStaleLineEndForAnAnswer) {
  // The echo of a security request's CR LF comes after its answer and is
  // still waiting when the first record goes out; it is not that record's
  // answer line, which comes late here (a slow loader).
  for (const char* method : {"0", "1"}) {
    SCOPED_TRACE(std::string("-m ") + method);
    // Both send methods are run against the same slow loader with a one-record file.
    EmulatedRig rig(FaultPlan{}.add(FaultKind::SlowCharacters, 2, 2), isp_loader::LoaderConfig{9600, true});
    testing::writeFile(rig.file("a.hex"), ":0100000055AA\r\n:00000001FF\r\n");
    EXPECT_EQ(rig.run("vestral -m " + std::string(method) + " -f " + rig.file("a.hex")), exit_code::Ok);
    EXPECT_FALSE(rig.printed("checksum error!")) << rig.text();
    // Reconnected at 0 shows that no record needed a retry, so the late echo was not mistaken for
    // a failed answer.
    EXPECT_TRUE(rig.printed("Reconnected  : 0\r\n")) << rig.text();
    EXPECT_EQ(rig.recordsLike(":0100000055AA"), 1u);
    EXPECT_EQ(rig.engine.flash()[0], 0x55);
  }
}

TEST(EmulatedRun, CommandAnswersAreNotTakenFromTheLineEndsBeforeThem) {
  // The loader echoes a command's CR LF after its answer. A slow loader's
  // echo is still on its way when the next command has gone out, and is not
  // that command's answer: the security byte after an erase, the boot status
  // byte after the transfer, the lock level's answer after that.
  isp_loader::LoaderConfig config{9600, true};
  config.eraseTime = Millis(300);
  EmulatedRig rig(FaultPlan{}.add(FaultKind::SlowCharacters, 1, 20), config);
  testing::writeFile(rig.file("a.hex"), ":0100000055AA\r\n:00000001FF\r\n");
  // Every step runs against the slow echo, and the run must still end with Ok; the boot status and
  // lock lines show that their answers were matched correctly.
  EXPECT_EQ(rig.run("vestral -e 1 -l 2 -f " + rig.file("a.hex")), exit_code::Ok) << rig.text();
  EXPECT_TRUE(rig.printed("Boot status byte 00h successfully set.")) << rig.text();
  EXPECT_TRUE(rig.printed("Chip successfully locked - level 2.")) << rig.text();
  // After -l 2 the chip holds 0xFE, which is the value that blocks writes in the security table
  // above.
  EXPECT_EQ(rig.engine.securityByte(), 0xFE);
  EXPECT_EQ(rig.engine.flash()[0], 0x55);
}

TEST(EmulatedRun, LockStepRunsAfterALockedChip) {
  EmulatedRig rig(FaultPlan{}.add(FaultKind::LockedChip, 0, 0xFE));
  // A write-locked chip stops the transfer but not the lock step, and the exit code stays Locked.
  EXPECT_EQ(rig.run("vestral -f " + rig.image("a.hex") + " -l 2"), exit_code::Locked);
  std::size_t at = after(rig.text(), "Chip write locked (SSB set)! Erase chip to clear SSB.\n");
  at = after(rig.text(), "Chip successfully locked - level 2.\n", at);
  EXPECT_EQ(rig.engine.records().back(), Lock2Request);
}

TEST(EmulatedRun, WhatCanBeCheckedIsCheckedBeforeThePortOpens) {
  struct Case {
    std::string name;
    std::string options;   // FILE: the case's file
    std::string contents;  // of FILE; "" = no such file
    std::string text;      // everything printed; FILE: the file's path
    int code;
  };
  for (const Case& c : {
           // Every row fails before the port opens; "FILE" is replaced by the case's path in both
           // the options and the expected text.
           Case{"missing file", "-e 1 -f FILE", "", "File FILE doesn't exist!\n", exit_code::BadHexFile},
           Case{"missing file, verify", "-v 1 -f FILE", "", "File FILE doesn't exist!\n", exit_code::BadHexFile},
           Case{"missing file, checksum", "-s 7FFF -f FILE", "", "File FILE doesn't exist!\n", exit_code::BadHexFile},
           Case{"bad line", "-e 1 -l 2 -f FILE", ":0200000001FFFF\r\n:00000001FF\r\n",
                "Invalid CRC at line 1.\n", exit_code::BadHexFile},
           Case{"no file, verify asked", "-e 1 -v 1", "", "File  doesn't exist!\n", exit_code::BadHexFile},
           Case{"lock level 1", "-e 1 -l 1 -f FILE", ":00000001FF\r\n", "Lock level value out of range.\n",
                exit_code::BadOption},
           Case{"lock level 4", "-r 0 -l 4", "", "Lock level value out of range.\n", exit_code::BadOption},
       }) {
    SCOPED_TRACE(c.name);
    EmulatedRig rig;
    const std::string path = rig.file("fw.hex");
    // An empty contents string means the file is not created at all.
    if (!c.contents.empty()) testing::writeFile(path, c.contents);
    const auto withPath = [&](std::string text) {
      // The search resumes at the start of the inserted path, so one pass replaces each
      // placeholder.
      for (auto at = text.find("FILE"); at != std::string::npos; at = text.find("FILE", at)) text.replace(at, 4, path);
      return text;
    };
    EXPECT_EQ(rig.run("vestral " + withPath(c.options)), c.code);
    EXPECT_EQ(rig.text(), withPath(c.text));
    EXPECT_EQ(rig.port.opens(), 0u);
    EXPECT_TRUE(rig.engine.records().empty());
  }
  // A file that cannot be read is a bad file too: its error line, code 5.
  EmulatedRig rig;
  // A directory under a .hex name makes the file unreadable, which gives the file error code and
  // not the general one.
  std::filesystem::create_directory(rig.file("dir.hex"));
  EXPECT_EQ(rig.run("vestral -e 1 -f " + rig.file("dir.hex")), exit_code::BadHexFile);
  EXPECT_EQ(rig.text(), "Vestral ERROR: Cannot read file " + rig.file("dir.hex") + ": it is a directory\n");
  EXPECT_EQ(rig.port.opens(), 0u);
}

TEST(EmulatedRun, AReadIntoAFolderThatCannotTakeTheFileSendsNothing) {
  EmulatedRig rig;
  const std::string target = rig.file("no-such-folder") + "/out.hex";
  // The output file is created before anything is sent, so a missing folder ends the run with no
  // port opened and no record.
  EXPECT_EQ(rig.run("vestral -r 1 -e 1 -f " + target), exit_code::Error);
  EXPECT_EQ(rig.text().rfind("Vestral ERROR: Cannot create file " + target, 0), 0u) << rig.text();
  EXPECT_EQ(rig.port.opens(), 0u);
  EXPECT_TRUE(rig.engine.records().empty());
}

TEST(EmulatedRun, EraseAndLockWithoutAFileDoTheirStepsAndSucceed) {
  EmulatedRig rig;
  rig.engine.flash()[0x10] = 0x12;
  EXPECT_EQ(rig.run("vestral -e 1 -l 3"), exit_code::Ok) << rig.text();
  EXPECT_EQ(rig.engine.flash()[0x10], 0xFF);
  // Without a file no security request is sent, so only the erase and the level 3 lock records
  // reach the loader.
  EXPECT_EQ(rig.engine.records(), (std::vector<std::string>{std::string(EraseRequest), std::string(Lock3Request)}));
  std::size_t at = after(rig.text(), "Synchronization done.\n");
  at = after(rig.text(), "Full chip erase done.\n", at);
  at = after(rig.text(), "Chip successfully locked - level 3.\n", at);
  EXPECT_EQ(rig.text().substr(at), "Press enter to continue ...");
  EmulatedRig eraseOnly;
  EXPECT_EQ(eraseOnly.run("vestral -e 1"), exit_code::Ok);
  EXPECT_EQ(eraseOnly.engine.records(), std::vector<std::string>{std::string(EraseRequest)});
}

TEST(EmulatedRun, CommandAnswersWithoutADotOrPAreFailures) {
  // Records of `-e 1 -l 2 -f`: 1 erase, 2-3 security byte, 4 data, 5 end,
  // 6 boot status, 7 lock. Each is carried out but not answered.
  struct Case {
    // This is the 1-based position, in the list above, of the record whose answer is lost.
    unsigned dropped;
    std::string_view missingLine;
  };
  // Losing the erase answer changes no printed line, while losing record 6 or 7 removes that
  // step's success line.
  for (const Case& c : {Case{1, ""}, Case{6, "Boot status byte 00h successfully set."},
                        Case{7, "Chip successfully locked - level 2."}}) {
    SCOPED_TRACE(c.dropped);
    EmulatedRig rig(FaultPlan{}.add(FaultKind::Drop, c.dropped));
    EXPECT_EQ(rig.run("vestral -e 1 -l 2 -f " + rig.image("a.hex")), exit_code::NotConfirmed) << rig.text();
    EXPECT_TRUE(rig.printed("Full chip erase done.\n"));  // texts as they were
    if (!c.missingLine.empty()) {
      EXPECT_FALSE(rig.printed(c.missingLine));
    }
    // An unanswered command does not stop the run: the lock request is still the last record sent.
    EXPECT_EQ(rig.engine.records().back(), Lock2Request);  // the run went on to its end
  }
  // Refused with "P": the chip is locked; the code says so, as before.
  EmulatedRig refused(FaultPlan{}.add(FaultKind::RefuseLock));
  // A "P" answer is a refusal, not a missing answer, so the code is Locked rather than
  // NotConfirmed.
  EXPECT_EQ(refused.run("vestral -e 1 -l 2"), exit_code::Locked);
}

TEST(EmulatedRun, PsenPromptHoldsRtsUntilEnter) {
  EmulatedRig rig({}, {}, {"", ""});
  rig.port.onWait = [&](unsigned wait) {
    if (wait == 1) {
      // On the first wait RTS is already low and the PSEN prompt has been answered once.
      EXPECT_FALSE(rig.port.rts());  // released before the first "U"
      EXPECT_EQ(rig.console.prompts, 1);
    }
  };
  rig.run("vestral -p 1 -r 0");
  // RTS is raised once for the prompt and dropped once afterwards, with no other changes.
  EXPECT_EQ(rig.port.rtsChanges(), (std::vector<bool>{true, false}));
  std::size_t at = after(rig.text(), "Serial port parameters: COM1:9600,N,8,1\r\n\n");
  at = after(rig.text(), "PSEN is now low, reset T89c51RD2 microcontroller and press enter to continue.\n", at);
  EXPECT_EQ(rig.text().substr(at, 40), "Synchronization with T89c51RD2 started: ");
}

TEST(EmulatedRun, ColourSetAfterThePortLinesAndRestoredAtTheEnd) {
  EmulatedRig rig;
  rig.run("vestral -r 0 -t 9 -d 1");
  // -t 9 sets colour 12 and restores it at the end, while -t 16 leaves the console colour
  // untouched.
  EXPECT_EQ(rig.console.colours, (std::vector<int>{12, -1}));
  EmulatedRig plain;
  plain.run("vestral -r 0 -t 16");
  EXPECT_TRUE(plain.console.colours.empty());
}

TEST(EmulatedRun, SuccessfulRunEndsWithCodeZeroAndClosesThePort) {
  EmulatedRig rig;
  rig.engine.eeprom()[0] = 0x5A;
  EXPECT_EQ(rig.run("vestral -r 0 -f " + rig.file("eeprom.hex")), exit_code::Ok);
  EXPECT_TRUE(rig.printed("\r\nSynchronization done.\n"));
  EXPECT_FALSE(rig.port.isOpen());
  EXPECT_EQ(rig.console.prompts, 1);
  // the read is saved whole into the file named, with nothing left beside it
  EXPECT_EQ(testing::readFile(rig.file("eeprom.hex")).substr(0, 11), ":100000205A");
  // A single entry in the run's directory shows that the save left no temporary file beside
  // eeprom.hex.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(rig.dir->path()), {}), 1);
}

}  // namespace
}  // namespace vestral
