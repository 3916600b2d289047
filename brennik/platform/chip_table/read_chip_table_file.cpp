/*
 * Reads every record of a chip table as texts, either from a path or from bytes in memory. The
 * bytes are written to an anonymous in-memory file and read back through its /proc path by
 * readChipTableFile.
 */
#include "brennik/platform/chip_table/read_chip_table_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include "brennik/core/chip_table.h"
#include "brennik/platform/chip_table/paradox_chip_table.h"

namespace brennik::chip_table {

ChipTableContents readChipTableFile(const std::string& path) {
  ParadoxChipTable table(path);
  const std::unique_ptr<ParadoxCursor> cursor = table.openParadox();
  ChipTableContents contents;
  contents.fieldNames = cursor->fieldNames();
  // An empty table gives field names and no records; otherwise the loop reads a record, then stops
  // at the last one before calling next.
  if (cursor->empty()) return contents;
  for (;;) {
    std::vector<std::string> record;
    // A NULL field becomes an empty string.
    for (const std::string& name : contents.fieldNames) record.push_back(cursor->field(name).value_or(std::string()));
    contents.records.push_back(std::move(record));
    if (cursor->atLast()) break;
    cursor->next();
  }
  return contents;
}

ChipTableContents readChipTableBytes(std::span<const unsigned char> bytes) {
  struct Descriptor {
    int fd;
    ~Descriptor() {
      if (fd >= 0) ::close(fd);
    }
  } memory{::memfd_create("chips.db", MFD_CLOEXEC)};
  if (memory.fd < 0) throw ChipTableError("cannot make an in-memory file");
  std::size_t written = 0;
  // write may take fewer bytes than asked, so the loop resumes where the last write stopped.
  while (written < bytes.size()) {
    const ssize_t n = ::write(memory.fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) throw ChipTableError("cannot fill an in-memory file");
    written += static_cast<std::size_t>(n);
  }
  // Opening by path gives a new file position at the start, and memory closes the descriptor only
  // after the read returns.
  return readChipTableFile("/proc/self/fd/" + std::to_string(memory.fd));
}

}  // namespace brennik::chip_table
