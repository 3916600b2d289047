/*
 * A dialog that shows a byte image, or the chip set against a file, through a HexModel in a
 * fixed-size QTableView, with a toolbar to go to an address, search, step through differences and
 * save. The view's current cell is the cursor that every search and step starts from, and
 * currentOffset() reads it back as a byte offset. Each action either moves the cursor through
 * select() or leaves it where it was, and always reports what happened in the note line below the
 * table. Saving writes the model's bytes into a file that must not exist yet.
 */
#include "brennik/gui/hex_view/hex_view_window.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QKeySequence>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

#include "brennik/gui/hex_view/hex_model.h"
#include "brennik/gui/window_texts.h"
#include "common/complete_file.h"

namespace brennik::gui {

// The model gets this dialog as its parent, so Qt deletes it with the window. With the default
// chipSize of 0, partial() is always false; with chipSize 65536 and 4096 bytes given, the red
// partial line is shown.
HexViewWindow::HexViewWindow(const QString& title, std::vector<std::uint8_t> chip,
                             std::optional<std::vector<std::uint8_t>> file, QWidget* parent, std::size_t chipSize)
    : QDialog(parent), model_(new HexModel(this)), chipSize_(chipSize) {
  setObjectName("HexViewWindow");
  setWindowTitle(title);
  model_->setBytes(std::move(chip), std::move(file));

  view_ = new QTableView(this);
  view_->setModel(model_);
  // Fixed row and column sizes keep a 32768-row view from measuring rows.
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Four pixels above the font height keep the glyphs of neighbouring rows from touching.
  view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 4);
  view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view_->horizontalHeader()->setDefaultSectionSize(view_->fontMetrics().horizontalAdvance(QStringLiteral("000")));
  // The text column is as wide as BytesPerRow + 2 'W's, the widest common glyph, so a row's text
  // is not cut off.
  view_->horizontalHeader()->resizeSection(HexModel::TextColumn,
                                           view_->fontMetrics().horizontalAdvance(QString(HexModel::BytesPerRow + 2, 'W')));
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setWordWrap(false);

  address_ = new QLineEdit(this);
  address_->setObjectName("address");
  address_->setPlaceholderText(qtext(localized("Адрес (16-ричный)")));
  address_->setToolTip(qtext(localized("Перейти к адресу (Ctrl+G)")));
  auto* goButton = new QPushButton(qtext(localized("Перейти")), this);
  search_ = new QLineEdit(this);
  search_->setObjectName("search");
  search_->setPlaceholderText(qtext(localized("Байты (DE AD) или текст")));
  search_->setToolTip(qtext(localized("Найти байты или текст (Ctrl+F)")));
  // The hints stay whole however many buttons share the row.
  for (QLineEdit* field : {address_, search_}) {
    // The 16 extra pixels leave room for the field's frame and margins around the hint.
    field->setMinimumWidth(field->fontMetrics().horizontalAdvance(field->placeholderText()) + 16);
  }
  auto* findHex = new QPushButton(qtext(localized("Найти байты")), this);
  searchAsText_ = new QPushButton(qtext(localized("Найти текст")), this);
  auto* save = new QPushButton(qtext(localized("Сохранить…")), this);

  auto* tools = new QHBoxLayout;
  tools->addWidget(address_);
  tools->addWidget(goButton);
  tools->addSpacing(12);
  tools->addWidget(search_, 1);
  tools->addWidget(findHex);
  tools->addWidget(searchAsText_);
  // The difference buttons exist only when a file was given to compare with.
  if (model_->comparing()) {
    auto* previous = new QPushButton(qtext(localized("◀ Отличие")), this);
    previous->setToolTip(qtext(localized("Предыдущее отличие (Shift+F3)")));
    auto* next = new QPushButton(qtext(localized("Отличие ▶")), this);
    next->setToolTip(qtext(localized("Следующее отличие (F3)")));
    tools->addSpacing(12);
    tools->addWidget(previous);
    tools->addWidget(next);
    connect(previous, &QPushButton::clicked, this, [this] { previousDifference(); });
    connect(next, &QPushButton::clicked, this, [this] { nextDifference(); });
  }
  tools->addSpacing(12);
  tools->addWidget(save);

  note_ = new QLabel(this);
  note_->setObjectName("note");
  note_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(tools);
  if (partial()) {
    auto* partialLine = new QLabel(
        qtext(text::ViewPartialLine).arg(model_->bytes().size()).arg(chipSize_), this);
    partialLine->setObjectName("partial");
    partialLine->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
    layout->addWidget(partialLine);
  }
  layout->addWidget(view_, 1);
  layout->addWidget(note_);

  connect(goButton, &QPushButton::clicked, this, [this] { goTo(address_->text()); });
  connect(address_, &QLineEdit::returnPressed, this, [this] { goTo(address_->text()); });
  connect(findHex, &QPushButton::clicked, this, [this] { findNext(search_->text(), false); });
  connect(searchAsText_, &QPushButton::clicked, this, [this] { findNext(search_->text(), true); });
  connect(search_, &QLineEdit::returnPressed, this, [this] { findNext(search_->text(), false); });
  connect(save, &QPushButton::clicked, this, [this] { saveWithDialog(); });

  // The keys of other viewers: find, go to, next and previous difference.
  const auto key = [this](const QKeySequence& sequence, auto action) {
    auto* shortcut = new QShortcut(sequence, this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, action);
  };
  key(QKeySequence::Find, [this] {
    search_->setFocus(Qt::ShortcutFocusReason);
    search_->selectAll();
  });
  key(QKeySequence(Qt::CTRL | Qt::Key_G), [this] {
    address_->setFocus(Qt::ShortcutFocusReason);
    address_->selectAll();
  });
  // Without a file to compare with, F3 finds the next match as other viewers do.
  key(QKeySequence(Qt::Key_F3), [this] {
    if (model_->comparing()) {
      nextDifference();
    } else if (!search_->text().isEmpty()) {
      findNext(search_->text(), false);
    }
  });
  key(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] {
    if (model_->comparing()) previousDifference();
  });

  // The first note gives the image size and, when comparing, how many differences the model found.
  const auto size = model_->bytes().size();
  if (model_->comparing()) {
    setNote(qtext(localized("%1 байт, отличий: %2")).arg(size).arg(model_->differences().size()));
  } else {
    setNote(qtext(localized("%1 байт")).arg(size));
  }
  // The width takes in the row header, every column and 60 pixels for the scroll bar and frame;
  // the height is fixed at 560.
  resize(view_->verticalHeader()->width() + view_->horizontalHeader()->length() + 60, 560);
}

// An invalid index, for example before any cell was chosen, has no offset, so the result falls
// back to 0.
std::size_t HexViewWindow::currentOffset() const { return model_->offsetOf(view_->currentIndex()).value_or(0); }

bool HexViewWindow::partial() const { return chipSize_ > model_->bytes().size(); }

QString HexViewWindow::note() const { return note_->text(); }

void HexViewWindow::setNote(const QString& text) { note_->setText(text); }

void HexViewWindow::select(std::size_t offset) {
  const QModelIndex index = model_->indexOf(offset);
  view_->setCurrentIndex(index);
  view_->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

// An address the parser rejects and one past the end are both refused without moving the view.
// With 4096 bytes, 1000 hex (4096) is already past the end.
bool HexViewWindow::goTo(const QString& address) {
  const auto offset = ParseAddress(address);
  if (!offset) {
    setNote(qtext(localized("Адрес не понят: %1")).arg(address));
    return false;
  }
  if (*offset >= model_->bytes().size()) {
    setNote(qtext(localized("Адрес %1 за концом чипа")).arg(model_->addressText(*offset)));
    return false;
  }
  select(*offset);
  setNote(qtext(localized("Адрес %1")).arg(model_->addressText(*offset)));
  return true;
}

bool HexViewWindow::findNext(const QString& what, bool asText) {
  std::vector<std::uint8_t> needle;
  if (asText) {
    // toLatin1 turns any character outside Latin-1 into '?', so such text searches for that byte.
    const QByteArray bytes = what.toLatin1();
    needle.assign(bytes.begin(), bytes.end());
  } else if (auto parsed = ParseHexBytes(what)) {
    needle = std::move(*parsed);
  } else {
    setNote(qtext(localized("Не байты в 16-ричной записи: %1")).arg(what));
    return false;
  }
  // An empty needle, such as from an empty field, fails quietly and leaves the note as it was.
  if (needle.empty()) return false;
  const bool moved = view_->currentIndex().isValid();
  // The search starts one byte past the cursor, so pressing F3 again moves on to the next match
  // instead of finding the same one. With no cursor it starts at 0, so a match at the very first
  // byte is found.
  const auto found = model_->find(needle, moved ? currentOffset() + 1 : 0);
  if (!found) {
    setNote(qtext(localized("Не найдено: %1")).arg(what));
    return false;
  }
  select(*found);
  setNote(qtext(localized("Найдено по адресу %1")).arg(model_->addressText(*found)));
  return true;
}

bool HexViewWindow::nextDifference() {
  const bool moved = view_->currentIndex().isValid();
  // With no cursor yet, the first difference in the model's list is taken as it is, instead of
  // asking for one after offset 0.
  const auto found = moved ? model_->nextDifference(currentOffset())
                           : (model_->differences().empty() ? std::nullopt
                                                             : std::optional(model_->differences().front()));
  if (!found) {
    setNote(qtext(localized("Дальше отличий нет")));
    return false;
  }
  select(*found);
  setNote(qtext(localized("Отличие по адресу %1")).arg(model_->addressText(*found)));
  return true;
}

bool HexViewWindow::previousDifference() {
  // Without a cursor currentOffset() is 0, so the search looks back from the first byte.
  const auto found = model_->previousDifference(currentOffset());
  if (!found) {
    setNote(qtext(localized("Раньше отличий нет")));
    return false;
  }
  select(*found);
  setNote(qtext(localized("Отличие по адресу %1")).arg(model_->addressText(*found)));
  return true;
}

bool HexViewWindow::saveTo(const QString& path) {
  try {
    // CreateNew makes an existing path throw a CompleteFileError whose alreadyExists() is true;
    // that exception is caught below and turned into a note.
    auto file = chiptools::CompleteFile::open(path.toStdString(), chiptools::CompleteFile::Mode::CreateNew);
    if (!file.write(std::span<const std::uint8_t>(model_->bytes()))) {
      setNote(qtext(localized("Не удалось записать %1")).arg(path));
      return false;
    }
    // commit is reached only after the whole image was written; a failed write returns before it.
    file.commit();
  } catch (const chiptools::CompleteFileError& error) {
    setNote(error.alreadyExists() ? qtext(localized("Файл уже существует: %1")).arg(path)
                                  : QString::fromStdString(error.what()));
    return false;
  }
  setNote(qtext(localized("Сохранено: %1")).arg(path));
  return true;
}

void HexViewWindow::saveWithDialog() {
  // The partial image is saved only after an explicit Yes, and No is the default button.
  if (partial()) {
    const auto answer = QMessageBox::question(
        this, qtext(text::SavePartialCaption),
        qtext(text::SavePartialQuestion).arg(model_->bytes().size()).arg(chipSize_),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
  }
  // The view never writes over a file: the dialog does not offer to.
  const QString path = QFileDialog::getSaveFileName(this, qtext(localized("Сохранить")), {}, {}, nullptr,
                                                    QFileDialog::DontConfirmOverwrite);
  // An empty path means the dialog was cancelled.
  if (!path.isEmpty()) saveTo(path);
}

}  // namespace brennik::gui
