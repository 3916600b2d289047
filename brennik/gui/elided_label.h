#pragma once
// A status-line label that never clips: a text wider than the room it gets is
// shortened in the middle with "…", and the whole text is its tooltip.
#include <QLabel>

namespace brennik::gui {

class ElidedLabel final : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  void setFullText(const QString& text);
  const QString& fullText() const { return full_; }
  // The full text may be shortened to nothing but the ends: it asks only for
  // a little room and takes what the line has left.
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void elide();

  QString full_;
};

}  // namespace brennik::gui
