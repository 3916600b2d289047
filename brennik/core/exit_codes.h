#pragma once
// Exit codes of brennik and brennik-cli (README has the same table).
namespace brennik::exit_code {
constexpr int Ok = 0;              // closed normally / the operation succeeded
constexpr int Fatal = 1;           // a fatal error: no programmer, no chip table, bad table size, ...
constexpr int OutputFailed = 1;    // brennik-cli: standard output or error could not be written
constexpr int UserEnded = 2;       // "Завершить" in the transfer-failure dialog (or the CLI's wait limit)
constexpr int FileError = 3;       // a block of the user's file could not be read or written
constexpr int Usage = 4;           // brennik-cli: bad arguments
constexpr int OperationFailed = 5; // brennik-cli: the operation ran and reported a failure
constexpr int Interrupted = 130;   // ended by SIGINT (Ctrl-C)
// Either program ended by any of its signals exits with 128 + the signal's
// number, as a shell reports a program that the signal killed: 130 for
// SIGINT, 143 for SIGTERM, 129 for SIGHUP. The operation running then is
// stopped and unwinds first.
constexpr int EndedBySignal(int signal) { return 128 + signal; }
}  // namespace brennik::exit_code
