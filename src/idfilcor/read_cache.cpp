#include "idfilcor/read_cache.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace qx {
namespace {

constexpr std::int64_t kHighestFileOffset = std::numeric_limits<std::int32_t>::max();

thread_local std::uint64_t fileReadCount = 0;

}  // namespace

std::uint64_t ReadCache::fileReads() { return fileReadCount; }

bool ReadCache::read(std::int64_t offset, void* buffer, std::int16_t count) {
  if (offset < 0 || offset > kHighestFileOffset) return false;
  auto* out = static_cast<std::uint8_t*>(buffer);
  const std::int64_t end = offset + count;
  // Most reads lie in one page that is held.
  const std::int64_t first = offset / kPageBytes;
  if (first == (end - 1) / kPageBytes) {
    Page* held = holds(first);
    const std::int64_t within = offset - first * kPageBytes;
    if (held != nullptr && held->length >= within + count) {
      held->lastUse = ++uses_;
      std::memcpy(out, held->bytes + within, static_cast<std::size_t>(count));
      return true;
    }
  }
  // A read that would cost more page reads than itself is made directly.
  int missing = 0;
  for (std::int64_t number = first; number <= (end - 1) / kPageBytes; ++number) {
    if (holds(number) == nullptr) ++missing;
  }
  if (missing > 1) return readDirectly(stream_, offset, buffer, count);
  for (std::int64_t at = offset; at < end;) {
    const std::int64_t number = at / kPageBytes;
    const std::int64_t within = at - number * kPageBytes;
    const std::int64_t piece = std::min(end - at, kPageBytes - within);
    const Page* held = page(number);
    if (held == nullptr || held->length < within + piece) return readDirectly(stream_, offset, buffer, count);
    std::memcpy(out + (at - offset), held->bytes + within, static_cast<std::size_t>(piece));
    at += piece;
  }
  return true;
}

ReadCache::Page* ReadCache::holds(std::int64_t number) const {
  if (!slots_) return nullptr;
  const std::size_t set = static_cast<std::size_t>(number % kSets) * kWays;
  for (std::size_t way = set; way < set + kWays; ++way) {
    Page* held = slots_[way].get();
    if (held != nullptr && held->number == number) return held;
  }
  return nullptr;
}

const ReadCache::Page* ReadCache::page(std::int64_t number) {
  if (Page* held = holds(number)) {
    held->lastUse = ++uses_;
    return held;
  }
  const std::int64_t start = number * kPageBytes;
  if (start > kHighestFileOffset) return nullptr;
  if (!slots_) {
    slots_.reset(new (std::nothrow) std::unique_ptr<Page>[kSets * kWays]());
    if (!slots_) return nullptr;
  }
  // An empty way if there is one, else the one least recently used.
  const std::size_t set = static_cast<std::size_t>(number % kSets) * kWays;
  std::unique_ptr<Page>* victim = &slots_[set];
  for (std::size_t way = set; way < set + kWays && *victim; ++way) {
    if (!slots_[way] || slots_[way]->lastUse < (*victim)->lastUse) victim = &slots_[way];
  }
  std::unique_ptr<Page>& slot = *victim;
  if (!slot) {
    slot.reset(new (std::nothrow) Page);
    if (!slot) return nullptr;
  }
  slot->number = -1;
  ++fileReadCount;
  if (fsSeek(stream_, static_cast<std::int32_t>(start), 0) < 0) return nullptr;
  const std::int16_t got = fsRead(stream_, slot->bytes, kPageBytes);
  // Nothing delivered past the end of the file is a page of no bytes.
  if (got < 0 && got != fsEofErr) return nullptr;
  slot->number = number;
  slot->length = std::max<std::int16_t>(got, 0);
  slot->lastUse = ++uses_;
  return slot.get();
}

bool ReadCache::readDirectly(Stream stream, std::int64_t offset, void* buffer, std::int16_t count) {
  if (offset < std::numeric_limits<std::int32_t>::min() || offset > kHighestFileOffset) return false;
  ++fileReadCount;
  if (fsSeek(stream, static_cast<std::int32_t>(offset), 0) < 0) return false;
  return fsRead(stream, buffer, static_cast<std::uint32_t>(count)) == count;
}

}  // namespace qx
