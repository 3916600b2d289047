#pragma once
// brennik-cli --json chips list: the records as one JSON document.
#include <string>
#include <vector>

#include "brennik/platform/chip_table/chip_record.h"

namespace brennik::cli {

// {"chips": [{"code", "name", "size", "t_erase", "t_write", "type"}],
// "exit_code", "reason"}, every record's value the table's text; a table
// that could not be read gives no chips, its exit code and why.
std::string ChipRecordsJson(const std::vector<chip_table::ChipRecord>& records, int exitCode = 0,
                            const std::string& reason = {});

}  // namespace brennik::cli
