// Windows built in code: every byte a case does not name is zero.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "idfilcor/detectors.h"
#include "support/temp_files.h"

namespace qxtest {

class WindowBuilder {
 public:
  WindowBuilder() = default;
  WindowBuilder(const WindowBuilder&) = default;
  WindowBuilder& operator=(const WindowBuilder&) = default;
  // Keeps the window as a fuzzing seed (keepAsFixture) once the case is done.
  ~WindowBuilder();

  // The count the detector is handed; defaults to the highest byte written.
  WindowBuilder& count(std::int32_t n);
  WindowBuilder& text(std::size_t offset, std::string_view run);
  WindowBuilder& bytes(std::size_t offset, std::initializer_list<std::uint8_t> run);
  WindowBuilder& fill(std::size_t offset, std::size_t length, std::uint8_t value);
  WindowBuilder& le16(std::size_t offset, std::uint16_t value);
  WindowBuilder& le32(std::size_t offset, std::uint32_t value);
  WindowBuilder& be16(std::size_t offset, std::uint16_t value);
  WindowBuilder& be32(std::size_t offset, std::uint32_t value);

  const qx::Window& window() const { return window_; }
  qx::Window& window() { return window_; }
  std::int32_t n() const { return count_ >= 0 ? count_ : static_cast<std::int32_t>(end_); }
  // The first n() bytes, as a file would hold them.
  Bytes file() const;

 private:
  void touch(std::size_t end);

  qx::Window window_{};
  std::size_t end_ = 0;
  std::int32_t count_ = -1;
};

}  // namespace qxtest
