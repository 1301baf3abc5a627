#include "record.h"

#include <sys/stat.h>

#include "failure_reason.h"
#include "long_path.h"
#include "standard_input.h"

namespace qxcli {

void examine(Item& item) {
  item.unexamined = false;
  struct stat info {};
  // One that cannot be looked at goes to the module, which answers "cannot
  // open", or names a shortcut by its extension alone (it need not exist).
  if (statAnyLength(item.path, info, true) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    item.skipped = kDirectoryNotWalked;
  } else if (!S_ISREG(info.st_mode)) {
    item.skipped = kNotRegular;
  }
}

Record process(Item item, bool explain) {
  if (item.standardInput) return identifyStandardInput(*item.standardInput, explain);
  Record record;
  record.path = std::move(item.path);
  if (!item.skipped.empty()) {
    record.problem = std::move(item.skipped);
    return record;
  }
  record.identified = true;
  const DirectoryHandle* directory = item.directory.get();
  record.answer = directory != nullptr ? identifyEntry(*directory, record.path, explain) : identify(record.path, explain);
  if (!wasRead(record.answer)) record.problem = failureReason(record.path, directory, record.answer.result);
  return record;
}

}  // namespace qxcli
