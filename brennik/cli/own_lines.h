#pragma once
// brennik-cli's own lines on standard error ("brennik-cli: …"), beside the
// log: written in Russian like every text of Brennik and given in the log's
// language by the catalogue, so a run speaks one language throughout.
#include <string>
#include <string_view>

#include "brennik/core/localized.h"

namespace brennik::cli {

// The reason a signal gives, in JSON documents as in the closing line.
inline constexpr Text Interrupted = Text("прервано");

// A file written anew under `path` while `others` hard links (at least one)
// keep what it held.
inline std::string SplitLinksText(const std::string& path, unsigned long others) {
  return fill(others == 1 ? localized("%1 теперь новый файл; %2 другая жёсткая ссылка на него по-прежнему хранит "
                                      "прежнее содержимое")
                          : localized("%1 теперь новый файл; другие жёсткие ссылки на него (%2) по-прежнему хранят "
                                      "прежнее содержимое"),
              {path, std::to_string(others)});
}

// "brennik-cli: TEXT\n".
inline std::string OwnLine(std::string_view text) { return "brennik-cli: " + std::string(text) + "\n"; }

}  // namespace brennik::cli
