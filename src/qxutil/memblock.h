// Memory blocks: size-prefixed movable allocations reached through a handle.
// Storage is a 32-bit signed payload size followed by the payload; a lock pins
// the block and yields the payload address until the matching unlock.
#pragma once

#include <cstdint>

#include "qxid/qxid.h"

extern "C" {
QXID_API QxHandle QXID_CALL qxAlloc(std::int32_t size);
QXID_API void* QXID_CALL qxLock(QxHandle block);
QXID_API void QXID_CALL qxUnlock(QxHandle block);
QXID_API void QXID_CALL qxFree(QxHandle block);
std::int32_t qxGetSize(QxHandle block);
// The payload bytes the block really has, which a caller can trust where the
// stored size is whatever a host wrote there; 0 for an unknown handle.
std::uint32_t qxCapacity(QxHandle block);
// The block grown (or, for a negative length, shortened) by length bytes
// copied from source; the handle to use from then on, or 0 with the old block
// untouched.
QxHandle qxAppend(const void* source, QxHandle block, std::int32_t length);
}
