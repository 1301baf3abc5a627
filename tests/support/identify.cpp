/*
 * Runs the module's FindType over a file on disk; bytes held in memory first go into a temporary
 * directory that lives until the answer is back.
 */
#include "support/identify.h"

#include <stdexcept>

#include "idfilcor/detectors.h"
#include "qxio/stream.h"

namespace qxtest {

std::int16_t findTypeOfPath(const std::string& path) {
  const qx::Stream stream = qx::fsNew(path.c_str(), 0, 0, 0, 0);
  if (stream == 0) throw std::runtime_error("fsNew failed for " + path);
  const std::int16_t answer = qx::FindType(stream);
  qx::fsDispose(stream);
  return answer;
}

std::int16_t findTypeOf(const Bytes& content, const std::string& name) {
  TempDir dir;
  return findTypeOfPath(dir.write(name, content));
}

}  // namespace qxtest
