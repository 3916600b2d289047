/*
 * Checks ParseOptions, the command-line parser, against whole command lines: the Settings each
 * gives, the OptionError a bad value throws, and the warnings and refusals it collects without
 * throwing. The value tables compare every Settings field with an Expected, so a case names only
 * the fields it changes. Other tests cover commandLineFromArgs, whose quoting must survive
 * splitParameters, the noParameters flag, and the banner and help screen. The help screen is
 * written to a capture console and compared byte for byte.
 */
#include <gtest/gtest.h>

#include "vestral/core/options.h"
#include "vestral/tests/capture_console.h"

namespace vestral {
namespace {

// What one command line should give; fields not named keep their defaults.
struct Expected {
  // These defaults must equal what ParseOptions leaves for an absent option: a case such as
  // "vestral -e 0" names no field and so expects every one of them.
  std::string file{};
  std::string port = "COM1";
  unsigned rate = 9600;
  std::int32_t lock = 0;
  // With no -s the stop address stays -1, which is distinct from "-s 0", which gives 0.
  std::int32_t crcStop = -1;
  std::string oscillator{};
  // 0 means no read; the cases show -r 0 giving 1 and -r 1 giving 2.
  std::int32_t read = 0;
  bool erase = false;
  bool byteByByte = false;
  bool psen = false;
  bool verify = false;
  bool window = false;
  bool help = false;
  // 16 lies outside the 0 to 15 that -t takes, so it stands for no colour given. The value is cut
  // to 16 bits: -t 65539 (0x10003) keeps 3 and -t -1 keeps 65535.
  std::uint16_t colour = 16;
  // Cut to one byte before the range check: -i 272 (0x110) keeps 16 and is accepted, while -i 256
  // keeps 0 and is refused in the table below.
  std::uint8_t recordSize = 16;
};

// One command line and the values it should give, as the parameter of OptionsTable.
struct OptionCase {
  std::string line;
  Expected expected;
};

class OptionsTable : public ::testing::TestWithParam<OptionCase> {};

// Every field is checked on every case, so a parse that sets one option and also disturbs another
// fails here.
TEST_P(OptionsTable, GivesTheValues) {
  const OptionCase& c = GetParam();
  const Settings s = ParseOptions(c.line);
  const Expected& e = c.expected;
  EXPECT_EQ(s.HexFileName, e.file);
  EXPECT_EQ(s.portName, e.port);
  EXPECT_EQ(s.baudRate, e.rate);
  EXPECT_EQ(s.LockLevel, e.lock);
  EXPECT_EQ(s.CrcStopAddress, e.crcStop);
  EXPECT_EQ(s.OscillatorRecord, e.oscillator);
  EXPECT_EQ(s.ReadTarget, e.read);
  EXPECT_EQ(s.EraseFirst, e.erase);
  EXPECT_EQ(s.ByteByByte, e.byteByByte);
  EXPECT_EQ(s.PsenViaRts, e.psen);
  EXPECT_EQ(s.VerifyAfterWrite, e.verify);
  EXPECT_EQ(s.ConsoleWindowCommand, e.window);
  EXPECT_EQ(s.HelpRequested, e.help);
  EXPECT_EQ(s.TextColour, e.colour);
  EXPECT_EQ(s.RecordSize, e.recordSize);
}

// An Expected with only the baud rate changed, for the many -b cases.
Expected rate(unsigned r) {
  Expected e;
  e.rate = r;
  return e;
}

// The -q records are checked by their Intel HEX checksum, which is the two's complement of the
// byte sum. For 22 (0x16) the sum 01+00+00+02+16 is 0x19, giving E7. For 255 the sum is 0x102,
// whose low byte 02 gives FE. For 253 the sum is 0x100, whose low byte 00 gives 00.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, OptionsTable,
    ::testing::Values(
        // the blank behind a known lower-case letter becomes a colon
        OptionCase{"vestral -b 57600", rate(57600)}, OptionCase{"vestral -b:57600", rate(57600)},
        // a capital letter is not rewritten: -B has no colon, 57600 is a word of its own
        OptionCase{"vestral -B 57600", rate(9600)},
        // ... but the lookup ignores case, and a slash is a switch too
        OptionCase{"vestral -B:57600", rate(57600)}, OptionCase{"vestral /b:57600", rate(57600)},
        // rates outside the standard list run at 9600
        OptionCase{"vestral -b 128000", rate(9600)}, OptionCase{"vestral -b 100", rate(9600)},
        OptionCase{"vestral -b 0", rate(9600)}, OptionCase{"vestral -b 14400", rate(14400)},
        OptionCase{"vestral -c COM2 -b 57600", {.port = "COM2", .rate = 57600}},
        OptionCase{"vestral -c /dev/ttyUSB0", {.port = "/dev/ttyUSB0"}},
        // -s is hexadecimal
        OptionCase{"vestral -s 7FFF", {.crcStop = 0x7FFF}}, OptionCase{"vestral -s FFFE", {.crcStop = 0xFFFE}},
        OptionCase{"vestral -s 0", {.crcStop = 0}},
        // -q builds the oscillator record
        OptionCase{"vestral -q 22", {.oscillator = ":0100000216E7\r\n"}},
        OptionCase{"vestral -q 0", {.oscillator = ":0100000200FD\r\n"}},
        OptionCase{"vestral -q 253", {.oscillator = ":01000002FD00\r\n"}},
        OptionCase{"vestral -q 255", {.oscillator = ":01000002FFFE\r\n"}},
        // flags only on exactly "1"
        OptionCase{"vestral -e 1", {.erase = true}}, OptionCase{"vestral -e 0", {}},
        OptionCase{"vestral -e yes", {}}, OptionCase{"vestral -e 01", {}}, OptionCase{"vestral -e", {}},
        OptionCase{"vestral -m 1 -p 1 -v 1 -d 1", {.byteByByte = true, .psen = true, .verify = true, .window = true}},
        OptionCase{"vestral -r 0", {.read = 1}}, OptionCase{"vestral -r 1", {.read = 2}},
        OptionCase{"vestral -r 2", {}},
        // only the first colon separates; the first match wins
        OptionCase{"vestral -f:C:\\work\\a.hex", {.file = "C:\\work\\a.hex"}},
        OptionCase{"vestral -f a.hex -f b.hex", {.file = "a.hex"}},
        OptionCase{"vestral -fx:a.hex", {}}, OptionCase{"vestral -f:", {}},
        // help only for a parameter that is a help switch itself
        OptionCase{"vestral -f my-hex.hex", {.file = "my-hex.hex"}},
        OptionCase{"vestral -f proj-hw/fw-?.hex", {.file = "proj-hw/fw-?.hex"}},
        OptionCase{"/opt/x-h/vestral -c COM2", {.port = "COM2"}},
        OptionCase{"vestral -?", {.help = true}}, OptionCase{"vestral -c COM2 -h", {.port = "COM2", .help = true}},
        OptionCase{"vestral /h", {.help = true}}, OptionCase{"vestral /?", {.help = true}},
        OptionCase{"vestral -h:1", {}}, OptionCase{"vestral -hx", {}},
        // low-bit truncations
        OptionCase{"vestral -t 65539", {.colour = 3}}, OptionCase{"vestral -t -1", {.colour = 65535}},
        OptionCase{"vestral -i 272", {.recordSize = 16}}, OptionCase{"vestral -i 43", {.recordSize = 43}},
        OptionCase{"vestral -l 3", {.lock = 3}}, OptionCase{"vestral -l -5", {.lock = -5}}));

// commandLineFromArgs joins the arguments with blanks and quotes any that holds one. ParseOptions
// must then read the quoted file name back whole.
TEST(Options, QuotedArgumentKeepsItsBlanks) {
  const std::string line = commandLineFromArgs({"./vestral", "-f", "my file.hex", "-c", "COM2"});
  EXPECT_EQ(line, "./vestral -f \"my file.hex\" -c COM2");
  const Settings s = ParseOptions(line);
  EXPECT_EQ(s.HexFileName, "my file.hex");
  EXPECT_EQ(s.portName, "COM2");
  // a tab or control byte separates words as a blank does, so it is quoted too
  const std::vector<std::string> args{"vestral", "-f", "my\tfile.hex", "-c", "a\x01b", ""};
  // The empty last argument must come back as an empty word too, not vanish in the split.
  EXPECT_EQ(splitParameters(commandLineFromArgs(args)), std::vector<std::string>(args.begin() + 1, args.end()));
}

// noParameters holds when the line is only the program name, even a quoted path with a blank. Any
// further word, even an unknown one, clears it.
TEST(Options, NoParametersAtAll) {
  EXPECT_TRUE(ParseOptions("vestral").noParameters);
  EXPECT_TRUE(ParseOptions("\"/path with blank/vestral\"").noParameters);
  EXPECT_FALSE(ParseOptions("vestral -x").noParameters);
}

struct RefusedCase {
  std::string line;
  std::string message;
  std::string hint = {};  // checked when given; every hint says what the option takes
};

class OptionsRefused : public ::testing::TestWithParam<RefusedCase> {};

// A value that cannot be converted or is out of range throws from ParseOptions itself, unlike the
// collected refusals tested further down.
TEST_P(OptionsRefused, WithItsMessage) {
  try {
    ParseOptions(GetParam().line);
    FAIL() << "accepted " << GetParam().line;
  } catch (const OptionError& error) {
    EXPECT_EQ(error.what(), GetParam().message);
    // Every hint starts with the two-character option, then " takes ", as in "-s takes a
    // hexadecimal address such as 7FFF".
    EXPECT_EQ(error.hint().find(" takes "), 2u) << error.hint();
    if (!GetParam().hint.empty()) {
      EXPECT_EQ(error.hint(), GetParam().hint);
    }
  }
}

// The -s message quotes its value with a $ before it. -b 99999999999 fails the conversion rather
// than the list of rates. In "-b x -i 0" only the -b error is reported, because the parse stops
// there.
INSTANTIATE_TEST_SUITE_P(
    Values, OptionsRefused,
    ::testing::Values(
        RefusedCase{"vestral -s 0x7FFF", "'$0x7FFF' is not a valid integer value",
                    "-s takes a hexadecimal address such as 7FFF"},
        RefusedCase{"vestral -b fast", "'fast' is not a valid integer value"},
        RefusedCase{"vestral -b 99999999999", "'99999999999' is not a valid integer value"},
        RefusedCase{"vestral -l 2.5", "'2.5' is not a valid integer value"},
        // the conversion error stops the parse where it happens
        RefusedCase{"vestral -b x -i 0", "'x' is not a valid integer value"},
        RefusedCase{"vestral -i 0", "'0' is not a usable record size: -i takes 1 to 43 data bytes"},
        RefusedCase{"vestral -i 44", "'44' is not a usable record size: -i takes 1 to 43 data bytes"},
        RefusedCase{"vestral -i 256", "'256' is not a usable record size: -i takes 1 to 43 data bytes"},
        RefusedCase{"vestral -s FFFF",
                    "'FFFF' is not a usable checksum stop address: -s takes 0000 to FFFE (hexadecimal)"},
        RefusedCase{"vestral -q 256", "'256' is not a usable oscillator speed: -q takes 0 to 255 MHz"},
        RefusedCase{"vestral -q -1", "'-1' is not a usable oscillator speed: -q takes 0 to 255 MHz"}));

// What the run will not use as written is said, one line each; what may
// not say what the user meant refuses the run, one line each. The values
// stay as the table above has them.
TEST(Options, WarnsOfWhatItLeavesUnusedAndRefusesWhatItCannotTrust) {
  // warnings are things the run will leave unused; refusals are things that stop it. Both are
  // collected in Settings and never thrown.
  struct Case {
    std::string line;
    std::vector<std::string> warnings;
    std::vector<std::string> refusals;
  };
  // Unknown words are listed in line order. Bad option values come in a fixed order of options
  // instead: "-f: -e" lists -e first, and "-v yes -e 01 -m on -p 2 -d x" gives -e, -m, -p, -v, -d.
  // Only values that read as an affirmative, such as 'yes' or 'on', get a "did you mean"
  // suggestion.
  const std::vector<Case> cases{
      {"vestral -c COM2 -b 57600 -f a.hex -e 1 -m 0 -p 1 -t 2 -q 22 -i 32 -r 1 -v 1 -h", {}, {}},
      {"vestral -c COM2 -e 0 -m 0 -p 0 -v 0 -d 0 -r 0", {}, {}},
      {"vestral -f good.hex -V 1", {}, {"unknown parameter '-V 1': did you mean -v 1?"}},
      {"vestral -c /dev/ttyUSB0 -R 1 -f saved.hex", {}, {"unknown parameter '-R 1': did you mean -r 1?"}},
      {"vestral -C /dev/ttyUSB0 -f a.hex", {}, {"unknown parameter '-C /dev/ttyUSB0': did you mean -c /dev/ttyUSB0?"}},
      {"vestral -F good.hex", {}, {"unknown parameter '-F good.hex': did you mean -f good.hex?"}},
      {"vestral /dev/ttyUSB0 saved.hex --hepl",
       {},
       {"unknown parameter '/dev/ttyUSB0': did you mean -c /dev/ttyUSB0?",
        "unknown parameter 'saved.hex': did you mean -f saved.hex?", "unknown parameter '--hepl': did you mean --help?"}},
      {"vestral /b 57600 stray -x:1 -fx:a.hex",
       {},
       {"unknown parameter '/b 57600': did you mean -b 57600?", "unknown parameter 'stray'", "unknown parameter '-x:1'",
        "unknown parameter '-fx:a.hex'"}},
      {"vestral -f a.hex -f b.hex -c:X -C:Y",
       {"ignoring '-f b.hex': only the first -f counts", "ignoring '-C:Y': only the first -c counts"},
       {}},
      {"vestral -f: -e",
       {},
       {"'-e' has no value: did you mean -e 1?", "'-f:' has no value: did you mean -f FILE?"}},
      // an option letter where a value belongs
      {"vestral -c -f demo.hex", {}, {"-c has no value: '-f' is the next option: did you mean -c PORT -f demo.hex?"}},
      {"vestral -r -f saved.hex", {}, {"-r has no value: '-f' is the next option: did you mean -r 1 -f saved.hex?"}},
      {"vestral -v yes -e 01 -m on -p 2 -d x",
       {},
       {"-e takes 0 or 1, not '01'", "-m takes 0 or 1, not 'on': did you mean -m 1?", "-p takes 0 or 1, not '2'",
        "-v takes 0 or 1, not 'yes': did you mean -v 1?", "-d takes 0 or 1, not 'x'"}},
      {"vestral -b 12345", {"12345 Bd is not a standard rate; using 9600"}, {}},
      {"vestral -b 0 -r 2 -t -1",
       {"0 Bd is not a standard rate; using 9600", "-t -1 is no colour (0 to 15); the colours stay as they are"},
       {"-r takes 0 (read the EEPROM) or 1 (read the flash), not '2'"}},
  };
  // No SCOPED_TRACE here: each failure names its case by streaming the line.
  for (const Case& c : cases) {
    const Settings settings = ParseOptions(c.line);
    EXPECT_EQ(settings.warnings, c.warnings) << c.line;
    EXPECT_EQ(settings.refusals, c.refusals) << c.line;
  }
}

// The banner is 76 characters long: the name on the left and an 8-character date ending at the
// last column.
TEST(Options, BannerHasNameLeftAndDateRight) {
  const std::string banner = bannerLine();
  ASSERT_EQ(banner.size(), 76u);
  EXPECT_EQ(banner.substr(0, 14), "Vestral 0.2.3 ");
  EXPECT_EQ(banner.substr(68), "28-10-02");
  // Searching from index 13 and first finding a non-blank at 68 proves that only blanks lie
  // between the name and the date.
  EXPECT_EQ(banner.find_first_not_of(' ', 13), 68u);
}

// The capture console is given one empty answer, so the closing "Press enter" prompt is answered
// once and the count of prompts is 1.
TEST(Options, HelpScreenByteForByte) {
  testing::CaptureConsole console({""});
  ShowHelp(console);
  const std::string expected =
      "Vestral 0.2.3                                                       28-10-02\n"
      "\n"
      "Usage:  Vestral [-parameter]\n"
      "\n"
      "Parameter:      Description:                       Default value:\n"
      "\n"
      "   -b           baudrate <110, 115200>                9600\n"
      "   -c           serial port number <COM1, COMn>       COM1\n"
      "   -e           full chip erase <0,1>                 none\n"
      "   -f           intel hex file                        none\n"
      "   -h -?        Vestral help screen                   none\n"
      "   -i           intel hex record size                 16\n"
      "   -l           lock chip level <2,3>                 none\n"
      "   -m           transfer method selection <0,1>       0\n"
      "   -p           manipulate PSEN bit via RTS <0,1>     0\n"
      "   -q           T89c51RD2 oscillator speed in MHz     none\n"
      "   -r           read eeprom/flash contents <0,1>      none\n"
      "   -s           stop address of CRC calculation       none\n"
      "   -t           set console text color <0,15>         none\n"
      "   -v           verify writen data <0,1>              none\n"
      "\n"
      "Example: Vestral -f lcd.hex -c COM2 -b 57600 -m 0 -p 1 -t 2 -q 22 -i 32\n"
      "\n"
      "Press enter to continue ...";
  EXPECT_EQ(console.text(), expected);
  EXPECT_EQ(console.prompts, 1);
  // read rather than waited on: the screen without its prompt
  testing::CaptureConsole unprompted;
  // Passing nullptr and false makes ShowHelp write the same screen without the prompt and without
  // waiting, so no answer is needed.
  ShowHelp(unprompted, nullptr, false);
  EXPECT_EQ(unprompted.text(), expected.substr(0, expected.find("Press enter")));
  EXPECT_EQ(unprompted.prompts, 0);
}

}  // namespace
}  // namespace vestral
