#pragma once
// The one-line JSON objects of transcripts and reports: flat objects whose
// values are texts or whole numbers. Enough to write them and read back what
// we wrote; anything else is refused with a reason.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chiptools::json {

// A JSON string literal, quotes included. Always valid UTF-8: a byte that
// is not part of a well-formed sequence is given as U+FFFD.
std::string Quote(std::string_view text);
// Lower-case hex digits, two per byte.
std::string Hex(const std::uint8_t* bytes, std::size_t size);
inline std::string Hex(const std::vector<std::uint8_t>& bytes) { return Hex(bytes.data(), bytes.size()); }
std::optional<std::vector<std::uint8_t>> Unhex(std::string_view text);

// Field name to value: texts unescaped, numbers as their digits.
using FlatObject = std::map<std::string, std::string, std::less<>>;
std::optional<FlatObject> ParseFlatObject(std::string_view line, std::string& error);
std::optional<std::uint64_t> Number(std::string_view text);

}  // namespace chiptools::json
