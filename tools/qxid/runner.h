// Runs the identifications of a stream of items and hands the records to the
// report in input order, on the calling thread or on a pool of threads.
#pragma once

#include <memory>

#include "record.h"
#include "report.h"

namespace qxcli {

class Runner {
 public:
  virtual ~Runner() = default;
  virtual void add(Item item) = 0;
  // Hands over what was added so far; called before the walk may wait (for
  // input or for a directory), so that no item waits with it.
  virtual void flush() = 0;
  // Waits until every record added has been reported.
  virtual void finish() = 0;
};

// jobs 1: everything on the calling thread, one file after the other.
std::unique_ptr<Runner> makeRunner(unsigned jobs, bool explain, Report& report);

}  // namespace qxcli
