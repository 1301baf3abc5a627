/*
 * Assembles bytes at chosen offsets and hands them out as a fixed-size window or as a file. Each
 * run reserves its range through at, which grows the buffer with zeros, and is then copied over
 * it, so a later run replaces an earlier one where they overlap. The count is held apart from the
 * bytes: it sets the length of file but does not affect window.
 */
#include "support/window_builder.h"

#include <algorithm>
#include <stdexcept>

namespace qxtest {
namespace {

std::uint8_t hexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  throw std::invalid_argument("window builder: not a hexadecimal digit");
}

}  // namespace

// The pointer is good only until the next call, as growth may move the buffer. A length of 0 still
// extends the buffer to offset, which atLeast relies on.
std::uint8_t* WindowBuilder::at(std::size_t offset, std::size_t length) {
  if (written_.size() < offset + length) written_.resize(offset + length, 0);
  return written_.data() + offset;
}

WindowBuilder& WindowBuilder::count(std::int32_t n) {
  // A negative n counts as unset, so n() falls back to the number of bytes written.
  count_ = n;
  return *this;
}

WindowBuilder& WindowBuilder::text(std::size_t offset, std::string_view run) {
  std::copy(run.begin(), run.end(), at(offset, run.size()));
  return *this;
}

WindowBuilder& WindowBuilder::hex(std::size_t offset, std::string_view pairs) {
  // Collected apart, so bad input throws before the buffer changes.
  Bytes run;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (pairs[i] == ' ') continue;
    // Spaces may separate pairs but not split one: "FF 57" gives two bytes, while "F F" throws in
    // hexDigit.
    if (i + 1 >= pairs.size()) throw std::invalid_argument("window builder: an odd hexadecimal digit");
    run.push_back(static_cast<std::uint8_t>(hexDigit(pairs[i]) * 16 + hexDigit(pairs[i + 1])));
    ++i;
  }
  return bytes(offset, run);
}

WindowBuilder& WindowBuilder::bytes(std::size_t offset, std::initializer_list<std::uint8_t> run) {
  std::copy(run.begin(), run.end(), at(offset, run.size()));
  return *this;
}

WindowBuilder& WindowBuilder::bytes(std::size_t offset, const Bytes& run) {
  std::copy(run.begin(), run.end(), at(offset, run.size()));
  return *this;
}

WindowBuilder& WindowBuilder::fill(std::size_t offset, std::size_t length, std::uint8_t value) {
  std::fill_n(at(offset, length), length, value);
  return *this;
}

WindowBuilder& WindowBuilder::le16(std::size_t offset, std::uint16_t value) {
  return bytes(offset, {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)});
}

WindowBuilder& WindowBuilder::le32(std::size_t offset, std::uint32_t value) {
  return bytes(offset, {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)});
}

WindowBuilder& WindowBuilder::be16(std::size_t offset, std::uint16_t value) {
  return bytes(offset, {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

WindowBuilder& WindowBuilder::be32(std::size_t offset, std::uint32_t value) {
  return bytes(offset, {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                        static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

WindowBuilder& WindowBuilder::atLeast(std::size_t length) {
  at(length, 0);
  return *this;
}

WindowBuilder::~WindowBuilder() { keepAsFixture(file()); }

qx::Window WindowBuilder::window() const {
  qx::Window window{};
  std::copy_n(written_.begin(), std::min(written_.size(), window.size()), window.begin());
  return window;
}

Bytes WindowBuilder::file() const {
  Bytes file = written_;
  // With 4 bytes written, a count of 10 appends six zeros and a count of 2 drops the last two
  // bytes.
  file.resize(static_cast<std::size_t>(std::max<std::int32_t>(n(), 0)), 0);
  return file;
}

qx::Window windowRead(const Bytes& file, std::size_t read) {
  qx::Window window{};
  // The smallest bound wins: a 10-byte file with read at 4 fills at most 4 bytes.
  std::copy_n(file.begin(), std::min({file.size(), read, window.size()}), window.begin());
  return window;
}

// The chained call returns a reference to the temporary, so the result is a copy, and the
// temporary's destructor passes this first run to keepAsFixture by itself.
WindowBuilder hex(std::size_t offset, std::string_view pairs) { return WindowBuilder().hex(offset, pairs); }

WindowBuilder text(std::size_t offset, std::string_view run) { return WindowBuilder().text(offset, run); }

}  // namespace qxtest
