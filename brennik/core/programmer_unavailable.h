#pragma once
// The programmer could not be reached at start-up, and why. The message stays
// the usual start-up message; detail() is the reason and what to do, in the
// user's language, for the window's box and the terminal. The window offers to look
// again, since plugging the programmer in or closing the program that holds
// it fixes these without a restart.
#include <string>
#include <utility>

#include "brennik/core/localized.h"
#include "brennik/core/program_end.h"

namespace brennik {

enum class Unavailable {
  NotOnBus,   // no programmer among the USB devices present
  NoAccess,   // present, but this user may not open it (the udev rule)
  Busy,       // another program holds its interface
  NotOpened,  // present, but opening it failed otherwise
};

class ProgrammerUnavailable : public ProgramEnd {
 public:
  ProgrammerUnavailable(int exitCode, const std::string& message, Unavailable why, std::string detail)
      : ProgramEnd(exitCode, message), why_(why), detail_(std::move(detail)) {}
  Unavailable why() const { return why_; }
  const std::string& detail() const { return detail_; }

 private:
  Unavailable why_;
  std::string detail_;
};

// Said when nothing answers on the bus: what to check, and how to go on without one.
inline constexpr Text NotOnBusDetail =
    Text("Программатор (USB 1992:1995, изготовитель \"Zentravik\") не найден среди устройств USB.\n"
         "Проверьте кабель и питание; найденные программаторы показывает brennik-cli --list. "
         "Без программатора Brennik работает с эмулятором: --emulate.");

}  // namespace brennik
