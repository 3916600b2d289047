#pragma once
// "Просмотр": the bytes of the last read, or the chip against the file it was
// compared with, in a hex view: go to an address, find bytes or text, step
// through the differences, save what is shown to a new file.
#include <cstdint>
#include <optional>
#include <vector>

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace brennik::gui {

class HexModel;

class HexViewWindow final : public QDialog {
  Q_OBJECT

 public:
  // `chipSize`, when larger than the bytes given, marks the image as the
  // start of a chip that was not read to its end.
  HexViewWindow(const QString& title, std::vector<std::uint8_t> chip,
                std::optional<std::vector<std::uint8_t>> file = std::nullopt, QWidget* parent = nullptr,
                std::size_t chipSize = 0);

  // Each returns false, and says why in the window's note line, when it
  // cannot do what was asked; the view moves only on success.
  bool goTo(const QString& address);
  bool findNext(const QString& what, bool asText);
  bool nextDifference();
  bool previousDifference();
  // Writes the bytes shown to `path`, which must not exist yet.
  bool saveTo(const QString& path);
  // Fewer bytes than the chip holds: a read that did not finish.
  bool partial() const;

  const HexModel& model() const { return *model_; }
  QTableView* view() const { return view_; }
  // The byte under the cursor (0 before any move).
  std::size_t currentOffset() const;
  QString note() const;

 private:
  void select(std::size_t offset);
  void saveWithDialog();
  void setNote(const QString& text);

  HexModel* model_ = nullptr;
  QTableView* view_ = nullptr;
  QLineEdit* address_ = nullptr;
  QLineEdit* search_ = nullptr;
  QPushButton* searchAsText_ = nullptr;
  QLabel* note_ = nullptr;
  std::size_t chipSize_ = 0;
};

}  // namespace brennik::gui
