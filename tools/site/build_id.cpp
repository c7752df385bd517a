/*
 * Finds the running program's build ID by walking the ELF notes already mapped in its memory,
 * opening no file. The first call to `build_id` has `dl_iterate_phdr` run `read_build_id`, and the
 * string that fills is kept for every later call.
 */
#include "build_id.hpp"

#include <elf.h>
#include <link.h>

#include <cstring>

namespace tamsel::cli {
namespace {

// The hexadecimal ID in the GNU build-ID note of the first object listed, the program.
int read_build_id(dl_phdr_info* info, std::size_t, void* data) {
  auto& id = *static_cast<std::string*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_NOTE) continue;
    const auto* at = reinterpret_cast<const unsigned char*>(info->dlpi_addr + segment.p_vaddr);
    const unsigned char* const end = at + segment.p_memsz;
    while (at + sizeof(ElfW(Nhdr)) <= end) {
      ElfW(Nhdr) note;
      std::memcpy(&note, at, sizeof note);
      const unsigned char* name = at + sizeof note;
      // Names and descriptions are padded to four bytes: a size of 4 stays 4, and 5 becomes 8.
      const unsigned char* description = name + ((note.n_namesz + 3) & ~3u);
      if (description + note.n_descsz > end) break;
      // The size of 4 counts the zero that ends the name, so `memcmp` compares it too.
      if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
          std::memcmp(name, "GNU", 4) == 0) {
        static constexpr char digits[] = "0123456789abcdef";
        for (std::size_t j = 0; j < note.n_descsz; ++j) {
          // High half first: the byte 0xa7 gives "a7".
          id += digits[description[j] >> 4];
          id += digits[description[j] & 15];
        }
        return 1;
      }
      at = description + ((note.n_descsz + 3) & ~3u);
    }
  }
  return 1;  // the program alone
}

}  // namespace

const std::string& build_id() {
  static const std::string id = [] {
    std::string found;
    ::dl_iterate_phdr(read_build_id, &found);
    return found;
  }();
  return id;
}

}  // namespace tamsel::cli
