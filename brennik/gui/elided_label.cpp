/*
 * Keeps the whole text in full_ and shows a middle-elided copy fitted to the current width, made
 * again on each text change and resize.
 */
#include "brennik/gui/elided_label.h"

#include <QFontMetrics>

namespace brennik::gui {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text) {
  full_ = text;
  setToolTip(text);
  updateGeometry();
  elide();
}

QSize ElidedLabel::minimumSizeHint() const {
  const QSize hint = QLabel::minimumSizeHint();
  // Four ellipsis widths, so a layout can squeeze the label down to a few characters.
  return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 4, hint.height()};
}

QSize ElidedLabel::sizeHint() const {
  const QMargins m = contentsMargins();
  return {fontMetrics().horizontalAdvance(full_) + m.left() + m.right() + 2 * margin(),
          QLabel::sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void ElidedLabel::elide() {
  // The room is the contents width less the margin on both sides.
  setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, contentsRect().width() - 2 * margin()));
}

}  // namespace brennik::gui
