// Scratch files for tests: a private directory removed with everything in it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qxtest {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes the file (replacing it) and returns its path.
  std::string write(const std::string& name, const Bytes& content) const;
  std::string write(const std::string& name, std::string_view content) const;

 private:
  std::string path_;
};

Bytes readFile(const std::string& path);

// With QXID_FIXTURE_DIR set, a copy of these bytes is kept there, named by a
// hash of them: fuzz/run.sh seeds the fuzzers with every file and window the
// tests build. TempDir::write keeps each file it writes.
void keepAsFixture(const Bytes& content) noexcept;

}  // namespace qxtest
