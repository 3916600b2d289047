#pragma once
// What a user can do about a device node the system will not let them
// open (EACCES, EPERM): join the group the node belongs to.
#include <string>

namespace vestral {

// One line naming the node's group and the command that adds the user to
// it, or saying that only its owner may open it; empty when the node
// cannot be looked at.
std::string deviceAccessHint(const std::string& path);

}  // namespace vestral
