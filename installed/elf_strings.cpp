/*
 * Reads the whole program file into memory, checks the ELF magic and the 64-bit class, then walks
 * the section header table, stepping e_shentsize bytes per entry. Each section that is loaded and
 * has bytes in the file is searched for the text, and the first hit returns true. Sections not
 * marked SHF_ALLOC, such as debugging info, are never searched. Header or section ranges running
 * past the file's end throw.
 */
#include "installed/elf_strings.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

namespace installed {

bool LoadedSectionsHold(const std::filesystem::path& program, const std::string& text) {
  std::ifstream in(program, std::ios::binary);
  const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  Elf64_Ehdr header{};
  if (file.size() < sizeof header) throw std::runtime_error(program.string() + ": too short for an ELF file");
  std::memcpy(&header, file.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) {
    throw std::runtime_error(program.string() + ": not a 64-bit ELF file");
  }
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section{};
    const std::size_t at = header.e_shoff + std::size_t{i} * header.e_shentsize;
    if (at + sizeof section > file.size()) throw std::runtime_error(program.string() + ": truncated section table");
    std::memcpy(&section, file.data() + at, sizeof section);
    // SHT_NOBITS sections such as .bss take memory at run time but have no bytes in the file, so
    // their sh_offset would point at unrelated data.
    if ((section.sh_flags & SHF_ALLOC) == 0 || section.sh_type == SHT_NOBITS) continue;
    if (section.sh_offset + section.sh_size > file.size()) throw std::runtime_error(program.string() + ": truncated");
    const std::string_view bytes(file.data() + section.sh_offset, section.sh_size);
    if (bytes.find(text) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace installed
