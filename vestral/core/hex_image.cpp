#include "vestral/core/hex_image.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "common/intel_hex_record.h"

namespace vestral {
namespace {

// A line decodes to at most this many bytes: count, address (2), type, up to
// 46 data bytes, checksum.
constexpr std::size_t MaxLineBytes = 51;

constexpr std::uint8_t FlashData = 0x00;
constexpr std::uint8_t SegmentBase = 0x02;
constexpr std::uint8_t LinearBase = 0x04;
constexpr std::uint8_t EepromData = 0x20;

constexpr char CtrlZ = '\x1A';

std::string atLine(std::string_view what, std::size_t lineNumber) {
  return std::string(what) + " at line " + std::to_string(lineNumber) + ".";
}

// Why one line was refused, or nothing when it was applied.
std::optional<std::string> applyLine(std::string_view line, std::size_t lineNumber, HexImages& images) {
  // A leading line break yields an empty first line, and DOS tools end files
  // with a lone Ctrl-Z: neither holds a record.
  if (line.empty() || line == std::string_view(&CtrlZ, 1)) return std::nullopt;

  // The first character is the record mark and is not examined; a last
  // character without a partner is ignored.
  std::array<std::uint8_t, MaxLineBytes> bytes{};
  const auto decoded = chiptools::intel_hex::decode(line.substr(1), bytes);
  if (decoded.fault) {
    switch (*decoded.fault) {
      case chiptools::intel_hex::Fault::TooLong: return atLine("Record too long", lineNumber);
      case chiptools::intel_hex::Fault::BadDigit: return atLine("Invalid hex digit", lineNumber);
      case chiptools::intel_hex::Fault::TooShort: return atLine("Record too short", lineNumber);
      case chiptools::intel_hex::Fault::BadChecksum: return atLine("Invalid CRC", lineNumber);
    }
  }

  const std::size_t count = decoded.record.count;
  const std::size_t address = decoded.record.address;
  const std::uint8_t type = decoded.record.type;
  const std::uint8_t* data = decoded.record.data.data();

  auto place = [&](std::uint8_t* image, std::size_t size, std::int32_t& top,
                   std::string_view refusal) -> std::optional<std::string> {
    if (address + count > size) return atLine(refusal, lineNumber);
    for (std::size_t i = 0; i < count; ++i) image[address + i] = data[i];
    // A record of count 0 still raises the top to address - 1, as it always did.
    const auto last = static_cast<std::int32_t>(address + count) - 1;
    if (last > top) top = last;
    return std::nullopt;
  };

  switch (type) {
    case FlashData:
      return place(images.flash.data(), FlashSize, images.flashTop, "Record beyond the end of flash");
    case EepromData:
      return place(images.eeprom.data(), EepromSize, images.eepromTop, "Record beyond the end of eeprom");
    case SegmentBase:
    case LinearBase:
      // The chip has 64 KB: a non-zero base would land somewhere else. A
      // one-byte type 02h record is the boot loader's oscillator record, which
      // saved files may carry; it is no address.
      if (count == 2 && (data[0] != 0 || data[1] != 0)) {
        return atLine("Extended address not supported", lineNumber);
      }
      return std::nullopt;
    default:
      // End records do not end the loading; start addresses mean nothing here.
      return std::nullopt;
  }
}

}  // namespace

void HexImages::clear() {
  flash.fill(0xFF);
  eeprom.fill(0xFF);
}

std::optional<std::uint8_t> hexDigitValue(char c) { return chiptools::intel_hex::digitValue(c); }

std::optional<std::uint8_t> hexPairValue(char high, char low) { return chiptools::intel_hex::pairValue(high, low); }

HexLoadResult loadHexText(std::string_view text, HexImages& images) {
  HexLoadResult result;
  std::size_t pos = 0;
  std::size_t lineNumber = 0;
  auto isBreak = [](char c) { return c == '\r' || c == '\n'; };
  while (pos < text.size()) {
    const std::size_t start = pos;
    while (pos < text.size() && !isBreak(text[pos])) ++pos;
    const std::string_view line = text.substr(start, pos - start);
    // A run of CR and LF (CR LF pairs, blank lines) separates two lines.
    while (pos < text.size() && isBreak(text[pos])) ++pos;
    ++lineNumber;
    if (auto refusal = applyLine(line, lineNumber, images)) {
      result.ok = false;
      result.messages.push_back(std::move(*refusal));
    }
  }
  return result;
}

HexFileLoad loadHexFile(const std::string& fileName, HexImages& images) {
  images.clear();
  HexFileLoad load;
  std::error_code ec;
  if (fileName.empty() || !std::filesystem::exists(fileName, ec)) {
    load.status = HexFileStatus::Missing;
    load.messages.push_back("File " + fileName + " doesn't exist!");
    return load;
  }
  if (std::filesystem::is_directory(fileName, ec)) {
    throw std::runtime_error("Cannot read file " + fileName + ": it is a directory");
  }
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open file " + fileName);
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) throw std::runtime_error("Cannot read file " + fileName);
  auto text = loadHexText(content.str(), images);
  load.status = text.ok ? HexFileStatus::Loaded : HexFileStatus::Bad;
  load.messages = std::move(text.messages);
  return load;
}

}  // namespace vestral
