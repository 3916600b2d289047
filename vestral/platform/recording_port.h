#pragma once
// A serial port that passes everything to the real one and writes the bytes
// of both directions to a transcript, one run per write or read, with the
// opening, closing, clearing, resynchronising and RTS changes between them. Set by the
// environment variable VESTRAL_TRANSCRIPT, since the command line keeps its
// fixed form.
#include "common/transcript_file.h"
#include "vestral/core/serial_port.h"

namespace vestral {

class RecordingPort final : public SerialPort {
 public:
  // Both must outlive this object. Writes the header line.
  RecordingPort(SerialPort& inner, chiptools::TranscriptFile& file);

  void open(const PortSettings& settings) override;
  void close() override;
  void resynchronise() override;
  bool isOpen() const override { return inner_.isOpen(); }
  std::size_t write(std::string_view bytes) override;
  std::size_t countInput() override { return inner_.countInput(); }
  std::string readAll(std::size_t limit) override;
  unsigned waitFor(unsigned events, Millis timeout, const StopSignal& stop) override {
    return inner_.waitFor(events, timeout, stop);
  }
  unsigned waitForUnread(unsigned events, Millis timeout, const StopSignal& stop) override {
    return inner_.waitForUnread(events, timeout, stop);
  }
  unsigned waitForAnswer(unsigned events, Millis timeout, const StopSignal& stop) override {
    return inner_.waitForAnswer(events, timeout, stop);
  }
  void clear(bool input, bool output) override;
  void setRts(bool on) override;
  bool hasModemLines() const override { return inner_.hasModemLines(); }

 private:
  void event(const std::string& fields);
  void bytes(const char* direction, std::string_view data);

  SerialPort& inner_;
  chiptools::TranscriptFile& file_;
};

}  // namespace vestral
