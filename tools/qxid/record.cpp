#include "record.h"

#include "failure_reason.h"

namespace qxcli {

Record process(Item item, bool explain) {
  Record record;
  record.path = std::move(item.path);
  if (!item.skipped.empty()) {
    record.problem = std::move(item.skipped);
    return record;
  }
  record.identified = true;
  record.answer = identify(record.path, explain);
  if (!wasRead(record.answer)) record.problem = failureReason(record.path, record.answer.result);
  return record;
}

}  // namespace qxcli
