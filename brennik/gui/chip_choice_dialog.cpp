#include "brennik/gui/chip_choice_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QPushButton>
#include <QVBoxLayout>

#include "brennik/gui/window_texts.h"

namespace brennik::gui {
namespace {
constexpr Text Caption = Text("Выбор чипа");
constexpr Text Prompt = Text("Чип не определен. Выберите запись таблицы чипов для этой операции:");

constexpr Text SearchHint = Text("Поиск по коду или названию");

QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Beside the main window when the screen has room, else over its upper part:
// the log below, with the codes the chip answered, stays in sight.
void placeBesideTheLog(QDialog& dialog, QWidget* parent) {
  if (parent == nullptr) return;
  QWidget* window = parent->window();
  const QRect frame = window->frameGeometry();
  const QRect screen = window->screen()->availableGeometry();
  const QSize size = dialog.size();
  if (frame.right() + 1 + size.width() <= screen.right()) {
    dialog.move(frame.right() + 1, frame.top());
    return;
  }
  if (frame.left() - size.width() >= screen.left()) {
    dialog.move(frame.left() - size.width(), frame.top());
    return;
  }
  const auto* log = window->findChild<QWidget*>(QStringLiteral("Memo1"));
  if (log == nullptr) return;
  const int logTop = log->mapToGlobal(QPoint(0, 0)).y();
  // The dialog's own frame comes on top of its client height.
  // (Unknown before it is first shown: then none, and a little room to spare.)
  const int frameExtra = std::max(0, dialog.frameGeometry().height() - dialog.height()) + 4;
  // Squeezed to the room above the log: the list keeps a few rows.
  dialog.layout()->setSizeConstraint(QLayout::SetNoConstraint);
  dialog.setMinimumSize(0, 0);
  dialog.resize(frame.width(), std::max(logTop - frame.top() - frameExtra, 120));
  dialog.move(frame.topLeft());
}
}  // namespace

std::optional<std::string> ChooseChipRecord(QWidget* parent, const std::vector<ChipChoice>& records) {
  QDialog dialog(parent);
  dialog.setObjectName("ChipChoiceDialog");
  dialog.setWindowTitle(qtext(Caption));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(qtext(Prompt), &dialog));
  auto* search = new QLineEdit(&dialog);
  search->setObjectName("ChipChoiceSearch");
  search->setPlaceholderText(qtext(SearchHint));
  search->setToolTip(qtext(SearchHint));
  search->setClearButtonEnabled(true);
  layout->addWidget(search);
  auto* list = new QListWidget(&dialog);
  list->setObjectName("ChipList");
  // A few rows are enough: the dialog may have to fit above the log.
  list->setMinimumHeight(list->fontMetrics().height() * 3);
  // Code, name and size in columns: one width per letter, each name padded
  // to the longest.
  list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  qsizetype nameWidth = 0;
  for (const ChipChoice& record : records) nameWidth = std::max(nameWidth, fromUtf8(record.name).size());
  for (const ChipChoice& record : records) {
    list->addItem(fromUtf8(record.code) + "   " + fromUtf8(record.name).leftJustified(nameWidth) + "   " +
                  fromUtf8(record.size).rightJustified(4));
  }
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(qtext(localized("Выбрать")));
  buttons->button(QDialogButtonBox::Cancel)->setText(qtext(localized("Отмена")));
  buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
  layout->addWidget(buttons);
  QObject::connect(list, &QListWidget::currentRowChanged, &dialog,
                   [buttons](int row) { buttons->button(QDialogButtonBox::Ok)->setEnabled(row >= 0); });
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  // Rows keep their places (and so their records); the search only hides them.
  QObject::connect(search, &QLineEdit::textChanged, &dialog, [list](const QString& text) {
    for (int i = 0; i < list->count(); ++i) {
      list->setRowHidden(i, !list->item(i)->text().contains(text.trimmed(), Qt::CaseInsensitive));
    }
    if (list->currentItem() != nullptr && list->currentItem()->isHidden()) list->setCurrentRow(-1);
  });
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  dialog.resize(420, 360);
  placeBesideTheLog(dialog, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const int row = list->currentRow();
  if (row < 0 || static_cast<std::size_t>(row) >= records.size()) return std::nullopt;
  return records[static_cast<std::size_t>(row)].code;
}

}  // namespace brennik::gui
