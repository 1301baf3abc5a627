#include "idfilcor/wp_index.h"

#include <array>

#include "qxutil/byteorder.h"

namespace qx {
namespace {

constexpr std::uint16_t kIndexFloor = 16;  // the index never starts inside the first 16 bytes
constexpr std::int32_t kCountOffset = 2;   // the entry count, within the index header
constexpr std::int32_t kFirstEntryOffset = 14;
constexpr std::size_t kEntryBytes = 14;
constexpr std::uint8_t kMarkerType = 0x5E;

using Entry = std::array<std::uint8_t, kEntryBytes>;

// Reads up to `length` bytes into the cleared buffer; fsReadN's result read
// as a signed 16-bit number, so that only 1 or more is success.
bool readInto(Stream stream, Entry& entry, std::uint32_t length) {
  entry.fill(0);
  return static_cast<std::int16_t>(fsReadN(stream, entry.data(), length)) > 0;
}

}  // namespace

std::int16_t walkWordPerfectIndex(const Window& b, Stream stream) {
  std::uint16_t index = pcword(b.data() + 14);
  if (index < kIndexFloor) index = kIndexFloor;

  if (fsOpenPerm(stream, 1) < 0) return -1;

  Entry entry{};
  fsSeek(stream, std::int32_t{index} + kCountOffset, 0);
  if (!readInto(stream, entry, 2)) {
    fsClose(stream);
    return -2;
  }
  // m = n - 1 in unsigned 16-bit arithmetic: a count of 0 allows 65535 entries.
  const auto examined = static_cast<std::uint16_t>(pcword(entry.data()) - 1u);

  fsSeek(stream, std::int32_t{index} + kFirstEntryOffset, 0);
  std::int16_t result = 0;
  for (std::uint16_t k = 0; k < examined; ++k) {
    if (!readInto(stream, entry, kEntryBytes)) {
      result = -2;
      break;
    }
    if (entry[1] == kMarkerType && pclong(entry.data() + 6) != 0) {
      result = 488;
      break;
    }
  }
  if (result == 0) result = 239;
  fsClose(stream);
  return result;
}

}  // namespace qx
