#pragma once
// One chip as the table's users edit it: the six fields in their text forms,
// and the checks that keep a record usable by every operation.
#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brennik::chip_table {

// A value the table cannot take (a user's input, refused with a reason).
class ChipRecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ChipRecord {
  std::string code;  // four upper-case hex digits: first ID byte, second ID byte
  std::string name;
  std::string size;  // one of chipSizeTexts()
  std::string tErase;
  std::string tWrite;
  std::string type;

  bool operator==(const ChipRecord&) const = default;
};

// The fields a chip table holds, in the order records list them.
inline constexpr std::array<std::string_view, 6> kChipFieldNames = {"Code", "Name", "Size", "tErase", "tWrite", "Type"};

// The size texts the operations accept, smallest first.
const std::array<std::string_view, 8>& chipSizeTexts();

// A number as the table's readers take it: decimal, $hex or 0xhex.
std::optional<long> parseChipNumber(std::string_view text);

// Checks a record as `chips add` does and returns it normalised: the code in
// upper case, the numbers in decimal. A name holding a control character
// (a line break, a tab, NUL…) is refused. Whether the name fits is the table's
// to say (its Name field has a length of its own). Throws ChipRecordError.
ChipRecord checkedChipRecord(const ChipRecord& record);

}  // namespace brennik::chip_table
