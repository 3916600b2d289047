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
// what() says it in English for the command line; the window words it from
// the reason and the field and value concerned.
class ChipRecordError : public std::runtime_error {
 public:
  enum class Reason {
    Other,
    CodeNotHex,        // value: the code given
    NameEmpty,
    SizeUnknown,       // value: the size text given
    NumberOutOfRange,  // field tErase, tWrite or Type; value: the text given
    CodeTaken,         // value: the code; detail: the name of the record holding it
    CodeTwice,         // value: the code
    TooLong,           // field; value: the text; detail: the field's length
    Unstorable,        // field; value: the text (a character the table's code page lacks)
    ControlCharacter,  // field; value: the text made visible; detail: the character's code (0x0A)
  };
  using std::runtime_error::runtime_error;
  ChipRecordError(const std::string& what, Reason reason, std::string field, std::string value,
                  std::string detail = {})
      : std::runtime_error(what),
        reason_(reason),
        field_(std::move(field)),
        value_(std::move(value)),
        detail_(std::move(detail)) {}

  Reason reason() const { return reason_; }
  const std::string& field() const { return field_; }
  const std::string& value() const { return value_; }
  const std::string& detail() const { return detail_; }

 private:
  Reason reason_ = Reason::Other;
  std::string field_;
  std::string value_;
  std::string detail_;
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
