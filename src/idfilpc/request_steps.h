// The steps every entry shares: the record cleared, the shortcut answered
// from the name alone, FindType's answer turned into a result code and the
// catalogue's texts. The entries differ only in the file FindType reads.
#pragma once

#include <cstdint>
#include <optional>

#include "qxid/qxid.h"

namespace qx {

class RequestFile {
 public:
  // FindType's answer for the entry's file, or nothing when there is no file
  // to identify. `name` is the record's filePath when it is usable (zero-
  // terminated within its field and short enough for a stream), null when
  // it is not; `extension` is then name's extension without its dot, split
  // once for the whole identification, for a stream made from name. The
  // call runs inside one FileReuseScope.
  virtual std::optional<std::int16_t> findType(const char* name, const char* extension) const = 0;

 protected:
  ~RequestFile() = default;
};

// The entry's result code with the record filled as Recognize fills it: -1
// for a null record or when there is no file; nothing is ever thrown.
std::int32_t recognizeRequest(QxRequest* request, const RequestFile& file) noexcept;

}  // namespace qx
