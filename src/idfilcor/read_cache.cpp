#include "idfilcor/read_cache.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace qx {
namespace {

constexpr std::int64_t kHighestFileOffset = std::numeric_limits<std::int32_t>::max();

}  // namespace

bool ReadCache::read(std::int64_t offset, void* buffer, std::int16_t count) {
  if (offset < 0 || offset > kHighestFileOffset) return false;
  auto* out = static_cast<std::uint8_t*>(buffer);
  const std::int64_t end = offset + count;
  // A read that would cost more page reads than itself is made directly.
  int missing = 0;
  for (std::int64_t number = offset / kPageBytes; number <= (end - 1) / kPageBytes; ++number) {
    if (holds(number) == nullptr) ++missing;
  }
  if (missing > 1) return readDirectly(offset, buffer, count);
  for (std::int64_t at = offset; at < end;) {
    const std::int64_t number = at / kPageBytes;
    const std::int64_t within = at - number * kPageBytes;
    const std::int64_t piece = std::min(end - at, kPageBytes - within);
    const Page* held = page(number);
    if (held == nullptr || held->length < within + piece) return readDirectly(offset, buffer, count);
    std::memcpy(out + (at - offset), held->bytes + within, static_cast<std::size_t>(piece));
    at += piece;
  }
  return true;
}

const ReadCache::Page* ReadCache::holds(std::int64_t number) const {
  if (!slots_) return nullptr;
  const std::unique_ptr<Page>& slot = slots_[static_cast<std::size_t>(number % kSlots)];
  return slot && slot->number == number ? slot.get() : nullptr;
}

const ReadCache::Page* ReadCache::page(std::int64_t number) {
  if (const Page* held = holds(number)) return held;
  const std::int64_t start = number * kPageBytes;
  if (start > kHighestFileOffset) return nullptr;
  if (!slots_) {
    slots_.reset(new (std::nothrow) std::unique_ptr<Page>[kSlots]());
    if (!slots_) return nullptr;
  }
  std::unique_ptr<Page>& slot = slots_[static_cast<std::size_t>(number % kSlots)];
  if (!slot) {
    slot.reset(new (std::nothrow) Page);
    if (!slot) return nullptr;
  }
  slot->number = -1;
  if (fsSeek(stream_, static_cast<std::int32_t>(start), 0) < 0) return nullptr;
  const std::int16_t got = fsRead(stream_, slot->bytes, kPageBytes);
  // Nothing delivered past the end of the file is a page of no bytes.
  if (got < 0 && got != fsEofErr) return nullptr;
  slot->number = number;
  slot->length = std::max<std::int16_t>(got, 0);
  return slot.get();
}

bool ReadCache::readDirectly(std::int64_t offset, void* buffer, std::int16_t count) const {
  if (fsSeek(stream_, static_cast<std::int32_t>(offset), 0) < 0) return false;
  return fsRead(stream_, buffer, static_cast<std::uint32_t>(count)) == count;
}

}  // namespace qx
