/*
 * The window reads the table without the lock into editor_ and shows its records through a
 * case-insensitive filter proxy over model_. Add and edit open a ChipRecordDialog whose submit
 * calls apply, while remove runs apply through the TableChangeAttempts in removing_. apply calls
 * changeChipTable, which opens a locked editor with zero wait, runs the change, saves, and turns
 * errors into Refused or Busy outcomes. After a save the window rereads the table and emits note
 * and tableSaved. Edits and removals find their record again in the locked table with indexNow,
 * and a record that cannot be found throws RecordGone, which makes the window reread.
 */
#include "brennik/gui/chip_table_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include "brennik/core/chip_table.h"
#include "brennik/gui/chip_record_dialog.h"
#include "brennik/gui/chip_table_model.h"
#include "brennik/gui/window_texts.h"
#include "brennik/platform/chip_table/table_lock.h"

namespace brennik::gui {
namespace {
QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The record the user chose is gone or changed: another program changed the table meanwhile.
class RecordGone : public chip_table::ChipRecordError {
 public:
  using chip_table::ChipRecordError::ChipRecordError;
};

// The record shown at `row`, found again in the table as it is now.
std::size_t indexNow(const chip_table::ChipTableEditor& editor, std::size_t row, const chip_table::ChipRecord& shown) {
  // Fast path: the record still sits at the row where it was shown.
  if (row < editor.size() && editor.record(row) == shown) return row;
  // Another program may have inserted or removed records before it. For example, a record shown at
  // row 3 that is now at row 4 fails the check above and is found here. When several records are
  // equal, the first one is taken.
  for (std::size_t i = 0; i < editor.size(); ++i) {
    if (editor.record(i) == shown) return i;
  }
  // Thrown rather than returned, so that it passes through changeChipTable to apply, which rereads
  // the table.
  throw RecordGone(fill(localized("Запись %1 %2 изменена или удалена другой программой; таблица прочитана заново."),
                        {shown.code, shown.name}));
}
}  // namespace

TableChangeOutcome changeChipTable(const chip_table::TableTarget& table,
                                   const std::function<void(chip_table::ChipTableEditor&)>& change, QString* note) {
  using Kind = TableChangeOutcome::Kind;
  try {
    // A zero wait makes a held lock fail at once with TableBusyError, so the GUI thread never
    // blocks. Waiting is left to TableChangeAttempts, which calls again.
    chip_table::ChipTableEditor editor(table, chip_table::TableAccess::Change, std::chrono::milliseconds(0));
    change(editor);
    editor.save();
    // copiedSample is non-empty only when this save wrote the change into a new copy of the
    // installed sample rather than into the sample itself.
    if (note != nullptr && !editor.copiedSample().empty()) {
      *note = qtext(localized("Образец таблицы чипов из установки (%1) не изменяется: изменение записано в вашу "
                              "таблицу %2, сделанную его копией."))
                  .arg(fromUtf8(editor.copiedSample()), fromUtf8(editor.path()));
    }
    // Both notes can occur in one save; the second one is joined to the first with a space.
    if (note != nullptr && editor.splitLinks() != 0) {
      if (!note->isEmpty()) *note += QLatin1Char(' ');
      *note += qtext(localized("Таблица %1 записана новым файлом; другие её имена (жёсткие ссылки: %2) хранят прежнюю "
                               "таблицу."))
                   .arg(fromUtf8(editor.path()))
                   .arg(editor.splitLinks());
    }
    return {};
  } catch (const RecordGone&) {
    // Must come before the ChipRecordError handler, because RecordGone derives from it and would
    // otherwise be reported as a plain refusal without the window rereading.
    throw;  // the window reads the table again
  } catch (const chip_table::ChipRecordError& e) {
    // A record the table refuses is reported in the record dialog's own words, and nothing is
    // written.
    return {Kind::Refused, ChipRecordProblemText(e), {}};
  } catch (const chip_table::TableBusyError& e) {
    // Two texts are returned: one saying the change will be written once the other program
    // finishes, and one saying nothing was changed.
    const QString where = fromUtf8(table.readPath());
    const QString lock = fromUtf8(e.lockPath());
    return {Kind::Busy,
            qtext(localized("Таблицу %1 сейчас изменяет другая программа (она держит %2); изменение будет "
                            "записано, как только она закончит. Ждём…"))
                .arg(where, lock),
            qtext(localized("Таблицу %1 всё ещё изменяет другая программа (она держит %2); ничего не изменено: "
                            "повторите, когда она закончит."))
                .arg(where, lock)};
  } catch (const ChipTableError& e) {
    // Any other table failure is shown after the table's path.
    return {Kind::Refused, fromUtf8(table.path) + ": " + QString::fromUtf8(e.what()), {}};
  }
}

ChipTableWindow::ChipTableWindow(chip_table::TableTarget table, QWidget* parent)
    : QDialog(parent), table_(std::move(table)) {
  setObjectName("ChipTableWindow");
  setWindowTitle(qtext(localized("Таблица чипов: %1")).arg(fromUtf8(table_.path)));
  model_ = new ChipTableModel(this);
  filter_ = new QSortFilterProxyModel(this);
  filter_->setSourceModel(model_);
  filter_->setFilterCaseSensitivity(Qt::CaseInsensitive);
  // A key column of -1 matches the search text against every column, not only code and name.
  filter_->setFilterKeyColumn(-1);

  search_ = new QLineEdit(this);
  search_->setObjectName("ChipSearch");
  search_->setPlaceholderText(qtext(localized("Поиск по коду или названию")));
  search_->setClearButtonEnabled(true);
  // Fixed-string filtering treats the typed text literally, with no wildcards or patterns.
  connect(search_, &QLineEdit::textChanged, filter_, &QSortFilterProxyModel::setFilterFixedString);

  view_ = new QTableView(this);
  view_->setObjectName("ChipTableView");
  view_->setModel(filter_);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->horizontalHeader()->setStretchLastSection(true);
  connect(view_, &QTableView::doubleClicked, this, [this] { editRecord(); });

  const auto button = [this](const char* name, const char* label) {
    auto* b = new QPushButton(qtext(label), this);
    b->setObjectName(name);
    // Keeps Enter from pressing these buttons as the dialog's default.
    b->setAutoDefault(false);
    return b;
  };
  add_ = button("ChipAdd", localized("Добавить…"));
  edit_ = button("ChipEdit", localized("Изменить…"));
  remove_ = button("ChipRemove", localized("Удалить"));
  connect(add_, &QPushButton::clicked, this, &ChipTableWindow::addRecord);
  connect(edit_, &QPushButton::clicked, this, &ChipTableWindow::editRecord);
  connect(remove_, &QPushButton::clicked, this, &ChipTableWindow::removeRecord);

  status_ = new QLabel(this);
  status_->setObjectName("ChipTableStatus");
  status_->setWordWrap(true);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(add_);
  buttons->addWidget(edit_);
  buttons->addWidget(remove_);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(search_);
  layout->addWidget(view_);
  layout->addLayout(buttons);
  layout->addWidget(status_);
  // Starts with the default lock wait; setLockWait later updates both lockWait_ and this object.
  removing_ = new TableChangeAttempts(lockWait_, this);
  // While a removal waits for the lock, its waiting message replaces the status line.
  connect(removing_, &TableChangeAttempts::waitingFor, status_, &QLabel::setText);
  // Must run before fitColumns, because columns are sized to the records just read.
  reload();
  fitColumns();
}

void ChipTableWindow::fitColumns() {
  // Every column whole at the window's first size, with no sideways scrolling.
  view_->resizeColumnsToContents();
  QHeaderView* header = view_->horizontalHeader();
  int columns = 0;
  for (int i = 0; i < header->count(); ++i) columns += header->sectionSize(i);
  const QMargins margins = layout()->contentsMargins();
  const int wanted = columns + view_->verticalHeader()->width() + view_->verticalScrollBar()->sizeHint().width() +
                     2 * view_->frameWidth() + margins.left() + margins.right();
  // Example: columns 500, header 30, scrollbar 15, frame 2, margins 9+9 give 565, so the width
  // becomes max(640, 565) = 640. The height is always 480.
  resize(std::max(640, wanted), 480);
}

void ChipTableWindow::setLockWait(std::chrono::milliseconds wait) {
  lockWait_ = wait;
  removing_->setWait(wait);
}

ChipTableWindow::~ChipTableWindow() = default;

void ChipTableWindow::reload() {
  const std::string path = table_.readPath();
  try {
    // A read-only open takes no lock. It reads the path given by readPath, which may differ from
    // table_.path.
    editor_.emplace(path, chip_table::TableAccess::Read);
    model_->setRecords(editor_->records());
    status_->setText(qtext(localized("Записей: %1")).arg(editor_->size()));
  } catch (const ChipTableError& e) {
    // On a failed read nothing is shown, and the buttons below are disabled, so no change can be
    // made on top of an unreadable table.
    editor_.reset();
    model_->setRecords({});
    status_->setText(fromUtf8(path) + ": " + QString::fromUtf8(e.what()));
  }
  for (QPushButton* b : {add_, edit_, remove_}) b->setEnabled(editor_.has_value());
}

std::optional<int> ChipTableWindow::selectedRow() const {
  const QModelIndexList rows = view_->selectionModel()->selectedRows();
  if (rows.isEmpty()) return std::nullopt;
  // The view's rows are proxy rows; mapping them back gives the row in model_, which record() and
  // indexNow expect. Without this, a filtered view would pick the wrong record.
  return filter_->mapToSource(rows.first()).row();
}

TableChangeOutcome ChipTableWindow::apply(const std::function<void(chip_table::ChipTableEditor&)>& change,
                                          const QString& done) {
  using Kind = TableChangeOutcome::Kind;
  // Also reached when the table became unreadable after the dialog was opened.
  if (!editor_) return {Kind::Refused, qtext(localized("Таблица чипов не прочитана")), {}};
  // The change is made on the table as it is when the lock is held, not on
  // what is shown: a change another program made meanwhile stays.
  QString note;
  try {
    // Busy and Refused outcomes go back unchanged to the caller: the dialog or the removal
    // attempts.
    if (auto outcome = changeChipTable(table_, change, &note); outcome.kind != Kind::Saved) return outcome;
  } catch (const RecordGone& e) {
    // Rereads so the view shows the other program's change; the message goes back as a refusal.
    reload();
    return {Kind::Refused, QString::fromUtf8(e.what()), {}};
  }
  reload();
  // The backup name is the read path with .bak appended, for example chips.db becomes
  // chips.db.bak.
  status_->setText(done + qtext(localized(" Прежняя таблица сохранена в %1")).arg(fromUtf8(table_.readPath() + ".bak")));
  if (!note.isEmpty()) emit this->note(note);
  emit tableSaved();
  return {};
}

void ChipTableWindow::openRecordDialog(
    const chip_table::ChipRecord& initial,
    std::function<void(chip_table::ChipTableEditor&, const chip_table::ChipRecord&)> change) {
  auto* dialog = new ChipRecordDialog(
      initial,
      [this, change = std::move(change)](const chip_table::ChipRecord& record) {
        // The record is captured by reference here; this is fine because apply runs the change
        // before it returns.
        return apply([&](chip_table::ChipTableEditor& editor) { change(editor, record); },
                     qtext(localized("Сохранено: %1 %2.")).arg(fromUtf8(record.code), fromUtf8(record.name)));
      },
      this);
  dialog->setLockWait(lockWait_);
  // open() is window-modal and returns at once. The dialog deletes itself on close, so nothing
  // here keeps a pointer to it.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

void ChipTableWindow::addRecord() {
  openRecordDialog({}, [](chip_table::ChipTableEditor& editor, const chip_table::ChipRecord& record) {
    editor.add(record);
  });
}

void ChipTableWindow::editRecord() {
  const auto row = selectedRow();
  if (!row || !editor_) return;
  // A row of the unfiltered model, that is, the record's position when the table was last read.
  const auto index = static_cast<std::size_t>(*row);
  const chip_table::ChipRecord shown = model_->record(*row);
  openRecordDialog(shown, [index, shown](chip_table::ChipTableEditor& editor, const chip_table::ChipRecord& record) {
    editor.update(indexNow(editor, index, shown), record);
  });
}

void ChipTableWindow::removeRecord() {
  const auto row = selectedRow();
  if (!row || !editor_) return;
  const chip_table::ChipRecord gone = model_->record(*row);
  const auto index = static_cast<std::size_t>(*row);
  // A second press while an earlier removal still waits for the lock is ignored.
  if (removing_->waiting()) return;
  const QString done = qtext(localized("Удалено: %1 %2.")).arg(fromUtf8(gone.code), fromUtf8(gone.name));
  // The attempt may run again later, once the lock is free, so it captures copies of the row, the
  // record and the message.
  removing_->start(
      [this, index, gone, done] {
        return apply([index, gone](chip_table::ChipTableEditor& editor) { editor.remove(indexNow(editor, index, gone)); },
                     done);
      },
      [this](const TableChangeOutcome& outcome) {
        // A successful apply has already written the status line; only a failure's text replaces
        // it here.
        if (outcome.kind != TableChangeOutcome::Kind::Saved) status_->setText(outcome.text);
      });
}

}  // namespace brennik::gui
