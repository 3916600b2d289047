#pragma once
// The chip table window: every record in a searchable table view, with add,
// edit and remove. Each change is saved at once as `brennik-cli chips` saves
// (under the table's lock, on the table as it is then, the new table beside
// the old, read back, the old kept as NAME.bak); a change the table refuses
// is explained and nothing is written.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <QDialog>

#include "brennik/gui/table_change_attempts.h"
#include "brennik/platform/chip_table/chip_table_editor.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace brennik::gui {

class ChipTableModel;

// Opens the table for a change (locked, read as it is now), applies
// `change` and saves it; never waits: Busy when another program holds the
// table's lock (TableChangeAttempts tries again). Refused, with the reason,
// when the table or the change is refused (nothing written then). A change
// of the installed sample goes to the user's own table; when that is made
// now, or when the table had other names (hard links, which keep the old
// table), `note` (if given) is told so in a line for the log.
TableChangeOutcome changeChipTable(const chip_table::TableTarget& table,
                                   const std::function<void(chip_table::ChipTableEditor&)>& change,
                                   QString* note = nullptr);

class ChipTableWindow final : public QDialog {
  Q_OBJECT

 public:
  ChipTableWindow(chip_table::TableTarget table, QWidget* parent = nullptr);
  ~ChipTableWindow() override;

  // Reads the table from its file again (after a change made elsewhere).
  void reload();
  // How long a change waits for one another program is making.
  void setLockWait(std::chrono::milliseconds wait);

 signals:
  void tableSaved();
  // A line for the main window's log (the user's copy of the sample was made).
  void note(const QString& line);

 private:
  // Sizes the window so that every column shows whole.
  void fitColumns();
  void addRecord();
  void editRecord();
  void removeRecord();
  std::optional<int> selectedRow() const;
  TableChangeOutcome apply(const std::function<void(chip_table::ChipTableEditor&)>& change, const QString& done);
  void openRecordDialog(const chip_table::ChipRecord& initial,
                        std::function<void(chip_table::ChipTableEditor&, const chip_table::ChipRecord&)> change);

  chip_table::TableTarget table_;
  std::chrono::milliseconds lockWait_ = chip_table::kTableLockWait;
  std::optional<chip_table::ChipTableEditor> editor_;  // what is shown: read without the lock
  ChipTableModel* model_ = nullptr;
  QSortFilterProxyModel* filter_ = nullptr;
  QTableView* view_ = nullptr;
  QLineEdit* search_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* edit_ = nullptr;
  QPushButton* remove_ = nullptr;
  TableChangeAttempts* removing_ = nullptr;
};

}  // namespace brennik::gui
