#pragma once
// Rates that termios has no constant for (14400, 56000) go through termios2.
namespace vestral {
// Sets input and output rate of the open terminal; false with errno set.
bool setCustomRate(int fd, unsigned rate);
}  // namespace vestral
