/*
 * Wraps a chip table so that every call into it, and into the cursors it hands out, happens under
 * the one mutex owned by SharedChipTable. Each SharedCursor holds a reference to that mutex, so a
 * cursor must not outlive the SharedChipTable.
 */
#include "brennik/cli/shared_chip_table.h"

namespace brennik::cli {
namespace {

class SharedCursor final : public ChipTableCursor {
 public:
  SharedCursor(std::unique_ptr<ChipTableCursor> cursor, std::mutex& mutex) : cursor_(std::move(cursor)), mutex_(mutex) {}
  ~SharedCursor() override {
    const std::lock_guard lock(mutex_);
    // Destroying the inner cursor is also a call into the table, hence the lock.
    cursor_.reset();
  }
  SharedCursor(const SharedCursor&) = delete;
  SharedCursor& operator=(const SharedCursor&) = delete;

  bool empty() const override {
    const std::lock_guard lock(mutex_);
    return cursor_->empty();
  }
  bool atLast() const override {
    const std::lock_guard lock(mutex_);
    return cursor_->atLast();
  }
  void next() override {
    const std::lock_guard lock(mutex_);
    cursor_->next();
  }
  std::optional<std::string> field(std::string_view name) const override {
    const std::lock_guard lock(mutex_);
    return cursor_->field(name);
  }

 private:
  std::unique_ptr<ChipTableCursor> cursor_;
  std::mutex& mutex_;
};

}  // namespace

std::unique_ptr<ChipTableCursor> SharedChipTable::open() {
  const std::lock_guard lock(mutex_);
  return std::make_unique<SharedCursor>(table_.open(), mutex_);
}

}  // namespace brennik::cli
