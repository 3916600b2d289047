#pragma once
// The modal dialog shown when a transfer is still short at its deadline.
// Created once with the window and shown again for every failure.
#include <QDialog>

#include "brennik/core/interaction.h"

class QLabel;
class QPushButton;

namespace brennik::gui {

class FailureDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit FailureDialog(QWidget* parent = nullptr);

  // Shows the dialog modally; the close box counts as waiting again.
  FailureChoice ask(const QString& text, const QString& step);

 private:
  QLabel* text_;
  QLabel* step_;
  QPushButton* wait_;
  QPushButton* end_;
};

}  // namespace brennik::gui
