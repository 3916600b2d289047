/*
 * Builds the chips list document by hand, with Quote escaping each value, so every record field is
 * a JSON string.
 */
#include "brennik/cli/chips_json.h"

#include "common/json_line.h"

namespace brennik::cli {

std::string ChipRecordsJson(const std::vector<chip_table::ChipRecord>& records, int exitCode,
                            const std::string& reason) {
  using chiptools::json::Quote;
  std::string json = "{\"chips\": [";
  for (std::size_t k = 0; k < records.size(); ++k) {
    const chip_table::ChipRecord& r = records[k];
    json += (k == 0 ? "" : ", ");
    json += "{\"code\": " + Quote(r.code) + ", \"name\": " + Quote(r.name) + ", \"size\": " + Quote(r.size) +
            ", \"t_erase\": " + Quote(r.tErase) + ", \"t_write\": " + Quote(r.tWrite) + ", \"type\": " +
            Quote(r.type) + "}";
  }
  // An empty reason is written as null rather than "", so the two cannot be told apart; the
  // document ends with a newline.
  return json + "], \"exit_code\": " + std::to_string(exitCode) +
         ", \"reason\": " + (reason.empty() ? std::string("null") : Quote(reason)) + "}\n";
}

}  // namespace brennik::cli
