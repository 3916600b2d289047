#include "brennik/gui/chip_record_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "brennik/gui/size_text.h"
#include "brennik/gui/window_texts.h"

namespace brennik::gui {
namespace {
namespace rt = text::record;

QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }
QString tr8(const char* text) { return QString::fromUtf8(text); }

struct Choice {
  long value;
  const char* label;
};

// A number field with its documented values named in a list beside it. The
// line holds the value; choosing from the list fills it, typing a number
// picks the list's entry for it, or "другой…" when it has none.
QWidget* codeChoice(QWidget* parent, const char* lineName, const char* label, const std::string& initial,
                    std::initializer_list<Choice> choices, bool hex, const char* hint) {
  auto* box = new QWidget(parent);
  auto* line = new QLineEdit(box);
  line->setObjectName(lineName);
  // A screen reader names the line and its list by the row's label.
  const QString name = tr8(label).remove('&').remove(':');
  line->setAccessibleName(name);
  line->setPlaceholderText(tr8(rt::NumberPlaceholder));
  line->setToolTip(tr8(hint) + QLatin1Char('\n') + tr8(rt::NumberHint));
  const QFontMetrics metrics = line->fontMetrics();
  line->setMaximumWidth(std::max(metrics.horizontalAdvance(QStringLiteral("0x00000")),
                                 metrics.horizontalAdvance(line->placeholderText())) + 16);
  auto* list = new QComboBox(box);
  list->setObjectName(QString::fromLatin1(lineName) + QStringLiteral("Choice"));
  list->setAccessibleName(name);
  list->setToolTip(tr8(hint));
  for (const Choice& c : choices) list->addItem(tr8(c.label), QVariant::fromValue(c.value));
  list->addItem(tr8(rt::Other));
  const auto text = [hex](long value) {
    return hex ? QStringLiteral("0x") + QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper()
               : QString::number(value);
  };
  const auto pick = [list](const QString& typed) {
    const auto value = chip_table::parseChipNumber(utf8(typed.trimmed()));
    const int found = value ? list->findData(QVariant::fromValue(*value)) : -1;
    list->setCurrentIndex(found >= 0 ? found : list->count() - 1);
  };
  QObject::connect(list, &QComboBox::activated, line, [list, line, text, pick](int index) {
    const QVariant value = list->itemData(index);
    if (value.isValid()) {
      line->setText(text(value.value<long>()));
    } else {
      // "другой…" asks for a number to be typed; until one is, the list keeps
      // naming the value the line holds.
      pick(line->text());
      line->setFocus(Qt::OtherFocusReason);
      line->selectAll();
    }
  });
  QObject::connect(line, &QLineEdit::textEdited, list, pick);
  QObject::connect(line, &QLineEdit::textChanged, list, pick);
  // A typed number is written as the list writes it once the line is left
  // (64512 becomes 0xFC00 for Type), so line and list agree.
  QObject::connect(line, &QLineEdit::editingFinished, line, [line, text] {
    if (const auto value = chip_table::parseChipNumber(utf8(line->text().trimmed()))) {
      if (const QString shown = text(*value); shown != line->text()) line->setText(shown);
    }
  });
  // A stored number is shown as the list would write it (Type in hex).
  const auto value = chip_table::parseChipNumber(initial);
  line->setText(value ? text(*value) : fromUtf8(initial));
  pick(line->text());
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(line);
  layout->addWidget(list, 1);
  box->setFocusProxy(line);
  return box;
}
}  // namespace

QString ChipRecordProblemText(const chip_table::ChipRecordError& error) {
  using Reason = chip_table::ChipRecordError::Reason;
  const QString field = fromUtf8(error.field());
  const QString value = fromUtf8(error.value());
  const auto label = [&field] {
    if (field == QLatin1String("tErase")) return tr8(rt::TErase);
    if (field == QLatin1String("tWrite")) return tr8(rt::TWrite);
    if (field == QLatin1String("Type")) return tr8(rt::Type);
    if (field == QLatin1String("Name")) return tr8(rt::Name);
    if (field == QLatin1String("Code")) return tr8(rt::Code);
    if (field == QLatin1String("Size")) return tr8(rt::Size);
    return field;
  };
  // The label without its mnemonic and colon: "Тип (Type)".
  const QString name = label().remove('&').remove(':');
  switch (error.reason()) {
    case Reason::CodeNotHex: return tr8(rt::CodeNotHex).arg(value);
    case Reason::NameEmpty: return tr8(rt::NameEmpty);
    case Reason::SizeUnknown: return tr8(rt::SizeUnknown).arg(value);
    case Reason::NumberOutOfRange:
      return tr8(rt::NumberOutOfRange).arg(name, value).arg(field == QLatin1String("Type") ? 65535 : 255);
    case Reason::CodeTaken: return tr8(rt::CodeTaken).arg(value, fromUtf8(error.detail()));
    case Reason::CodeTwice: return tr8(rt::CodeTwice).arg(value);
    case Reason::TooLong: return tr8(rt::TooLong).arg(name, value, fromUtf8(error.detail()));
    case Reason::Unstorable: return tr8(rt::Unstorable).arg(name, value);
    case Reason::ControlCharacter: return tr8(rt::ControlCharacter).arg(name, value, fromUtf8(error.detail()));
    case Reason::Other: break;
  }
  return QString::fromUtf8(error.what());
}

ChipRecordDialog::ChipRecordDialog(const chip_table::ChipRecord& initial, Submit submit, QWidget* parent)
    : QDialog(parent), submit_(std::move(submit)) {
  setObjectName("ChipRecordDialog");
  setWindowTitle(tr8(rt::Caption));
  const auto line = [this](const char* name, const std::string& value, const char* hint) {
    auto* edit = new QLineEdit(fromUtf8(value), this);
    edit->setObjectName(name);
    edit->setToolTip(tr8(hint));
    edit->setPlaceholderText(tr8(hint));
    return edit;
  };
  code_ = line("ChipCode", initial.code, rt::CodeHint);
  code_->setPlaceholderText(QStringLiteral("1F5D"));
  code_->setMaxLength(4);
  name_ = line("ChipName", initial.name, rt::NameHint);
  size_ = new QComboBox(this);
  size_->setObjectName("ChipSize");
  size_->setToolTip(tr8(rt::SizeHint));
  // Each size shown with its bytes ("64K — 8 КБ"); the record keeps the text.
  const auto addSize = [this](const std::string& text) { size_->addItem(fromUtf8(sizeWithBytes(text)), fromUtf8(text)); };
  for (const auto text : chip_table::chipSizeTexts()) addSize(std::string(text));
  // A record's own size text stays choosable even when the list lacks it,
  // so an edit shows what is there; the check then says why it is refused.
  if (!initial.size.empty() && size_->findData(fromUtf8(initial.size)) < 0) addSize(initial.size);
  if (!initial.size.empty()) size_->setCurrentIndex(size_->findData(fromUtf8(initial.size)));
  QWidget* tErase = codeChoice(this, "ChipTErase", rt::TErase, initial.tErase,
                               {{0, rt::TErase0}, {4, rt::TErase4}, {5, rt::TErase5}, {132, rt::TErase132},
                                {133, rt::TErase133}},
                               false, rt::TEraseHint);
  QWidget* tWrite = codeChoice(this, "ChipTWrite", rt::TWrite, initial.tWrite,
                               {{0, rt::TWrite0}, {1, rt::TWrite1}, {2, rt::TWrite2}, {3, rt::TWrite3}, {4, rt::TWrite4},
                                {129, rt::TWrite129}, {130, rt::TWrite130}, {131, rt::TWrite131}, {132, rt::TWrite132}},
                               false, rt::TWriteHint);
  QWidget* type = codeChoice(this, "ChipType", rt::Type, initial.type,
                             {{0x00FF, rt::Type00FF}, {0xFC00, rt::TypeFC00}, {0xFD00, rt::TypeFD00}, {0xFE00, rt::TypeFE00}},
                             true, rt::TypeHint);
  tErase_ = tErase->findChild<QLineEdit*>("ChipTErase");
  tWrite_ = tWrite->findChild<QLineEdit*>("ChipTWrite");
  type_ = type->findChild<QLineEdit*>("ChipType");
  problem_ = new QLabel(this);
  problem_->setObjectName("ChipRecordProblem");
  problem_->setWordWrap(true);
  problem_->setStyleSheet(QStringLiteral("color: #b00000"));

  auto* form = new QFormLayout;
  form->addRow(tr8(rt::Code), code_);
  form->addRow(tr8(rt::Name), name_);
  form->addRow(tr8(rt::Size), size_);
  form->addRow(tr8(rt::TErase), tErase);
  form->addRow(tr8(rt::TWrite), tWrite);
  form->addRow(tr8(rt::Type), type);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName("ChipRecordButtons");
  ok_ = buttons->button(QDialogButtonBox::Ok);
  ok_->setText(qtext(localized("Сохранить")));
  buttons->button(QDialogButtonBox::Cancel)->setText(qtext(localized("Отмена")));
  connect(buttons, &QDialogButtonBox::accepted, this, &ChipRecordDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &ChipRecordDialog::reject);
  // A refusal is about what was typed: mending any field takes it away.
  for (QLineEdit* edit : {code_, name_, tErase_, tWrite_, type_}) {
    connect(edit, &QLineEdit::textEdited, problem_, &QLabel::clear);
  }
  connect(size_, &QComboBox::currentIndexChanged, problem_, &QLabel::clear);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(problem_);
  layout->addWidget(buttons);
  attempts_ = new TableChangeAttempts(chip_table::kTableLockWait, this);
  connect(attempts_, &TableChangeAttempts::waitingFor, problem_, &QLabel::setText);
  resize(std::max(sizeHint().width(), 560), sizeHint().height());
}

chip_table::ChipRecord ChipRecordDialog::record() const {
  return {utf8(code_->text().trimmed()), utf8(name_->text().trimmed()), utf8(size_->currentData().toString()),
          utf8(tErase_->text().trimmed()), utf8(tWrite_->text().trimmed()), utf8(type_->text().trimmed())};
}

void ChipRecordDialog::accept() {
  if (attempts_->waiting()) return;
  // A field's own fault is named as such, before the table is even looked at.
  try {
    chip_table::checkedChipRecord(record());
  } catch (const chip_table::ChipRecordError& e) {
    problem_->setText(ChipRecordProblemText(e));
    return;
  }
  ok_->setEnabled(false);
  attempts_->start([this, entered = record()] { return submit_(entered); },
                   [this](const TableChangeOutcome& outcome) {
                     ok_->setEnabled(true);
                     if (outcome.kind == TableChangeOutcome::Kind::Saved) {
                       problem_->clear();
                       QDialog::accept();
                     } else {
                       problem_->setText(outcome.text);
                     }
                   });
}

void ChipRecordDialog::reject() {
  attempts_->cancel();
  ok_->setEnabled(true);
  QDialog::reject();
}

}  // namespace brennik::gui
