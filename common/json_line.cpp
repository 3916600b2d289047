/*
 * Writes and reads the flat one-line JSON objects. Quote escapes text into a string literal, Hex
 * and Unhex turn bytes into two digits each and back, and Number reads a whole number.
 * ParseFlatObject reads an object into a map from field name to value text. The parser is a cursor
 * over the line with small lambdas for blanks, single characters and string literals. It accepts
 * only string values and runs of digits; on any refusal it stores a reason in error and returns
 * nullopt.
 */
#include "common/json_line.h"

#include <charconv>

#include "common/utf8.h"
#include "common/whole_number.h"

namespace chiptools::json {
namespace {

constexpr char HexDigits[] = "0123456789abcdef";


}  // namespace

std::string Quote(std::string_view text) {
  std::string quoted = "\"";
  while (!text.empty()) {
    const char c = text.front();
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      // JSON texts are UTF-8: a byte that is not (a file name's, say) becomes U+FFFD.
      const std::size_t length = chiptools::Utf8SequenceLength(text);
      // A length of 0 means no well-formed sequence starts here. One replacement is written and
      // only one byte dropped, so each bad byte of a run gets its own U+FFFD.
      quoted += length == 0 ? std::string_view("\xEF\xBF\xBD") : text.substr(0, length);
      text.remove_prefix(length == 0 ? 1 : length);
      continue;
    }
    text.remove_prefix(1);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20) {
      quoted += "\\u00";
      quoted += HexDigits[byte >> 4];
      quoted += HexDigits[byte & 0x0F];
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string Hex(const std::uint8_t* bytes, std::size_t size) {
  std::string text;
  text.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    text += HexDigits[bytes[i] >> 4];
    text += HexDigits[bytes[i] & 0x0F];
  }
  return text;
}

std::optional<std::vector<std::uint8_t>> Unhex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes(text.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned value = 0;
    // from_chars takes upper or lower case. The end check refuses a pair like "0x", where only the
    // first digit parses.
    const auto [end, ec] = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, value, 16);
    if (ec != std::errc{} || end != text.data() + 2 * i + 2) return std::nullopt;
    bytes[i] = static_cast<std::uint8_t>(value);
  }
  return bytes;
}

std::optional<std::uint64_t> Number(std::string_view text) { return wholeNumber<std::uint64_t>(text); }

std::optional<FlatObject> ParseFlatObject(std::string_view line, std::string& error) {
  FlatObject fields;
  std::size_t at = 0;
  const auto skipBlanks = [&] {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
  };
  const auto expect = [&](char c) {
    skipBlanks();
    if (at >= line.size() || line[at] != c) return false;
    ++at;
    return true;
  };
  const auto string = [&]() -> std::optional<std::string> {
    if (!expect('"')) return std::nullopt;
    std::string text;
    while (at < line.size() && line[at] != '"') {
      if (line[at] != '\\') {
        text += line[at++];
        continue;
      }
      // A backslash at the end of the line leaves the literal unfinished.
      if (++at >= line.size()) return std::nullopt;
      const char escaped = line[at++];
      if (escaped == '"' || escaped == '\\' || escaped == '/') {
        text += escaped;
      } else if (escaped == 'n') {
        text += '\n';
      } else if (escaped == 't') {
        text += '\t';
      } else if (escaped == 'r') {
        text += '\r';
      } else if (escaped == 'u' && at + 4 <= line.size()) {
        unsigned code = 0;
        const auto [end, ec] = std::from_chars(line.data() + at, line.data() + at + 4, code, 16);
        if (ec != std::errc{} || end != line.data() + at + 4 || code > 0x7F) return std::nullopt;
        text += static_cast<char>(code);
        at += 4;
      } else {
        return std::nullopt;
      }
    }
    // Running off the line without a closing quote refuses the literal.
    if (at >= line.size()) return std::nullopt;
    ++at;
    return text;
  };
  // The comma operator sets error and then yields nullopt as the return value.
  if (!expect('{')) return error = "not a JSON object", std::nullopt;
  skipBlanks();
  if (at < line.size() && line[at] == '}') {
    ++at;
  } else {
    for (;;) {
      const auto key = string();
      if (!key || !expect(':')) return error = "a field is not \"name\": value", std::nullopt;
      skipBlanks();
      if (at < line.size() && line[at] == '"') {
        const auto value = string();
        if (!value) return error = "bad text of " + *key, std::nullopt;
        // A repeated name keeps its last value.
        fields[*key] = *value;
      } else {
        const auto begin = at;
        while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
        if (at == begin) return error = "bad value of " + *key, std::nullopt;
        fields[*key] = std::string(line.substr(begin, at - begin));
      }
      if (expect(',')) continue;
      if (expect('}')) break;
      return error = "fields not separated by commas", std::nullopt;
    }
  }
  skipBlanks();
  // Blanks after the closing brace are allowed; anything else is refused.
  if (at != line.size()) return error = "text after the object", std::nullopt;
  return fields;
}

}  // namespace chiptools::json
