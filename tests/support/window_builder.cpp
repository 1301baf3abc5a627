#include "support/window_builder.h"

#include <algorithm>
#include <stdexcept>

namespace qxtest {

void WindowBuilder::touch(std::size_t end) {
  if (end > window_.size()) throw std::out_of_range("window builder: past the window");
  end_ = std::max(end_, end);
}

WindowBuilder& WindowBuilder::count(std::int32_t n) {
  count_ = n;
  return *this;
}

WindowBuilder& WindowBuilder::text(std::size_t offset, std::string_view run) {
  touch(offset + run.size());
  std::copy(run.begin(), run.end(), window_.begin() + static_cast<std::ptrdiff_t>(offset));
  return *this;
}

WindowBuilder& WindowBuilder::bytes(std::size_t offset, std::initializer_list<std::uint8_t> run) {
  touch(offset + run.size());
  std::copy(run.begin(), run.end(), window_.begin() + static_cast<std::ptrdiff_t>(offset));
  return *this;
}

WindowBuilder& WindowBuilder::fill(std::size_t offset, std::size_t length, std::uint8_t value) {
  touch(offset + length);
  std::fill_n(window_.begin() + static_cast<std::ptrdiff_t>(offset), length, value);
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

WindowBuilder::~WindowBuilder() { keepAsFixture(file()); }

Bytes WindowBuilder::file() const {
  const auto length = static_cast<std::size_t>(std::max<std::int32_t>(n(), 0));
  return Bytes(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(std::min(length, window_.size())));
}

}  // namespace qxtest
