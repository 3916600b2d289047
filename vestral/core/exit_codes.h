#pragma once
// Exit codes of vestral (README has the same table).
namespace vestral::exit_code {
constexpr int Ok = 0;             // did what was asked (help shown included)
constexpr int Error = 1;          // the error path: port, file
constexpr int BadOption = 2;      // an option value refused
constexpr int SyncFailed = 3;     // synchronisation failed
constexpr int Locked = 4;         // chip locked, or a lock / boot-status record refused with "P"
constexpr int BadHexFile = 5;     // HEX file missing or with bad lines
constexpr int VerifyFailed = 6;   // verification or read failed
constexpr int NotConfirmed = 7;   // an erase, lock or boot-status record answered with neither "." nor "P", or not at all
constexpr int Aborted = 130;      // stopped by the user (Ctrl-C, SIGTERM, SIGHUP)
}  // namespace vestral::exit_code
