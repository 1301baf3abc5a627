/*
 * Makes scratch directories, writes and reads whole files, and can keep copies of what was
 * written. Each TempDir owns one new directory until its destructor runs, so a path returned by
 * write is good only that long. A failed write throws, while cleanup and fixture copies pass over
 * file errors.
 */
#include "support/temp_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qxtest {

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qxid-test.XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable string, which afterwards holds the
  // real path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Unreadable test files and folders must not outlive the test.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // The iterator opens a folder only when incremented, so access granted here lets it descend
    // into that folder next.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

namespace {

void writeBytes(const std::string& file, const Bytes& content) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + file);
}

}  // namespace

void keepAsFixture(const Bytes& content) noexcept {
  const char* keep = std::getenv("QXID_FIXTURE_DIR");
  if (keep == nullptr || content.empty()) return;
  std::uint64_t hash = 0xCBF29CE484222325u;  // FNV-1a
  // Equal content gives an equal name, so repeated runs overwrite one file instead of piling up
  // copies.
  for (const std::uint8_t byte : content) hash = (hash ^ byte) * 0x100000001B3u;
  // Sixteen hexadecimal digits and the terminating zero.
  char name[17];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
  // Best effort, never a throw: it runs in destructors too.
  std::ofstream out(std::string(keep) + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
}

std::string TempDir::write(const std::string& name, const Bytes& content) const {
  const std::string file = path_ + "/" + name;
  writeBytes(file, content);
  keepAsFixture(content);
  return file;
}

std::string TempDir::write(const std::string& name, std::string_view content) const {
  return write(name, bytesOf(content));
}

// A file that cannot be opened reads as empty.
Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace qxtest
