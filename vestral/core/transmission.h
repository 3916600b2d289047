#pragma once
// Sending the transfer records to the boot loader, line by line (one write
// per record with 14 NUL bytes behind it) or byte by byte (one character per
// write, each echo awaited). A record the boot loader refuses goes again; a
// record without answer leads to a re-synchronisation and goes again, as
// often as it takes: only the stop signal ends a transmission early.
#include <string_view>

#include "vestral/core/isp_link.h"
#include "vestral/core/progress.h"

namespace vestral {

class Console;

struct TransmissionTimeouts {
  Millis answer = link_timeout::RecordAnswer;  // the answer line of a record
  Millis echo = link_timeout::CharEcho;        // one echo, byte by byte
};

struct TransmissionStats {
  long BytesSent = 0;  // each record once, however often it went
  int Reconnects = 0;
};

// `records` is the content of the transfer file. `progress`, when given,
// hears of every record the boot loader has taken.
TransmissionStats TransmitLineByLine(IspLink& link, Console& console, std::string_view records,
                                     const TransmissionTimeouts& timeouts = {}, Progress* progress = nullptr);
TransmissionStats TransmitByteByByte(IspLink& link, Console& console, std::string_view records,
                                     const TransmissionTimeouts& timeouts = {}, Progress* progress = nullptr);

// "Elapsed time : ...", "Bytes send   : ...", "Reconnected  : ..." with the
// empty lines around them.
std::string statisticsText(const TransmissionStats& stats, Millis elapsed);

}  // namespace vestral
