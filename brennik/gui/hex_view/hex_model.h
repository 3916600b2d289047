#pragma once
// The bytes of a chip as rows of sixteen: address, the bytes in hex, the same
// bytes as text. Given the file the chip was compared with, the bytes that
// differ are marked and can be stepped through. One model row per line, so a
// 512 KB chip is 32768 rows and no widget per byte.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <QAbstractTableModel>

namespace brennik::gui {

class HexModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int BytesPerRow = 16;
  static constexpr int TextColumn = BytesPerRow;

  explicit HexModel(QObject* parent = nullptr);

  // `file`, when given, is what the chip should hold (same size or shorter).
  void setBytes(std::vector<std::uint8_t> chip, std::optional<std::vector<std::uint8_t>> file = std::nullopt);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  const std::vector<std::uint8_t>& bytes() const { return chip_; }
  bool comparing() const { return file_.has_value(); }
  // Offsets where chip and file differ, ascending.
  const std::vector<std::size_t>& differences() const { return differences_; }
  std::optional<std::size_t> nextDifference(std::size_t after) const;
  std::optional<std::size_t> previousDifference(std::size_t before) const;

  // The first occurrence at or after `from`, then from the start; nullopt
  // when there is none (or the needle is empty).
  std::optional<std::size_t> find(std::span<const std::uint8_t> needle, std::size_t from) const;

  // The cell showing the byte at `offset` in hex.
  QModelIndex indexOf(std::size_t offset) const;
  // The byte a cell shows (hex or text column); nullopt past the end.
  std::optional<std::size_t> offsetOf(const QModelIndex& index) const;

  QString addressText(std::size_t offset) const;

 private:
  bool differs(std::size_t offset) const;

  std::vector<std::uint8_t> chip_;
  std::optional<std::vector<std::uint8_t>> file_;
  std::vector<std::size_t> differences_;
  int addressDigits_ = 5;
};

// "DE AD be ef", "deadbeef", "0xDE 0xAD": the bytes, or nullopt for anything
// that is not whole hex bytes.
std::optional<std::vector<std::uint8_t>> ParseHexBytes(const QString& text);
// "7FFF0", "0x7fff0", "$7FFF0": an address in hex.
std::optional<std::size_t> ParseAddress(const QString& text);

}  // namespace brennik::gui
