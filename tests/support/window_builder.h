// Bytes written in code, the one way the tests write them: runs of text,
// hexadecimal pairs as the rule lists write them, fills and numbers of
// either byte order, each at its offset; every byte a case does not name is
// zero. The same bytes serve as a detector's window and as a file.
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
  // Keeps the bytes as a fuzzing seed (keepAsFixture) once the case is done.
  ~WindowBuilder();

  // The count a detector is handed, and the length of the file; defaults to
  // the highest byte written.
  WindowBuilder& count(std::int32_t n);
  WindowBuilder& text(std::size_t offset, std::string_view run);
  // Hexadecimal pairs, spaces between them optional: "FF 57 50 43".
  WindowBuilder& hex(std::size_t offset, std::string_view pairs);
  WindowBuilder& bytes(std::size_t offset, std::initializer_list<std::uint8_t> run);
  WindowBuilder& bytes(std::size_t offset, const Bytes& run);
  WindowBuilder& fill(std::size_t offset, std::size_t length, std::uint8_t value);
  WindowBuilder& le16(std::size_t offset, std::uint16_t value);
  WindowBuilder& le32(std::size_t offset, std::uint32_t value);
  WindowBuilder& be16(std::size_t offset, std::uint16_t value);
  WindowBuilder& be32(std::size_t offset, std::uint32_t value);
  // Zeros up to this length, where fewer bytes are written.
  WindowBuilder& atLeast(std::size_t length);

  // Every byte written, as far as a window holds them (past the count too:
  // a detector must not look beyond it).
  qx::Window window() const;
  std::int32_t n() const { return count_ >= 0 ? count_ : static_cast<std::int32_t>(written_.size()); }
  // The first n() bytes, as a file would hold them.
  Bytes file() const;

 private:
  std::uint8_t* at(std::size_t offset, std::size_t length);

  Bytes written_;
  std::int32_t count_ = -1;
};

// The window as a read of the file's first `read` bytes fills it, zeros after.
qx::Window windowRead(const Bytes& file, std::size_t read = qx::kFirstWindowRead);

// Starts a builder with one run: hex(0, "FF 57 50 43").text(16, "LWP7").
WindowBuilder hex(std::size_t offset, std::string_view pairs);
WindowBuilder text(std::size_t offset, std::string_view run);

}  // namespace qxtest
