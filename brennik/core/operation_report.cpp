#include "brennik/core/operation_report.h"

#include <cstdio>

namespace brennik {

std::string ChecksumLine(const ImageChecksums& sums) {
  char sum16[8];
  std::snprintf(sum16, sizeof sum16, "%04X", static_cast<unsigned>(sums.sum16()));
  // CRC-32 and SHA-256 in lower case, as crc32 and sha256sum print them.
  return std::string("sum16 ") + sum16 + "h, crc32 " + LowerHex(sums.crc32(), 8) + ", sha256 " +
         LowerHex(sums.sha256());
}

std::vector<std::string> ReportLines(const OperationReport& report) {
  std::vector<std::string> lines;
  if (report.checksums) lines.push_back(ChecksumLine(*report.checksums));
  if (report.mismatches) {
    for (auto& line : report.mismatches->lines()) lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace brennik
