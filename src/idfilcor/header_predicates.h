// Conditions of the header rules that the byte words of the rule vocabulary
// cannot say: the fields of the Works bit-field word, the BOBO kind byte at
// its generation's offset, a 32-bit word that is not zero.
#pragma once

#include <cstddef>
#include <cstdint>

#include "idfilcor/detectors.h"
#include "idfilcor/rules.h"
#include "idfilcor/signatures.h"
#include "qxutil/byteorder.h"

namespace qx::header {

// Works bit-field word at le16(Offset): M = Middle and U = Upper.
template <std::size_t Offset, unsigned Middle, unsigned Upper>
bool worksFieldsAre(const rules::Context& ctx) {
  static_assert(Offset + 2 <= kFirstWindowRead, "header rules read the first window");
  const signatures::WorksBits w = signatures::worksBits(ctx.b, Offset);
  return w.middle == Middle && w.upper == Upper;
}

// Works bit-field word at le16(Offset): M <= MiddleAtMost and U = Upper.
template <std::size_t Offset, unsigned MiddleAtMost, unsigned Upper>
bool worksFieldsUpTo(const rules::Context& ctx) {
  static_assert(Offset + 2 <= kFirstWindowRead, "header rules read the first window");
  const signatures::WorksBits w = signatures::worksBits(ctx.b, Offset);
  return w.middle <= MiddleAtMost && w.upper == Upper;
}

// The BOBO kind byte, read at the kind offset of the generation byte b[0].
// A generation the cascade does not know has no kind byte.
template <std::uint8_t Kind>
bool boboKindIs(const rules::Context& ctx) {
  const auto kind = signatures::boboKind(ctx.b);
  return kind && *kind == Kind;
}

// le32(Offset) is not zero.
template <std::size_t Offset>
bool le32NotZero(const rules::Context& ctx) {
  static_assert(Offset + 4 <= kFirstWindowRead, "header rules read the first window");
  return pclong(ctx.b.data() + Offset) != 0;
}

}  // namespace qx::header
