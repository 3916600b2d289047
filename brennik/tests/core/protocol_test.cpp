// Command blocks as the programmer receives them, byte for byte.
#include <gtest/gtest.h>

#include "brennik/core/command_block.h"
#include "brennik/core/exit_codes.h"
#include "brennik/core/program_end.h"
#include "brennik/tests/core/session_fixture.h"

namespace brennik::test {
namespace {

// Each valid size is placed so it ends at 80000h, so the start is 80000h minus the size. For
// example, 8192 = 2000h gives 7E000h, and 524288 fills the window from 0. Zero, 4096, 12345 and
// 1048576 give nullopt.
TEST(CalcAddresTest, PlacesEachValidSizeAtTheTopOfTheWindow) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {8192, 0x7E000}, {16384, 0x7C000}, {32768, 0x78000}, {65536, 0x70000},
      {131072, 0x60000}, {262144, 0x40000}, {524288, 0x00000},
  };
  for (const auto& [size, start] : cases) EXPECT_EQ(CalcAddres(size), start) << size;
  for (std::uint32_t bad : {0U, 4096U, 12345U, 1048576U}) EXPECT_EQ(CalcAddres(bad), std::nullopt) << bad;
}

// bytes is only the expected start of the command block, compared with StartsWith, so later bytes
// of the block are not checked.
struct CommandCase {
  const char* what;
  ChipRow chip;
  bool write;  // else erase
  std::vector<int> bytes;
};

class CommandBytesTest : public SessionTest, public ::testing::WithParamInterface<CommandCase> {};

// sent[0] is the identify that every operation sends first, so sent[1] is the first block the
// write or erase itself sends.
TEST_P(CommandBytesTest, SendsTheDocumentedBytes) {
  const CommandCase& c = GetParam();
  useChip(c.chip);
  if (c.write) {
    // The image is all 0xFF and exactly as large as the model's chip, so only the command bytes
    // differ between cases.
    const std::vector<std::uint8_t> image(model.chipContents().size(), 0xFF);
    const std::string file = path("image.bin");
    std::FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
    // The queued file is what the open-file dialog answers with during write.
    ui.openFiles.push_back(file);
    ASSERT_TRUE(programmer.write(true));
  } else {
    ASSERT_TRUE(programmer.erase());
  }
  const auto sent = commands();
  ASSERT_GE(sent.size(), 2U);
  EXPECT_TRUE(StartsWith(sent[1], c.bytes)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandBytesTest, ::testing::Values(
    CommandCase{"C0 32K FD00", {0x1E, 0x64, "X", "256K", "0", "0", "64768"}, true,
                {0xC0, 0x00, 0x80, 0xC7, 0x03, 0x28, 0x32, 0x00, 0x00, 0x00}},
    CommandCase{"D0 64K tErase 133", {0x1F, 0x5D, "X", "512K", "133", "0", "64512"}, false,
                {0xD0, 0x00, 0x00, 0xBF, 0x05, 0x19, 0x02, 0x02}},
    CommandCase{"D0 64K tErase 132", {0x1F, 0x5D, "X", "512K", "132", "0", "64512"}, false,
                {0xD0, 0x00, 0x00, 0xBF, 0x04, 0x19, 0x02, 0x02}},
    CommandCase{"A0 128K tErase 4", {0x01, 0x20, "X", "1M", "4", "1", "255"}, false,
                {0xA0, 0x00, 0x00, 0x86, 0x04, 0xFA, 0x04, 0x0A}},
    CommandCase{"B0 256K tWrite 130", {0x20, 0x61, "X", "2M", "0", "130", "255"}, true,
                {0xB0, 0x00, 0x00, 0x94, 0x02}},
    CommandCase{"C0 8K FE00", {0x1E, 0x64, "X", "64K", "0", "0", "65024"}, true,
                {0xC0, 0x00, 0xE0, 0xC7, 0x04, 0x0A, 0x32, 0x00, 0x00, 0x00}},
    CommandCase{"C0 512K FC00", {0x1E, 0x64, "X", "4M", "5", "0", "64512"}, true,
                {0xC0, 0x00, 0x00, 0x90, 0x01, 0x0A, 0x32, 0x00, 0x00, 0x00}}));

TEST_F(SessionTest, BurstReadAddressesAndBlockCountFollowTheChipSize) {
  // Chip sizes are in bits, so 4M is 524288 bytes and 64K is 8192 bytes. The 128 and 2 progress
  // calls then match one call per 4096-byte block.
  for (const auto& [size, third, fourth, blocks] : {std::tuple{"4M", 0x00, 0x80, 128}, std::tuple{"64K", 0xE0, 0x87, 2}}) {
    useChip({0x20, 0x41, "X", size});
    int received = 0;
    log.onProgress = [&](std::string_view, std::uint64_t, std::uint64_t) { ++received; };
    ASSERT_TRUE(programmer.read(true));
    // The burst read is the last command sent, and its bytes 2 and 3 differ with the chip size.
    EXPECT_TRUE(StartsWith(commands().back(), {0x83, 0x00, third, fourth})) << size;
    EXPECT_EQ(received, blocks) << size;
  }
}

TEST_F(SessionTest, UnwrittenBytesCarryWhatEarlierCommandsLeft) {
  useChip({0x01, 0x20, "X", "1M", "4", "1", "255"});
  // The erase sends its own identify, the A0 block and a check read. The check read and the later
  // identify both start with bytes 4 to 7 of the erase block.
  ASSERT_TRUE(programmer.erase());
  ASSERT_TRUE(programmer.identify());
  auto sent = commands();
  ASSERT_EQ(sent.size(), 4U);  // identify, erase, check read, identify
  EXPECT_TRUE(StartsWith(sent[2], {0x83, 0x00, 0x00, 0x86, 0x04, 0xFA, 0x04, 0x0A}));
  EXPECT_TRUE(StartsWith(sent[3], {0x80, 0x00, 0x00, 0x86, 0x04, 0xFA, 0x04, 0x0A}));

  // A write that erases first sends B0 with the erase timing still in bytes 5 to 7.
  const std::string file = path("image.bin");
  std::FILE* f = std::fopen(file.c_str(), "wb");
  const std::vector<std::uint8_t> image(131072, 0x5A);
  std::fwrite(image.data(), 1, image.size(), f);
  std::fclose(f);
  ui.openFiles.push_back(file);
  // With false, write erases before writing, which accounts for the six new commands.
  ASSERT_TRUE(programmer.write(false));
  sent = commands();
  // identify; erase's identify, A0, check read; B0; verify read
  ASSERT_EQ(sent.size(), 10U);
  EXPECT_TRUE(StartsWith(sent[8], {0xB0, 0x00, 0x00, 0x86, 0x01, 0xFA, 0x04, 0x0A}));
  // The verify read after B0 has zeros in bytes 4 to 15, not B0's trailing bytes.
  EXPECT_TRUE(StartsWith(sent[9], {0x83, 0x00, 0x00, 0x86, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                   0x00, 0x00, 0x00}));
  // The model's chip holds the file's bytes, so the write went through.
  EXPECT_EQ(model.chipContents(), image);
}

// Identify accepts the 1048576-byte chip, but read passes that size to CalcAddres, which has no
// start for it. The run then ends with a Fatal ProgramEnd.
TEST_F(SessionTest, AnEightMegabitChipIsIdentifiedButEndsTheRunWhenRead) {
  useChip({0x20, 0x42, "M27C801", "8M", "0", "4", "255"});
  ASSERT_TRUE(programmer.identify());
  EXPECT_EQ(log.lines.back(), "--- Окончание определения чипа.");
  EXPECT_EQ(log.lines[log.lines.size() - 2], "  M27C801. Объем: 1048576 байт(а).");
  ui.saveFiles.push_back(path("out.bin"));
  try {
    programmer.read(false);
    FAIL() << "the read went on";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode(), exit_code::Fatal);
  }
  ASSERT_EQ(ui.fatals.size(), 1U);
  EXPECT_EQ(ui.fatals[0], "Ошибочный вызов CalcAddres! inps= 1048576\n\rПрограмма будет аварийно завершена.");
  // The output file is removed as the run ends, and busy() is cleared even though the read ended
  // by exception.
  EXPECT_FALSE(std::filesystem::exists(path("out.bin")));  // created, then removed as the run ends
  EXPECT_FALSE(programmer.busy());
}

}  // namespace
}  // namespace brennik::test
