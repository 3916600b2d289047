#pragma once
// The chip table's records as a Qt table model: one row per record, the six
// fields as columns, in table order.
#include <vector>

#include <QAbstractTableModel>

#include "brennik/platform/chip_table/chip_record.h"

namespace brennik::gui {

class ChipTableModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;

  void setRecords(std::vector<chip_table::ChipRecord> records);
  const chip_table::ChipRecord& record(int row) const { return records_.at(static_cast<std::size_t>(row)); }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  std::vector<chip_table::ChipRecord> records_;
};

}  // namespace brennik::gui
