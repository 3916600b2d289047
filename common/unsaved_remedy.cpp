/*
 * Picks the advice shown when nothing was saved, by errno. Space and quota errors, the file size
 * limit (naming the contents) and any other error each get their own text.
 */
#include "common/unsaved_remedy.h"

#include <cerrno>

namespace chiptools {

std::string NothingSavedRemedy(int error, std::string_view contents) {
  switch (error) {
    case ENOSPC:
    case EDQUOT: return "nothing was saved: free space on that disk, or read again into a file elsewhere";
    case EFBIG:
      return "nothing was saved: the file size limit (ulimit -f) or the file system is too small for " +
             std::string(contents) + ": raise the limit, or read again into a file elsewhere";
    default: return "nothing was saved: read again into a file elsewhere";
  }
}

}  // namespace chiptools
