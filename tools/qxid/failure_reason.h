// Why the module could not read a file, in words for people: the module only
// says that an open or a read failed, so the tool retries them itself.
#pragma once

#include <cstdint>
#include <string>

#include "directory_handle.h"

namespace qxcli {

// For a failed answer (Recognize's 1888, 1889 or -1): "cannot open:
// Permission denied", "empty file", "cannot read: Input/output error", ...
// The file is opened again in its directory when the walk found it there.
std::string failureReason(const std::string& path, const DirectoryHandle* directory, std::int32_t result);

inline constexpr char kEmptyFile[] = "empty file";
// For a failed answer on a file whose start reads.
std::string failureOfReadableFile(std::int32_t result);

}  // namespace qxcli
