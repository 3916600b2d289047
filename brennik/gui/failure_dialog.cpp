/*
 * Builds a fixed-size dialog whose widgets sit at absolute positions. Each ask() fills the two
 * labels, runs the dialog modally and maps the exec() result to a FailureChoice.
 */
#include "brennik/gui/failure_dialog.h"

#include <QLabel>
#include <QPushButton>

#include "brennik/gui/window_fonts.h"
#include "brennik/gui/window_texts.h"

namespace brennik::gui {
namespace {
// Distinct from Accepted/Rejected so the close box (reject) can never end the run.
constexpr int EndResult = 2;
}  // namespace

FailureDialog::FailureDialog(QWidget* parent)
    : QDialog(parent),
      text_(new QLabel(this)),
      step_(new QLabel(this)),
      wait_(new QPushButton(qtext(text::WaitAgain), this)),
      end_(new QPushButton(qtext(text::EndProgram), this)) {
  setObjectName("FormCriticalError");
  setWindowTitle(qtext(text::FailureCaption));
  setFont(windowFont());
  setModal(true);
  setFixedSize(383, 213);

  text_->setObjectName("Label1");
  text_->move(40, 32);
  step_->setObjectName("Label2");
  step_->move(40, 56);
  wait_->setObjectName("WaitB");
  wait_->setGeometry(48, 120, 75, 25);
  end_->setObjectName("CloseB");
  end_->setGeometry(272, 120, 75, 25);
  wait_->setDefault(true);

  connect(wait_, &QPushButton::clicked, this, &QDialog::accept);
  connect(end_, &QPushButton::clicked, this, [this] { done(EndResult); });
}

FailureChoice FailureDialog::ask(const QString& text, const QString& step) {
  text_->setText(text);
  // With no layout, each label must be resized to its new text by hand, or a longer text would be
  // cut at the old size.
  text_->adjustSize();
  step_->setText(step);
  step_->adjustSize();
  // exec() gives 1 for Wait (accept), 0 for the close box or Escape (reject), and 2 only from the
  // End button. Anything but 2 means waiting again.
  return exec() == EndResult ? FailureChoice::End : FailureChoice::WaitAgain;
}

}  // namespace brennik::gui
