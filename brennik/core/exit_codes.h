#pragma once
// Exit codes of brennik and brennik-cli (README has the same table).
namespace brennik::exit_code {
constexpr int Ok = 0;              // closed normally / the operation succeeded
constexpr int Fatal = 1;           // a fatal error: no programmer, no chip table, bad table size, ...
constexpr int UserEnded = 2;       // "Завершить" in the transfer-failure dialog (or the CLI's wait limit)
constexpr int FileError = 3;       // a block of the user's file could not be read or written
constexpr int Usage = 4;           // brennik-cli: bad arguments
constexpr int OperationFailed = 5; // brennik-cli: the operation ran and reported a failure
}  // namespace brennik::exit_code
