/*
 * Builds a one-line hint for a serial device node that cannot be opened. The hint names the node's
 * group and a usermod command when the group may read and write the node; otherwise it says only
 * the owner may open it.
 */
#include "vestral/platform/device_access.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace vestral {
namespace {

// The group's name, or its number when the system knows no name for it.
std::string groupName(gid_t gid) {
  std::vector<char> buffer(1024);
  group entry{};
  group* found = nullptr;
  // Doubles the buffer while the lookup reports ERANGE, up to 65536 bytes. If no entry is found,
  // the number is used instead.
  while (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < 65536)
    buffer.resize(buffer.size() * 2);
  return found != nullptr ? std::string(found->gr_name) : std::to_string(gid);
}

}  // namespace

std::string deviceAccessHint(const std::string& path) {
  struct stat node {};
  if (::stat(path.c_str(), &node) != 0) return {};
  const bool groupMayUse = (node.st_mode & S_IRGRP) != 0 && (node.st_mode & S_IWGRP) != 0;
  // Group 0 is treated like no group access, since joining the root group is not suggested.
  if (!groupMayUse || node.st_gid == 0) {
    char mode[8];
    // Shows the permission bits as four octal digits, for example 0600.
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(node.st_mode & 07777));
    return path + " may be opened by its owner only (mode " + mode +
           "); ask whoever runs this machine to give it a group of serial users (on Debian: dialout)";
  }
  const std::string group = groupName(node.st_gid);
  return path + " may be opened by the group " + group + ": add yourself with 'sudo usermod -aG " + group +
         " $USER', then log in again";
}

}  // namespace vestral
