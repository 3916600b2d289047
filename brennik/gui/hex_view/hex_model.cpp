/*
 * Holds a chip's bytes and, optionally, the file they should match. setBytes replaces both at once
 * and precomputes the ascending list of differing offsets and the address width, so the table
 * roles read straight from these. Each row has sixteen hex cells and one text cell. Stepping
 * through differences binary-searches that list, find scans the chip, and indexOf and offsetOf
 * convert between offsets and cells. ParseHexBytes and ParseAddress turn typed text into bytes and
 * addresses.
 */
#include "brennik/gui/hex_view/hex_model.h"

#include <algorithm>

#include <QBrush>
#include <QColor>
#include <QFontDatabase>
#include <QRegularExpression>

#include "brennik/gui/window_texts.h"

namespace brennik::gui {
namespace {

const QColor DifferenceColour(255, 190, 190);

QString hexByte(std::uint8_t value) { return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper(); }

// Printable ASCII, 0x20 to 0x7E, is shown as itself; every other byte is shown as '.'.
QChar shownAsText(std::uint8_t value) { return value >= 0x20 && value < 0x7F ? QChar(value) : QChar('.'); }

}  // namespace

HexModel::HexModel(QObject* parent) : QAbstractTableModel(parent) {}

void HexModel::setBytes(std::vector<std::uint8_t> chip, std::optional<std::vector<std::uint8_t>> file) {
  // A full reset is used rather than dataChanged, since the row count may change with the new
  // chip.
  beginResetModel();
  chip_ = std::move(chip);
  file_ = std::move(file);
  differences_.clear();
  if (file_) {
    // Only offsets inside the chip are compared. A shorter file marks every byte past its end as
    // differing, and a longer file's extra bytes are never read.
    for (std::size_t offset = 0; offset < chip_.size(); ++offset) {
      if (differs(offset)) differences_.push_back(offset);
    }
  }
  addressDigits_ = 5;
  // Digits grow until the last offset fits. 512 KB has top 0x7FFFF and keeps five digits. 2 MB has
  // top 0x1FFFFF, which shifted right by 20 bits is still 1, so it gets six. An empty chip keeps
  // five.
  for (std::size_t top = chip_.empty() ? 0 : chip_.size() - 1; (top >> (4 * addressDigits_)) != 0;) ++addressDigits_;
  endResetModel();
}

bool HexModel::differs(std::size_t offset) const {
  if (!file_) return false;
  return offset >= file_->size() || (*file_)[offset] != chip_[offset];
}

int HexModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // Rounds up, so 17 bytes make two rows, the second holding a single byte.
  return static_cast<int>((chip_.size() + BytesPerRow - 1) / BytesPerRow);
}

int HexModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : BytesPerRow + 1; }

std::optional<std::size_t> HexModel::offsetOf(const QModelIndex& index) const {
  // Only hex cells map to a byte here. The text column and the empty cells of a short last row
  // give nullopt.
  if (!index.isValid() || index.column() >= TextColumn) return std::nullopt;
  const auto offset = static_cast<std::size_t>(index.row()) * BytesPerRow + static_cast<std::size_t>(index.column());
  if (offset >= chip_.size()) return std::nullopt;
  return offset;
}

QVariant HexModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const auto rowStart = static_cast<std::size_t>(index.row()) * BytesPerRow;
  if (index.column() == TextColumn) {
    if (role == Qt::DisplayRole) {
      QString text;
      for (std::size_t offset = rowStart; offset < std::min(rowStart + BytesPerRow, chip_.size()); ++offset) {
        text += shownAsText(chip_[offset]);
      }
      return text;
    }
    if (role == Qt::FontRole) return QFontDatabase::systemFont(QFontDatabase::FixedFont);
    return {};
  }
  const auto offset = offsetOf(index);
  if (!offset) return {};
  switch (role) {
    case Qt::DisplayRole: return hexByte(chip_[*offset]);
    case Qt::FontRole: return QFontDatabase::systemFont(QFontDatabase::FixedFont);
    case Qt::TextAlignmentRole: return int(Qt::AlignCenter);
    case Qt::BackgroundRole:
      if (differs(*offset)) return QBrush(DifferenceColour);
      return {};
    case Qt::ToolTipRole: {
      QString tip = QStringLiteral("%1: %2").arg(addressText(*offset), hexByte(chip_[*offset]));
      if (differs(*offset)) {
        // Appends the file's byte, or says the file has none when the offset lies past the file's
        // end.
        tip += file_ && *offset < file_->size() ? qtext(localized(", в файле %1")).arg(hexByte((*file_)[*offset]))
                                                : qtext(localized(", в файле нет"));
      }
      return tip;
    }
    default: return {};
  }
}

QVariant HexModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role == Qt::FontRole) return QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return addressText(static_cast<std::size_t>(section) * BytesPerRow);
  if (section == TextColumn) return qtext(localized("Текст"));
  return QStringLiteral("%1").arg(section, 0, 16).toUpper();
}

QString HexModel::addressText(std::size_t offset) const {
  return QStringLiteral("%1").arg(static_cast<qulonglong>(offset), addressDigits_, 16, QLatin1Char('0')).toUpper();
}

std::optional<std::size_t> HexModel::nextDifference(std::size_t after) const {
  // upper_bound finds the first difference strictly after `after`, so stepping from a marked byte
  // moves on instead of staying put.
  const auto next = std::upper_bound(differences_.begin(), differences_.end(), after);
  if (next == differences_.end()) return std::nullopt;
  return *next;
}

std::optional<std::size_t> HexModel::previousDifference(std::size_t before) const {
  // lower_bound followed by one step back finds the last difference strictly before `before`.
  const auto next = std::lower_bound(differences_.begin(), differences_.end(), before);
  if (next == differences_.begin()) return std::nullopt;
  return *std::prev(next);
}

std::optional<std::size_t> HexModel::find(std::span<const std::uint8_t> needle, std::size_t from) const {
  if (needle.empty() || needle.size() > chip_.size()) return std::nullopt;
  from = std::min(from, chip_.size());
  const auto search = [&](std::size_t begin, std::size_t end) -> std::optional<std::size_t> {
    const auto first = chip_.begin() + static_cast<std::ptrdiff_t>(begin);
    const auto last = chip_.begin() + static_cast<std::ptrdiff_t>(std::min(end, chip_.size()));
    const auto found = std::search(first, last, needle.begin(), needle.end());
    if (found == last) return std::nullopt;
    return static_cast<std::size_t>(found - chip_.begin());
  };
  if (auto found = search(from, chip_.size())) return found;
  // Wrapped: a match may start before `from` and run past it.
  return search(0, std::min(chip_.size(), from + needle.size() - 1));
}

QModelIndex HexModel::indexOf(std::size_t offset) const {
  if (offset >= chip_.size()) return {};
  return index(static_cast<int>(offset / BytesPerRow), static_cast<int>(offset % BytesPerRow));
}

std::optional<std::vector<std::uint8_t>> ParseHexBytes(const QString& text) {
  QString digits;
  for (const QString& word : text.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts)) {
    QString part = word;
    // Each word may carry its own 0x prefix. The words are joined before pairing, so "DE AD" and
    // "DEAD" give the same two bytes.
    if (part.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) part = part.mid(2);
    digits += part;
  }
  static const QRegularExpression hexDigits(QStringLiteral("^[0-9A-Fa-f]+$"));
  // An odd digit count, or no digits at all as with blank text, gives nullopt.
  if (digits.size() % 2 != 0 || !hexDigits.match(digits).hasMatch()) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (qsizetype i = 0; i < digits.size(); i += 2) {
    bool ok = false;
    const auto value = digits.mid(i, 2).toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(value));
  }
  return bytes;
}

std::optional<std::size_t> ParseAddress(const QString& text) {
  QString digits = text.trimmed();
  if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) digits = digits.mid(2);
  else if (digits.startsWith(QLatin1Char('$'))) digits = digits.mid(1);
  // At most eight digits are allowed, so the largest address accepted is 0xFFFFFFFF.
  static const QRegularExpression hexDigits(QStringLiteral("^[0-9A-Fa-f]{1,8}$"));
  if (!hexDigits.match(digits).hasMatch()) return std::nullopt;
  bool ok = false;
  const auto value = digits.toULongLong(&ok, 16);
  if (!ok) return std::nullopt;
  return static_cast<std::size_t>(value);
}

}  // namespace brennik::gui
