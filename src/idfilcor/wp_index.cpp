#include "idfilcor/wp_index.h"

#include <array>

#include "idfilcor/format_ids.h"

namespace qx {
namespace {

using Entry = std::array<std::uint8_t, wpindex::kEntryBytes>;

// Reads up to `length` bytes into the cleared buffer; fsReadN's result read
// as a signed 16-bit number, so that only 1 or more is success.
bool readInto(Stream stream, Entry& entry, std::uint32_t length) {
  entry.fill(0);
  return static_cast<std::int16_t>(fsReadN(stream, entry.data(), length)) > 0;
}

}  // namespace

std::int16_t walkWordPerfectIndex(std::span<const std::uint8_t> header, Stream stream) {
  const std::uint16_t index = wpindex::start(header);

  if (fsOpenPerm(stream, 1) < 0) return -1;

  Entry entry{};
  fsSeek(stream, std::int32_t{index} + wpindex::kCountOffset, 0);
  if (!readInto(stream, entry, 2)) {
    fsClose(stream);
    return -2;
  }
  // m = n - 1 in unsigned 16-bit arithmetic: a count of 0 allows 65535 entries.
  const auto examined = static_cast<std::uint16_t>(pcword(entry.data()) - 1u);

  fsSeek(stream, std::int32_t{index} + wpindex::kFirstEntryOffset, 0);
  std::int16_t result = 0;
  for (std::uint16_t k = 0; k < examined; ++k) {
    if (!readInto(stream, entry, wpindex::kEntryBytes)) {
      result = -2;
      break;
    }
    if (wpindex::marksVersion9(entry)) {
      result = fmt::WordPefectforWindows90;
      break;
    }
  }
  if (result == 0) result = fmt::WordPerfect6061;
  fsClose(stream);
  return result;
}

}  // namespace qx
