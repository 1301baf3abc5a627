// qxid_small_blocks: a host stream whose block is smaller than the 292-byte
// stream record. The module must refuse it as an unusable stream (1888,
// format -1) and neither read its path from past the block nor write there.
// A 32-bit host builds the blocks with GlobalAlloc and may claim the full
// record in the size prefix: only the block's real size counts; a movable
// block of 0 bytes cannot even be locked. A 64-bit host takes its blocks
// from qxAlloc.
//
// Writes past a block are caught by the heap's tail check: run under
// WINEDEBUG=warn+heap, where the bytes after every heap block carry a
// pattern that HeapValidate checks.
//
//   qxid_small_blocks
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "module.h"
#include "report.h"

namespace {

using namespace qxtest;

struct Case {
  const char* label;
  std::uint32_t bytes;   // the block's size: on 32 bits size prefix included
  std::int32_t claimed;  // what a 32-bit host writes into a prefix that fits
};

constexpr Case kCases[] = {
#if defined(_WIN64)
    {"qxAlloc(8)", 8, 0},
    {"qxAlloc(0)", 0, 0},
#else
    {"12-byte block, an 8-byte payload", 12, 8},
    {"4-byte block, an empty payload", 4, 0},
    {"8-byte block claiming a whole record", 8, static_cast<std::int32_t>(kStreamRecordSize)},
    {"4-byte block claiming a whole record", 4, static_cast<std::int32_t>(kStreamRecordSize)},
    {"0-byte block, nothing to lock", 0, 0},
#endif
};

// Whether heap blocks carry the tail pattern that HeapValidate checks.
bool tailChecked() {
  auto* probe = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, 1));
  if (probe == nullptr) return false;
  const bool checked = probe[1] == 0xAB && probe[2] == 0xAB && probe[3] == 0xAB;
  HeapFree(GetProcessHeap(), 0, probe);
  return checked;
}

// Sets a stream record's first bytes (closed, no error) as far as the
// payload has any.
void closedRecord(unsigned char* payload, std::uint32_t size) {
  const std::int32_t closed = -1;
  std::memcpy(payload, &closed, size < sizeof closed ? size : sizeof closed);
  if (size > sizeof closed) std::memset(payload + sizeof closed, 0, size - sizeof closed);
}

// The block of a case; 0 when there is none.
QxHandle smallBlock(const StreamMemory& memory, const Case& c) {
#if defined(_WIN64)
  const QxHandle block = memory.alloc(c.bytes);
  unsigned char* payload = block == 0 ? nullptr : memory.lock(block);
  if (payload != nullptr) {
    closedRecord(payload, c.bytes);
    memory.unlock(block);
  }
  return block;
#else
  (void)memory;
  HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, c.bytes);
  if (global == nullptr) return 0;
  auto* base = static_cast<unsigned char*>(GlobalLock(global));
  if (base != nullptr) {
    if (c.bytes >= sizeof c.claimed) {
      std::memcpy(base, &c.claimed, sizeof c.claimed);
      closedRecord(base + sizeof c.claimed, c.bytes - sizeof c.claimed);
    }
    GlobalUnlock(global);
  }
  return static_cast<QxHandle>(reinterpret_cast<std::uintptr_t>(global));
#endif
}

}  // namespace

int main() {
  Report report;
  if (!tailChecked()) {
    report.fail("heap blocks carry no tail pattern: run with WINEDEBUG=warn+heap");
    return 1;
  }
  const Module module;
  if (!module.usable()) {
    report.fail("cannot load qxid.dll or it lacks an export (error %lu)", GetLastError());
    return 2;
  }
  for (const Case& c : kCases) {
    const QxHandle block = smallBlock(module.memory(), c);
    if (block == 0) {
      report.fail("%s: the block could not be made", c.label);
      continue;
    }
    QxRequest request;
    std::memset(&request, 0, sizeof request);
    request.fileStream = block;
    const Answer answer = answerOf(module.recognize(request), request);
    if (answer != Answer::openFailed()) {
      report.fail("%s: answered %s, expected the unusable stream's %s", c.label, answer.text().c_str(),
                  Answer::openFailed().text().c_str());
    }
    if (!HeapValidate(GetProcessHeap(), 0, nullptr)) report.fail("%s: the heap was written past a block", c.label);
    module.memory().free(block);
  }
  return report.finish("%u blocks smaller than a stream record refused",
                       static_cast<unsigned>(sizeof kCases / sizeof kCases[0]));
}
