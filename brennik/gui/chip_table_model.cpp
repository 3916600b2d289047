/*
 * Feeds the chip table's records to Qt views, one row per record in stored order and one column
 * per field in kChipFieldNames order. setRecords swaps the whole list inside a model reset. data
 * gives text for both display and edit roles, and only the size column differs between them.
 * headerData gives the window's column titles, with the table's field names as tooltips, and
 * numbers the rows from 1.
 */
#include "brennik/gui/chip_table_model.h"

#include "brennik/gui/size_text.h"
#include "brennik/gui/window_texts.h"

namespace brennik::gui {
namespace {
// Passes the byte length explicitly, so a zero byte inside the text does not cut the string short.
QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

void ChipTableModel::setRecords(std::vector<chip_table::ChipRecord> records) {
  // The reset brackets the swap so that attached views and the filter proxy drop their old indexes
  // instead of reading rows past the new size.
  beginResetModel();
  records_ = std::move(records);
  endResetModel();
}

int ChipTableModel::rowCount(const QModelIndex& parent) const {
  // The model is flat: a valid parent would be a child level, and that has no rows.
  return parent.isValid() ? 0 : static_cast<int>(records_.size());
}

int ChipTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(chip_table::kChipFieldNames.size());
}

QVariant ChipTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  const chip_table::ChipRecord& r = record(index.row());
  switch (index.column()) {
    case 0: return fromUtf8(r.code);
    case 1: return fromUtf8(r.name);
    // Only the display role adds the byte count via sizeWithBytes; the edit role returns the size
    // text exactly as stored.
    case 2: return fromUtf8(role == Qt::DisplayRole ? sizeWithBytes(r.size) : r.size);
    case 3: return fromUtf8(r.tErase);
    case 4: return fromUtf8(r.tWrite);
    case 5: return fromUtf8(r.type);
    default: return {};
  }
}

QVariant ChipTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  // Rows are numbered from 1 (section 0 shows 1); a row has no tooltip.
  if (orientation == Qt::Vertical) return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
  if (section < 0 || section >= columnCount()) return {};
  // In the window's language; the table's own field name is the tooltip.
  static constexpr Text headers[] = {text::record::CodeHeader,   text::record::NameHeader,
                                     text::record::SizeHeader,   text::record::TEraseHeader,
                                     text::record::TWriteHeader, text::record::TypeHeader};
  // Fails the build if a field is added or removed without a matching header.
  static_assert(std::size(headers) == chip_table::kChipFieldNames.size());
  const auto index = static_cast<std::size_t>(section);
  if (role == Qt::DisplayRole) return qtext(headers[index]);
  const auto name = chip_table::kChipFieldNames[index];
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace brennik::gui
