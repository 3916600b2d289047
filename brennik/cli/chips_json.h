#pragma once
// brennik-cli --json chips list: the records as one JSON document.
#include <string>
#include <vector>

#include "brennik/platform/chip_table/chip_record.h"

namespace brennik::cli {

// {"chips": [{"code", "name", "size", "t_erase", "t_write", "type"}]}, every
// value the table's text.
std::string ChipRecordsJson(const std::vector<chip_table::ChipRecord>& records);

}  // namespace brennik::cli
