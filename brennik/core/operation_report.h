#pragma once
// What one operation found, beyond its log lines: the chip it worked on, the
// checksums of what was read, written or compared, and what a comparison of
// the chip with a file found. The front ends show it and write it out.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "brennik/core/checksums.h"
#include "brennik/core/mismatch_report.h"

namespace brennik {

struct ReportedChip {
  std::string code;  // the table's Code of the record used
  std::string name;
  std::uint32_t size = 0;  // bytes
};

struct OperationReport {
  std::string operation;  // "identify", "read", "erase", "write" or "verify"
  std::optional<ReportedChip> chip;
  std::optional<ImageChecksums> checksums;
  std::optional<MismatchReport> mismatches;  // only where a comparison ran
};

// What an operation read from the chip, in address order, and the file it
// compared the chip with (empty when it compared with none).
struct ChipImage {
  std::vector<std::uint8_t> chip;
  std::vector<std::uint8_t> file;
};

// "sum16 1FE0h, crc32 cbf43926, sha256 ..." for the checksums.
std::string ChecksumLine(const ImageChecksums& sums);

// The report's plain lines for a person: the checksum line, then the
// mismatch report when bytes differ. Empty when there is nothing to add.
std::vector<std::string> ReportLines(const OperationReport& report);

}  // namespace brennik
