#include "brennik/platform/chip_table/table_target.h"

#include <filesystem>
#include <system_error>

#include "brennik/platform/chip_table/paradox_chip_table.h"

namespace brennik::chip_table {

std::string TableTarget::readPath() const {
  std::error_code ec;
  if (installedSample && !userTable.empty() && std::filesystem::is_regular_file(userTable, ec)) return userTable;
  return path;
}

TableTarget tableTarget(const data_files::TableLocation& found, const data_files::LookupPlaces& places) {
  TableTarget target(found.path.string());
  // The sample is the sample however it was reached: from its own folder as
  // the working directory, through a link, or named with --chips.
  std::error_code ec;
  const auto installed = data_files::InstalledChipTable(places);
  const bool isSample = found.source == data_files::TableSource::Installed ||
                        (!installed.empty() && std::filesystem::equivalent(found.path, installed, ec) && !ec);
  if (isSample) {
    target.installedSample = true;
    if (!places.userDataHome.empty()) {
      target.userTable = (places.userDataHome / "brennik" / data_files::ChipTableName).string();
    }
  }
  return target;
}

std::unique_ptr<ChipTableCursor> TargetChipTable::open() { return ParadoxChipTable(target_.readPath()).open(); }

}  // namespace brennik::chip_table
