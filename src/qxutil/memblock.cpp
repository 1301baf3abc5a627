/*
 * Puts a four-byte payload size in front of each block taken from the platform's global memory;
 * locking hands out the address just past it. Allocation and append write that prefix under a
 * short lock of their own. Capacity is derived from the platform's block size instead and does not
 * read the prefix.
 */
#include "qxutil/memblock.h"

#include <cstring>

#include "platform/platform.h"

namespace {
constexpr std::uint32_t kPrefix = 4;

void writeSize(void* base, std::int32_t size) { std::memcpy(base, &size, sizeof size); }
}  // namespace

extern "C" {

QxHandle QXID_CALL qxAlloc(std::int32_t size) {
  if (size < 0) return 0;
  const auto bytes = static_cast<std::uint32_t>(size) + kPrefix;
  if (bytes < kPrefix) return 0;
  const QxHandle block = qx::platform::globalAlloc(bytes);
  if (block == 0) return 0;
  void* base = qx::platform::globalLock(block);
  if (base == nullptr) {
    // The caller never receives this handle, so the block has to be freed here.
    qx::platform::globalFree(block);
    return 0;
  }
  writeSize(base, size);
  qx::platform::globalUnlock(block);
  return block;
}

void* QXID_CALL qxLock(QxHandle block) {
  auto* base = static_cast<unsigned char*>(qx::platform::globalLock(block));
  return base == nullptr ? nullptr : base + kPrefix;
}

void QXID_CALL qxUnlock(QxHandle block) { qx::platform::globalUnlock(block); }

void QXID_CALL qxFree(QxHandle block) { qx::platform::globalFree(block); }

// Gives 0 both for an empty payload and for a block that cannot be locked, so the result alone
// does not tell them apart.
std::int32_t qxGetSize(QxHandle block) {
  const void* base = qx::platform::globalLock(block);
  if (base == nullptr) return 0;
  std::int32_t size;
  std::memcpy(&size, base, sizeof size);
  qx::platform::globalUnlock(block);
  return size;
}

std::uint32_t qxCapacity(QxHandle block) {
  const std::uint32_t bytes = qx::platform::globalSize(block);
  return bytes < kPrefix ? 0 : bytes - kPrefix;
}

QxHandle qxAppend(const void* source, QxHandle block, std::int32_t length) {
  const std::int32_t old = qxGetSize(block);
  // 32-bit signed sum; an overflow is caught by the sign test, as the
  // wrapped value the platform would compute is negative.
  const auto grown = static_cast<std::int32_t>(static_cast<std::uint32_t>(old) +
                                               static_cast<std::uint32_t>(length));
  if (grown < 0) return 0;
  const std::uint32_t bytes = static_cast<std::uint32_t>(grown) + kPrefix;
  // The largest payload accepted is 0x7FFFFFFA, 0x7FFFFFFE bytes with the prefix; one byte more is
  // refused.
  if (bytes >= 0x7FFFFFFFu) return 0;
  const QxHandle resized = qx::platform::globalReAlloc(block, bytes);
  if (resized == 0) return 0;
  auto* base = static_cast<unsigned char*>(qx::platform::globalLock(resized));
  if (base == nullptr) return 0;
  writeSize(base, grown);
  // A negative length copies nothing and leaves source unread: 10 stored bytes and -4 keep the
  // first 6.
  if (length > 0) std::memcpy(base + kPrefix + old, source, static_cast<std::uint32_t>(length));
  qx::platform::globalUnlock(resized);
  return resized;
}

}  // extern "C"
