#pragma once
// Whether a program file carries a text in what it loads at run time (its
// data, its dynamic section, its run path), leaving out the debugging
// sections, which name the build's folders by nature.
#include <filesystem>
#include <string>

namespace installed {

// True when `text` appears in a loaded section of the ELF file `program`;
// throws when the file is no 64-bit ELF file.
bool LoadedSectionsHold(const std::filesystem::path& program, const std::string& text);

}  // namespace installed
