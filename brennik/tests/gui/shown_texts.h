#pragma once
// What a window shows or offers, as text, for the tests that check the window
// in English: titles, tool tips, captions, labels, fields and their hints,
// list and combo items, table headers, the status line and the log's lines.
#include <algorithm>

#include <QAbstractButton>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStatusBar>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace brennik::gui::testing {

inline bool hasCyrillic(const QString& text) {
  static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
  return text.contains(cyrillic);
}

struct Shown {
  QString where;  // the window's class, the widget's class and name
  QString text;
};

// Every text of `top` and of its widgets, hidden ones too (a text shown
// later counts as much); a dialog of its own is walked by itself.
inline QList<Shown> shownTexts(QWidget* top) {
  QList<Shown> out;
  QList<QWidget*> widgets = top->findChildren<QWidget*>();
  widgets.prepend(top);
  for (QWidget* w : widgets) {
    if (w->window() != top) continue;
    const QString where = top->metaObject()->className() + QStringLiteral(" ") + w->metaObject()->className() +
                          QStringLiteral(" ") + w->objectName();
    const auto add = [&](const QString& text) {
      if (!text.isEmpty()) out.push_back({where, text});
    };
    add(w->windowTitle());
    add(w->toolTip());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) add(b->text());
    if (auto* l = qobject_cast<QLabel*>(w)) add(l->text());
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
      add(e->placeholderText());
      add(e->text());
    }
    if (auto* s = qobject_cast<QStatusBar*>(w)) add(s->currentMessage());
    if (auto* box = qobject_cast<QComboBox*>(w)) {
      for (int i = 0; i < box->count(); ++i) add(box->itemText(i));
    }
    if (auto* list = qobject_cast<QListWidget*>(w)) {
      for (int i = 0; i < list->count(); ++i) add(list->item(i)->text());
    }
    if (auto* h = qobject_cast<QHeaderView*>(w); h != nullptr && h->model() != nullptr) {
      const int count = std::min(h->count(), 40);  // the hex view's addresses are all alike
      for (int i = 0; i < count; ++i) add(h->model()->headerData(i, h->orientation()).toString());
    }
    if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
      for (const QString& line : p->toPlainText().split('\n')) add(line);
    }
  }
  return out;
}

// The texts of `top` that are still Russian, each with where it is.
inline QStringList russianIn(QWidget* top) {
  QStringList found;
  for (const Shown& s : shownTexts(top)) {
    if (hasCyrillic(s.text)) found << s.where + QStringLiteral(": ") + s.text;
  }
  return found;
}

}  // namespace brennik::gui::testing
