// Kept apart: <asm/termbits.h> cannot share a file with <termios.h>.
#include "vestral/platform/custom_rate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace vestral {

bool setCustomRate(int fd, unsigned rate) {
  struct termios2 settings {};
  if (::ioctl(fd, TCGETS2, &settings) != 0) return false;
  settings.c_cflag &= ~static_cast<tcflag_t>(CBAUD);
  settings.c_cflag |= BOTHER;
  settings.c_ispeed = rate;
  settings.c_ospeed = rate;
  return ::ioctl(fd, TCSETS2, &settings) == 0;
}

}  // namespace vestral
