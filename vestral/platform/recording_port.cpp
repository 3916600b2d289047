/*
 * Wraps another serial port, passing each call through and appending one JSON line per call to a
 * transcript file. Every line but the header carries the file's microsecond time stamp. Bytes
 * written or read are recorded as hex under a direction, "out" or "in". Other calls are recorded
 * as named events. Each event is written only after the inner call returns, so a call that throws
 * leaves no line.
 */
#include "vestral/platform/recording_port.h"

#include "common/json_line.h"

namespace vestral {

RecordingPort::RecordingPort(SerialPort& inner, chiptools::TranscriptFile& file) : inner_(inner), file_(file) {
  file_.writeLine(R"({"transcript":"vestral","version":1})");
}

void RecordingPort::event(const std::string& fields) {
  file_.writeLine("{\"t\":" + std::to_string(file_.micros()) + "," + fields + "}");
}

void RecordingPort::bytes(const char* direction, std::string_view data) {
  // An empty read or write leaves no line.
  if (data.empty()) return;
  event(std::string("\"dir\":\"") + direction + "\",\"data\":\"" +
        chiptools::json::Hex(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()) + "\"");
}

void RecordingPort::open(const PortSettings& settings) {
  inner_.open(settings);
  event("\"event\":\"open\",\"port\":" + chiptools::json::Quote(settings.name) +
        ",\"baud\":" + std::to_string(settings.baudRate));
}

void RecordingPort::close() {
  inner_.close();
  event("\"event\":\"close\"");
}

void RecordingPort::resynchronise() {
  inner_.resynchronise();
  event("\"event\":\"resynchronise\"");
}

std::size_t RecordingPort::write(std::string_view data) {
  // Only the prefix the inner port accepted is recorded: 10 bytes handed in with 6 written records
  // those 6.
  const std::size_t written = inner_.write(data);
  bytes("out", data.substr(0, written));
  return written;
}

std::string RecordingPort::readAll(std::size_t limit) {
  std::string data = inner_.readAll(limit);
  bytes("in", data);
  return data;
}

void RecordingPort::clear(bool input, bool output) {
  inner_.clear(input, output);
  event(std::string("\"event\":\"clear\",\"input\":") + (input ? "1" : "0") + ",\"output\":" + (output ? "1" : "0"));
}

void RecordingPort::setRts(bool on) {
  inner_.setRts(on);
  event(std::string("\"event\":\"rts\",\"on\":") + (on ? "1" : "0"));
}

}  // namespace vestral
