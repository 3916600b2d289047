#include "brennik/platform/messages/system_error_text.h"

#include <cerrno>
#include <cstring>

#include "brennik/core/localized.h"

namespace brennik::messages {

std::string SystemErrorText(int error) {
  switch (error) {
    case ENOENT: return localized("нет такого файла или каталога");
    case EACCES:
    case EPERM: return localized("отказано в доступе");
    case ENOSPC: return localized("на устройстве не осталось места");
    case EDQUOT: return localized("превышена дисковая квота");
    case EFBIG: return localized("файл слишком велик");
    case EISDIR: return localized("это каталог");
    case ENOTDIR: return localized("это не каталог");
    case EROFS: return localized("файловая система только для чтения");
    case EBUSY: return localized("устройство или ресурс занято");
    case EEXIST: return localized("файл уже существует");
    case EIO: return localized("ошибка ввода-вывода");
    default: break;
  }
  // The C library follows the language chosen (LANGUAGE is set to it) where
  // its own translations are installed.
  return std::strerror(error);
}

}  // namespace brennik::messages
