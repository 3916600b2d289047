#pragma once
// The chip table window: every record in a searchable table view, with add,
// edit and remove. Each change is saved at once as `brennik-cli chips` saves
// (the new table beside the old, read back, the old kept as NAME.bak); a
// change the table refuses is explained and nothing is written.
#include <functional>
#include <optional>
#include <string>

#include <QDialog>

#include "brennik/platform/chip_table/chip_table_editor.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace brennik::gui {

class ChipTableModel;

// Opens the table, applies `change` and saves it. Returns the reason when
// the table or the change is refused (nothing written then).
std::optional<QString> changeChipTable(const std::string& path,
                                       const std::function<void(chip_table::ChipTableEditor&)>& change);

class ChipTableWindow final : public QDialog {
  Q_OBJECT

 public:
  ChipTableWindow(std::string path, QWidget* parent = nullptr);
  ~ChipTableWindow() override;

  // Reads the table from its file again (after a change made elsewhere).
  void reload();

 signals:
  void tableSaved();

 private:
  void addRecord();
  void editRecord();
  void removeRecord();
  std::optional<int> selectedRow() const;
  std::optional<QString> apply(const std::function<void(chip_table::ChipTableEditor&)>& change, const QString& done);
  void openRecordDialog(const chip_table::ChipRecord& initial,
                        std::function<void(chip_table::ChipTableEditor&, const chip_table::ChipRecord&)> change);

  std::string path_;
  std::optional<chip_table::ChipTableEditor> editor_;
  ChipTableModel* model_ = nullptr;
  QSortFilterProxyModel* filter_ = nullptr;
  QTableView* view_ = nullptr;
  QLineEdit* search_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* edit_ = nullptr;
  QPushButton* remove_ = nullptr;
};

}  // namespace brennik::gui
