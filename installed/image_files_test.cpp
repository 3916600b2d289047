// The installed brennik-cli with image files in each format, on the
// programmer emulator: a chip read to a file, that file written to an erased
// chip and verified against the first, and the file compared with the one
// srec_cat makes from the same bytes; a HEX file with gaps, and damaged
// files refused before the chip is touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "installed/program_set.h"
#include "reliability/child_process.h"

namespace installed {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t ChipSize = 131072;  // the emulator's chip, Am29F010 (0120)

// Reads the file's bytes whole. A missing file yields an empty string, because the stream fails
// and its iterator starts at end.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// std::string insertion writes size() bytes, so embedded '\0' and '\xFF' bytes reach the file.
void put(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class InstalledImageFiles : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    programs_ = ProgramSet::Staged(why);
    if (!programs_) GTEST_SKIP() << why;
    // command -v runs in a shell; its first output line is srec_cat's path. A missing srec_cat
    // fails the test rather than skipping it.
    const auto found = reliability::Run(command({"/bin/sh", "-c", "command -v srec_cat"}));
    ASSERT_EQ(found.exitCode, 0) << "srec_cat is missing: scripts/install-deps installs it (Debian's srecord)";
    srecCatPath_ = found.out.substr(0, found.out.find('\n'));
  }

  // Every run uses the temporary folder as its working folder, HOME and data folder, with a
  // 60-second bound.
  reliability::RunSpec command(std::vector<std::string> argv) const {
    reliability::RunSpec spec;
    spec.argv = std::move(argv);
    spec.workDir = work_.path();
    spec.extraEnvironment = {"HOME=" + work_.path().string(), "XDG_DATA_HOME=" + (work_ / ".data").string()};
    spec.bound = 60s;
    return spec;
  }
  // Each run has the emulated programmer with instant timing; args follow those options.
  reliability::RunResult cli(std::vector<std::string> args) const {
    std::vector<std::string> argv = {programs_->program("brennik-cli").string(), "--emulate", "--emulate-instant"};
    argv.insert(argv.end(), args.begin(), args.end());
    return reliability::Run(command(argv));
  }
  reliability::RunResult srecCat(std::vector<std::string> args) const {
    args.insert(args.begin(), srecCatPath_);
    return reliability::Run(command(args));
  }

  std::optional<ProgramSet> programs_;
  testsupport::TempDir work_;
  std::string srecCatPath_;
};

TEST_F(InstalledImageFiles, EachFormatGoesFromChipToFileToChipAsSrecCatWritesIt) {
  std::string image(ChipSize, '\0');
  // A fixed seed makes the chip contents, and so the files compared, the same on every run.
  std::mt19937 random(27);
  for (char& byte : image) byte = static_cast<char>(random());
  image.replace(0x4000, 0x1000, 0x1000, '\xFF');  // an erased stretch is written out too
  put(work_ / "chip.bin", image);
  struct Case {
    std::vector<std::string> options;  // brennik-cli's
    const char* file;
    std::vector<std::string> srecCat;  // srec_cat's output options for the same file
  };
  const std::vector<std::string> motorola = {"-motorola", "-address-length=3", "-header=HDR",
                                             "-execution-start-address=0"};
  const auto with = [](std::vector<std::string> base, std::string more) {
    base.push_back(std::move(more));
    return base;
  };
  // Where no --format is given, the format follows the file's extension (.hex, .s28). --format
  // overrides the extension, as for named.dat and raw.hex. --record-bytes matches srec_cat's
  // -output_block_size.
  const Case cases[] = {
      {{}, "by-extension.hex", {"-intel", "-output_block_size=16"}},
      {{"--record-bytes", "32"}, "thirty-two.ihx", {"-intel", "-output_block_size=32"}},
      {{"--format", "ihex"}, "named.dat", {"-intel", "-output_block_size=16"}},
      {{}, "by-extension.s28", with(motorola, "-output_block_size=16")},
      {{"--format=srec", "--record-bytes=32"}, "named.img", with(motorola, "-output_block_size=32")},
      {{"--format", "bin"}, "raw.hex", {"-binary"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Reads the emulated chip holding chip.bin's bytes into c.file.
    std::vector<std::string> read = {"--emulate-image", "chip.bin"};
    read.insert(read.end(), c.options.begin(), c.options.end());
    read.insert(read.end(), {"read", c.file});
    const auto r = cli(read);
    ASSERT_EQ(r.exitCode, 0) << r.describe();

    // srec_cat converts the same chip.bin to "srec-cat-" plus the file name, and the two files
    // must match byte for byte.
    std::vector<std::string> make = {"chip.bin", "-binary", "-o", std::string("srec-cat-") + c.file};
    make.insert(make.end(), c.srecCat.begin(), c.srecCat.end());
    const auto made = srecCat(make);
    ASSERT_EQ(made.exitCode, 0) << made.describe();
    EXPECT_EQ(contents(work_ / c.file), contents(work_ / (std::string("srec-cat-") + c.file)))
        << "the file differs from srec_cat's";

    // Written to an erased chip (the write verifies it), then compared with
    // the chip it was read from; the format chosen as for the read.
    std::vector<std::string> taken;
    // Only the format option is carried to write and verify, since record length matters only when
    // writing a file out. {"--format", "ihex"} keeps two words. {"--format=srec",
    // "--record-bytes=32"} keeps one. {"--record-bytes", "32"} keeps none.
    if (!c.options.empty() && c.options.front().starts_with("--format")) {
      taken.assign(c.options.begin(), c.options.begin() + (c.options.front() == "--format" ? 2 : 1));
    }
    std::vector<std::string> write = taken;
    write.insert(write.end(), {"write", c.file});
    const auto w = cli(write);
    ASSERT_EQ(w.exitCode, 0) << w.describe();
    EXPECT_NE(w.out.find("  Чип записан без ошибок.\n"), std::string::npos) << w.out;
    // The verify runs on a chip loaded from chip.bin, so a file that read or wrote wrongly would
    // fail here.
    std::vector<std::string> verify = {"--emulate-image", "chip.bin"};
    verify.insert(verify.end(), taken.begin(), taken.end());
    verify.insert(verify.end(), {"verify", c.file});
    const auto v = cli(verify);
    EXPECT_EQ(v.exitCode, 0) << v.describe();
    EXPECT_NE(v.out.find("  Чип совпадает с файлом.\n"), std::string::npos) << v.out;
  }
}

TEST_F(InstalledImageFiles, GapsAreErasedAndDamagedFilesAreRefusedBeforeTheChipIsTouched) {
  std::string data(64, '\0');
  // Byte i is i*7+1 taken mod 256, so no two neighbouring bytes are equal.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + 1);
  put(work_ / "piece.bin", data);
  // The 64 bytes land at 10100h, and the rest of the chip is a gap in the file.
  ASSERT_EQ(srecCat({"piece.bin", "-binary", "-offset", "0x10100", "-o", "gaps.hex", "-intel"}).exitCode, 0);
  // 64 bytes from 1FFF0h run to 2002Fh, past the chip's end at 20000h (131072 bytes).
  ASSERT_EQ(srecCat({"piece.bin", "-binary", "-offset", "0x1FFF0", "-o", "beyond.s19", "-motorola"}).exitCode, 0);
  std::string expected(ChipSize, '\xFF');
  expected.replace(0x10100, data.size(), data);
  put(work_ / "expected.bin", expected);

  // Without --emulate-image the chip is the emulator's own; the gaps are written as FFh.
  const auto written = cli({"write", "gaps.hex"});
  ASSERT_EQ(written.exitCode, 0) << written.describe();
  EXPECT_NE(written.out.find("  Файл: 64 байт данных, пропуски заполнены FFh.\n"), std::string::npos) << written.out;
  const auto verified = cli({"--emulate-image", "expected.bin", "verify", "gaps.hex"});
  EXPECT_EQ(verified.exitCode, 0) << verified.describe();
  // A chip that differs only in a gap differs from the file.
  std::string other = expected;
  // Address 5 lies in a gap of gaps.hex, so only the FFh fill makes this chip differ; verify must
  // exit 5.
  other[5] = '\0';
  put(work_ / "other.bin", other);
  EXPECT_EQ(cli({"--emulate-image", "other.bin", "verify", "gaps.hex"}).exitCode, 5);

  // Line 3 of gaps.hex (a data record) with its checksum broken.
  std::string damaged = contents(work_ / "gaps.hex");
  std::size_t third = 0;
  // After two passes, third is the offset just past the second '\n', the start of the third line.
  for (int line = 0; line < 2; ++line) third = damaged.find('\n', third) + 1;
  const std::size_t end = damaged.find('\n', third);
  // end-1 is the record's last checksum digit: '0' becomes '1' and any other digit becomes '0', so
  // the checksum always stops matching.
  damaged[end - 1] = damaged[end - 1] == '0' ? '1' : '0';
  put(work_ / "damaged.hex", damaged);
  // Keeping only the first two lines drops the end-of-file record.
  put(work_ / "cut.hex", contents(work_ / "gaps.hex").substr(0, third));

  struct Refusal {
    const char* file;
    std::string line;
  };
  const Refusal refusals[] = {
      {"damaged.hex", "  Образ не принят: файл \"damaged.hex\", строка 3: неверная контрольная сумма записи\n"},
      {"beyond.s19",
       "  Образ не принят: файл \"beyond.s19\", строка 2: данные по адресу 020000h за пределами чипа (131072 байт)\n"},
      {"cut.hex",
       "  Образ не принят: файл \"cut.hex\" кончается без записи конца файла: вероятно, он обрезан\n"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.file);
    // Each damaged file must be refused by both write and verify alike, with exit 5. Nothing may
    // be written or erased on either path.
    for (const char* operation : {"write", "verify"}) {
      const auto r = cli({"--emulate-image", "expected.bin", operation, refusal.file});
      EXPECT_EQ(r.exitCode, 5) << r.describe();
      EXPECT_NE(r.out.find(refusal.line), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("Чип записывается"), std::string::npos) << "nothing is written";
      EXPECT_EQ(r.out.find("стира"), std::string::npos) << "nothing is erased";
      EXPECT_NE(r.err.find("файл образа не принят (где и почему — сказано в журнале); чип не тронут"),
                std::string::npos)
          << r.err;
    }
  }
}

}  // namespace
}  // namespace installed
