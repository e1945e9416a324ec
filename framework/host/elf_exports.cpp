/*
 * Reads the whole file into memory, checks the ELF64 header, then walks every section header and
 * collects the names of defined global and weak symbols from each dynamic symbol table. Any read
 * that would run past the end of the file makes the whole answer empty rather than partial.
 */
#include "elf_exports.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace zor::framework {
namespace {

template <typename T>
bool readAt(const std::string& bytes, size_t offset, T& out) {
  // The second test is a subtraction, made only once the first has passed, so that offset plus
  // size cannot overflow.
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
  std::memcpy(&out, bytes.data() + offset, sizeof(T));
  return true;
}

}  // namespace

std::optional<std::vector<std::string>> exportedNames(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  Elf64_Ehdr header{};
  if (!readAt(bytes, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr))
    return std::nullopt;

  std::vector<std::string> names;
  for (size_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section{};
    if (!readAt(bytes, header.e_shoff + i * sizeof(Elf64_Shdr), section)) return std::nullopt;
    if (section.sh_type != SHT_DYNSYM || section.sh_entsize != sizeof(Elf64_Sym)) continue;
    Elf64_Shdr strings{};
    // sh_link holds the index of the section that carries this table's names.
    if (!readAt(bytes, header.e_shoff + section.sh_link * sizeof(Elf64_Shdr), strings))
      return std::nullopt;
    for (size_t offset = 0; offset + sizeof(Elf64_Sym) <= section.sh_size;
         offset += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol{};
      if (!readAt(bytes, section.sh_offset + offset, symbol)) return std::nullopt;
      const unsigned binding = ELF64_ST_BIND(symbol.st_info);
      if (symbol.st_shndx == SHN_UNDEF || symbol.st_name == 0 ||
          (binding != STB_GLOBAL && binding != STB_WEAK))
        continue;
      const size_t at = strings.sh_offset + symbol.st_name;
      if (at >= bytes.size()) return std::nullopt;
      const char* name = bytes.data() + at;
      // strnlen stops an unterminated name at the end of the file.
      names.emplace_back(name, strnlen(name, bytes.size() - at));
    }
  }
  // Sorted so that callers can binary_search the list; unique drops names that appear in more than
  // one table.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace zor::framework
