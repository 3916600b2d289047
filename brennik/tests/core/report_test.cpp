// The report's pieces: checksums against published vectors, the mismatch
// report's counting, and the JSON a run writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brennik/core/checksums.h"
#include "brennik/core/mismatch_report.h"
#include "brennik/core/report_json.h"

namespace brennik {
namespace {

// Views the string's characters as bytes without copying, so the span is valid only while `text`
// lives; every call below uses it within one full expression, including the temporaries from
// substr and from a string literal.
std::span<const std::uint8_t> bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(ChecksumsTest, KnownVectors) {
  struct Case {
    std::string input;
    std::uint32_t crc;
    const char* sha;
  };
  // The empty input checks the state before any update (CRC 0), and the million-byte input runs
  // through many 64-byte blocks.
  const Case cases[] = {
      {"", 0x00000000, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"123456789", 0xCBF43926, "15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225"},
      {"abc", 0x352441C2, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 0x171A3F5F,
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), 0xDC25BFBC, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    // Only the first 20 characters are traced, so the million-byte case does not flood the failure
    // output.
    SCOPED_TRACE(c.input.substr(0, 20));
    ImageChecksums whole;
    whole.update(bytes(c.input));
    EXPECT_EQ(whole.crc32(), c.crc);
    EXPECT_EQ(LowerHex(whole.sha256()), c.sha);
    // Fed in uneven pieces, as blocks arrive: the same results.
    ImageChecksums pieces;
    // Piece sizes run 1, 4, 13, 40, 24, 73, 26, 79, ... (step × 3 mod 97, plus 1), always between
    // 1 and 97, so pieces straddle block boundaries; substr clips the last piece, and the empty
    // input gets no update at all.
    for (std::size_t at = 0, step = 1; at < c.input.size(); at += step, step = step * 3 % 97 + 1) {
      pieces.update(bytes(c.input.substr(at, step)));
    }
    EXPECT_EQ(pieces.crc32(), c.crc);
    EXPECT_EQ(pieces.sha256(), whole.sha256());
  }
  ImageChecksums sum;
  sum.update(std::vector<std::uint8_t>(0x101, 0xFF));
  // 257 bytes of FFh sum to 257 × 255 = 65535, exactly FFFFh, the largest value a 16-bit sum can
  // hold.
  EXPECT_EQ(sum.sum16(), static_cast<std::uint16_t>(0x101 * 0xFF));
}

// Both ways of hashing blocks give the digests above; the accelerated one
// only where this processor has the instructions.
TEST(ChecksumsTest, BothShaBlockFunctionsAgree) {
  std::vector<std::uint8_t> data(64 * 37);
  // The pattern also shifts every 128 bytes; starting from an arbitrary state, the two block
  // functions are compared on state alone, with no padding or finishing.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 131 + (i >> 7));
  Sha256State portable{1, 2, 3, 4, 5, 6, 7, 8};
  Sha256State accelerated = portable;
  Sha256BlocksPortable(portable, data.data(), 37);
  // Sha256BlocksAccelerated returns false where the instructions are missing and the test skips,
  // so the ASSERT below runs only where it has already succeeded once.
  if (!Sha256BlocksAccelerated(accelerated, data.data(), 37)) GTEST_SKIP() << "no SHA instructions here";
  EXPECT_EQ(accelerated, portable);
  // One block, from the standard's initial state: "abc" padded.
  std::array<std::uint8_t, 64> abc{'a', 'b', 'c', 0x80};
  // Standard padding: 80h after the three bytes, then zeros, then the length in bits (3 × 8 = 24)
  // in the last byte of the big-endian length field.
  abc[63] = 24;
  const Sha256State initial{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  Sha256State a = initial;
  Sha256State b = initial;
  Sha256BlocksPortable(a, abc.data(), 1);
  ASSERT_TRUE(Sha256BlocksAccelerated(b, abc.data(), 1));
  // The first state word after this one block equals the first word of the "abc" digest in
  // KnownVectors.
  EXPECT_EQ(a[0], 0xba7816bfU);
  EXPECT_EQ(b, a);
}

TEST(MismatchReportTest, CountsAcrossBlocksKeepsTheFirstAndTellsDirections) {
  MismatchReport report;
  const std::vector<std::uint8_t> wrote{0x00, 0xFF, 0x55, 0x0F};
  const std::vector<std::uint8_t> read{0x01, 0xFE, 0x55, 0xF0};
  report.compare(0x100, wrote, read);
  report.compare(0x200, wrote, wrote);
  // Three bytes differ (00/01, FF/FE, 0F/F0), and the equal second call adds nothing, so last
  // stays 0x103; 00→01 and the low half of 0F→F0 give 1 + 4 bits read as 1 where 0 was written,
  // FF→FE and the high half give 1 + 4 the other way.
  EXPECT_EQ(report.count(), 3U);
  EXPECT_EQ(report.first(), 0x100U);
  EXPECT_EQ(report.last(), 0x103U);
  EXPECT_EQ(report.notProgrammedBits(), 1U + 4U);
  EXPECT_EQ(report.notErasedBits(), 1U + 4U);
  // The texts as written (no catalogue here): brennik-cli shows them in the log's language.
  EXPECT_EQ(report.lines(), (std::vector<std::string>{
                                "различающихся байт: 3, первый по адресу 00100, последний по адресу 00103",
                                "  00100: записано 00, считано 01", "  00101: записано FF, считано FE",
                                "  00103: записано 0F, считано F0",
                                "не запрограммировано: бит, прочитанных как 1 там, где записан 0: 5",
                                "не стёрто: бит, прочитанных как 0 там, где записана 1: 5 (чип нужно стереть)"}));
  // One byte, one bit, and nothing left unerased.
  MismatchReport one;
  const std::vector<std::uint8_t> zero{0x00};
  const std::vector<std::uint8_t> bit{0x01};
  one.compare(0x10, zero, bit);
  // One byte and one bit switch those lines to singular wording; the zero not-erased count is
  // still printed, without the erase hint.
  EXPECT_EQ(one.lines(), (std::vector<std::string>{
                             "различается 1 байт, первый по адресу 00010, последний по адресу 00010",
                             "  00010: записано 00, считано 01",
                             "не запрограммировано: 1 бит прочитан как 1 там, где записан 0",
                             "не стёрто: бит, прочитанных как 0 там, где записана 1: 0"}));
  EXPECT_TRUE(MismatchReport{}.lines().empty());
}

TEST(ReportJsonTest, OkAndFailedRuns) {
  OperationReport read{"read", ReportedChip{"0120", "Am29F010", 131072}, ImageChecksums{}, std::nullopt};
  read.checksums->update(bytes("123456789"));
  // checksum16 "01dd" is the byte sum of "123456789": 49 + ... + 57 = 477 = 1DDh; seconds print
  // with three decimals.
  EXPECT_EQ(ReportJson(read, {RunResult::Ok, 0, 1.5}),
            "{\"operation\": \"read\", \"chip\": {\"code\": \"0120\", \"name\": \"Am29F010\", \"size\": 131072}, "
            "\"result\": \"ok\", \"exit_code\": 0, \"seconds\": 1.500, \"checksum16\": \"01dd\", \"crc32\": "
            "\"cbf43926\", \"sha256\": \"15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225\"}\n");

  OperationReport verify{"verify", ReportedChip{"1F5D", "Name \"quoted\"", 8192}, std::nullopt, MismatchReport{}};
  verify.mismatches->compare(0x1F00, std::vector<std::uint8_t>{0xAB}, std::vector<std::uint8_t>{0x2B});
  // Absent checksums give three null keys; AB written and 2B read differ in bit 7 only, one
  // not-erased bit; addresses and bytes are lowercase here, unlike lines().
  EXPECT_EQ(ReportJson(verify, {RunResult::Failed, 5, 0}),
            "{\"operation\": \"verify\", \"chip\": {\"code\": \"1F5D\", \"name\": \"Name \\\"quoted\\\"\", \"size\": "
            "8192}, \"result\": \"failed\", \"exit_code\": 5, \"seconds\": 0.000, \"checksum16\": null, \"crc32\": "
            "null, \"sha256\": null, \"mismatches\": {\"count\": 1, \"first\": \"01f00\", \"last\": \"01f00\", "
            "\"not_programmed_bits\": 0, \"not_erased_bits\": 1, \"list\": [{\"address\": \"01f00\", \"wrote\": "
            "\"ab\", \"read\": \"2b\"}]}}\n");

  const OperationReport ended{"identify", std::nullopt, std::nullopt, std::nullopt};
  // With no mismatch report the "mismatches" key is left out entirely, while the checksum keys
  // stay as null; each document ends with a newline.
  EXPECT_EQ(ReportJson(ended, {RunResult::Ended, 1, 0.25}),
            "{\"operation\": \"identify\", \"chip\": null, \"result\": \"ended\", \"exit_code\": 1, \"seconds\": "
            "0.250, \"checksum16\": null, \"crc32\": null, \"sha256\": null}\n");
}

}  // namespace
}  // namespace brennik
