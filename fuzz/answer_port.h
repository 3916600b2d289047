#pragma once
// A serial port whose far end says what the fuzz input says: each wait lets
// the next piece of answer text arrive. When the input has nothing more to
// say, the wait plays the user's Ctrl-C (a read-back chunk's own deadline
// would end it too, later), so every case terminates at once.
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "vestral/core/serial_port.h"
#include "vestral/core/stop_signal.h"

namespace fuzz {

class AnswerPort final : public vestral::SerialPort {
 public:
  // `stop` is the run's stop signal; the port raises it when out of answers.
  AnswerPort(std::deque<std::string> pieces, vestral::StopSignal& stop) : pieces_(std::move(pieces)), stop_(stop) {}

  void open(const vestral::PortSettings&) override { open_ = true; }
  void close() override { open_ = false; }
  bool isOpen() const override { return open_; }
  std::size_t write(std::string_view bytes) override {
    wire_.append(bytes);
    return bytes.size();
  }
  std::size_t countInput() override { return arrived_.size(); }
  std::string readAll(std::size_t limit) override {
    std::string taken = arrived_.substr(0, limit);
    arrived_.erase(0, taken.size());
    return taken;
  }
  unsigned waitFor(unsigned events, vestral::Millis, const vestral::StopSignal&) override {
    if (pieces_.empty()) {
      stop_.raise();
      return vestral::NoEvent;
    }
    const std::string piece = std::move(pieces_.front());
    pieces_.pop_front();
    arrived_ += piece;
    unsigned seen = piece.empty() ? vestral::NoEvent : vestral::RxChar;
    if (piece.find('\n') != std::string::npos) seen |= vestral::RxFlag;
    return seen & events;
  }
  void clear(bool input, bool) override {
    if (input) arrived_.clear();
  }
  void setRts(bool) override {}

  const std::string& wire() const { return wire_; }

 private:
  std::deque<std::string> pieces_;
  vestral::StopSignal& stop_;
  std::string arrived_;
  std::string wire_;
  bool open_ = true;
};

// Answer text cut into the pieces that arrive one per wait: line by line
// (each piece ends after an LF), or all at once.
inline std::deque<std::string> answerPieces(std::string_view text, bool byLine) {
  std::deque<std::string> pieces;
  if (!byLine) {
    pieces.emplace_back(text);
    return pieces;
  }
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    const std::size_t length = lf == std::string_view::npos ? text.size() : lf + 1;
    pieces.emplace_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return pieces;
}

}  // namespace fuzz
