#pragma once
// A write's data phase outlives the process that opened it when that process
// is killed: the programmer goes on expecting the blocks it was promised and
// would take the next command as data. The process therefore keeps a record
// of what it still owes, and the next run finishes exactly that, and sends
// no data at all without one. Where the record lives (a file per programmer)
// is the platform's business.
#include <cstdint>
#include <string>

namespace brennik {

struct OpenWrite {
  std::uint32_t total = 0;  // data blocks of the write
  std::uint32_t taken = 0;  // blocks the programmer confirmed; the next may be on its way
};

// What an earlier run left on this programmer.
struct LeftOpen {
  enum class Kind {
    None,         // no record: nothing to finish, no data goes out
    Owed,         // its writer is gone: `write` is what it still owes
    WriterAlive,  // another process is in that write: leave it (detail: its PID)
    Replugged,    // the programmer was replugged since: it expects nothing
    Damaged,      // the record cannot be read (detail: why): ignored
  };
  Kind kind = Kind::None;
  OpenWrite write{};
  std::string detail{};
};

class OpenWriteRecord {
 public:
  virtual ~OpenWriteRecord() = default;
  // The write is in its data phase: kept before each block goes out.
  virtual void keep(const OpenWrite& write) = 0;
  // The write's status answer came: nothing is owed.
  virtual void clear() = 0;
  // What an earlier run left, read once at start. A record of a gone
  // writer stays until clear(); a damaged or outdated one is dropped.
  virtual LeftOpen takeLeftOpen() = 0;
};

}  // namespace brennik
