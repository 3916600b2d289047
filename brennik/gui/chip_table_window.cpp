#include "brennik/gui/chip_table_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include "brennik/core/chip_table.h"
#include "brennik/gui/chip_record_dialog.h"
#include "brennik/gui/chip_table_model.h"

namespace brennik::gui {
namespace {
QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

std::optional<QString> changeChipTable(const std::string& path,
                                       const std::function<void(chip_table::ChipTableEditor&)>& change) {
  try {
    chip_table::ChipTableEditor editor(path);
    change(editor);
    editor.save();
    return std::nullopt;
  } catch (const chip_table::ChipRecordError& e) {
    return ChipRecordProblemText(e);
  } catch (const ChipTableError& e) {
    return fromUtf8(path) + ": " + QString::fromUtf8(e.what());
  }
}

ChipTableWindow::ChipTableWindow(std::string path, QWidget* parent) : QDialog(parent), path_(std::move(path)) {
  setObjectName("ChipTableWindow");
  setWindowTitle(QString::fromUtf8("Таблица чипов: ") + fromUtf8(path_));
  model_ = new ChipTableModel(this);
  filter_ = new QSortFilterProxyModel(this);
  filter_->setSourceModel(model_);
  filter_->setFilterCaseSensitivity(Qt::CaseInsensitive);
  filter_->setFilterKeyColumn(-1);

  search_ = new QLineEdit(this);
  search_->setObjectName("ChipSearch");
  search_->setPlaceholderText(QString::fromUtf8("Поиск по коду или названию"));
  search_->setClearButtonEnabled(true);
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
    auto* b = new QPushButton(QString::fromUtf8(label), this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
  };
  add_ = button("ChipAdd", "Добавить…");
  edit_ = button("ChipEdit", "Изменить…");
  remove_ = button("ChipRemove", "Удалить");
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
  resize(640, 480);
  reload();
}

ChipTableWindow::~ChipTableWindow() = default;

void ChipTableWindow::reload() {
  try {
    editor_.emplace(path_);
    model_->setRecords(editor_->records());
    status_->setText(QString::fromUtf8("Записей: %1").arg(editor_->size()));
  } catch (const ChipTableError& e) {
    editor_.reset();
    model_->setRecords({});
    status_->setText(fromUtf8(path_) + ": " + QString::fromUtf8(e.what()));
  }
  for (QPushButton* b : {add_, edit_, remove_}) b->setEnabled(editor_.has_value());
}

std::optional<int> ChipTableWindow::selectedRow() const {
  const QModelIndexList rows = view_->selectionModel()->selectedRows();
  if (rows.isEmpty()) return std::nullopt;
  return filter_->mapToSource(rows.first()).row();
}

std::optional<QString> ChipTableWindow::apply(const std::function<void(chip_table::ChipTableEditor&)>& change,
                                              const QString& done) {
  if (!editor_) return QString::fromUtf8("Таблица чипов не прочитана");
  // Changed on a copy: what is shown stays what is on disk when the save fails.
  chip_table::ChipTableEditor changed = *editor_;
  try {
    change(changed);
    changed.save();
  } catch (const chip_table::ChipRecordError& e) {
    return ChipRecordProblemText(e);
  } catch (const ChipTableError& e) {
    return fromUtf8(path_) + ": " + QString::fromUtf8(e.what());
  }
  editor_ = std::move(changed);
  model_->setRecords(editor_->records());
  status_->setText(done + QString::fromUtf8(" Прежняя таблица сохранена в ") + fromUtf8(path_) + ".bak");
  emit tableSaved();
  return std::nullopt;
}

void ChipTableWindow::openRecordDialog(
    const chip_table::ChipRecord& initial,
    std::function<void(chip_table::ChipTableEditor&, const chip_table::ChipRecord&)> change) {
  auto* dialog = new ChipRecordDialog(
      initial,
      [this, change = std::move(change)](const chip_table::ChipRecord& record) {
        return apply([&](chip_table::ChipTableEditor& editor) { change(editor, record); },
                     QString::fromUtf8("Сохранено: ") + fromUtf8(record.code) + " " + fromUtf8(record.name) + ".");
      },
      this);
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
  const auto index = static_cast<std::size_t>(*row);
  openRecordDialog(model_->record(*row), [index](chip_table::ChipTableEditor& editor,
                                                 const chip_table::ChipRecord& record) { editor.update(index, record); });
}

void ChipTableWindow::removeRecord() {
  const auto row = selectedRow();
  if (!row || !editor_) return;
  const chip_table::ChipRecord gone = model_->record(*row);
  const auto index = static_cast<std::size_t>(*row);
  if (const auto refused = apply([index](chip_table::ChipTableEditor& editor) { editor.remove(index); },
                                 QString::fromUtf8("Удалено: ") + fromUtf8(gone.code) + " " + fromUtf8(gone.name) + ".")) {
    status_->setText(*refused);
  }
}

}  // namespace brennik::gui
