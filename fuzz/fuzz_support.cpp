/*
 * Puts a fuzz input on disk under a name the recognition rules can react to, and judges the record
 * that recognition leaves behind. A target passes the choice of extensionFor to writeScratch and
 * hands the resulting path, or a stream on it, to the module. Each thread reuses one scratch
 * directory, so a later input with the same extension overwrites the earlier file. Broken checks
 * and failed file operations alike end in fail, which aborts.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "idfilpc/catalogue.h"

namespace qxfuzz {
namespace {

// Eight entries make the index the low three bits of the last byte, independent of bit 3, which
// fuzz_recognize.cpp tests: 0x0B gives index 3, "Txt", and still selects the host stream.
constexpr const char* kExtensions[] = {"", "txt", "TXT", "Txt", "pdb", "PRC", "doc", "html"};

// In memory where the system offers it: rewriting a file on a disk file
// system now and then waits on its writeback for seconds, which libFuzzer
// would report as a timeout of the module.
std::filesystem::path scratchParent() {
  std::error_code ignored;
  if (std::filesystem::is_directory("/dev/shm", ignored)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

// One per process and thread, its name carrying both: parallel workers
// (-jobs, -workers, -fork) never see each other's file, whatever directory
// the system gives them.
struct ScratchDir {
  ScratchDir() {
    const std::string name = "qxid-fuzz." + std::to_string(::getpid()) + "." +
                             std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())) + ".XXXXXX";
    std::string pattern = (scratchParent() / name).string();
    // mkdtemp replaces the X characters in place, so the path is taken from pattern only
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) fail("mkdtemp failed, errno", errno);
    path = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string path;
};

}  // namespace

const char* extensionFor(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return kExtensions[0];
  return kExtensions[data[size - 1] % (sizeof kExtensions / sizeof kExtensions[0])];
}

std::string writeScratch(const std::uint8_t* data, std::size_t size, const char* extension) {
  // Made on the thread's first call and removed when the thread ends; abort skips the destructor,
  // so a finding leaves the directory behind.
  thread_local const ScratchDir dir;
  std::string path = dir.path + "/input";
  if (extension[0] != '\0') path += std::string(".") + extension;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) fail("cannot create the scratch file, errno", errno);
  std::size_t done = 0;
  // write may accept fewer bytes than asked, so the loop resumes at done; size 0 leaves an empty
  // file.
  while (done < size) {
    const ssize_t wrote = ::write(fd, data + done, size - done);
    if (wrote <= 0) fail("cannot write the scratch file, errno", errno);
    done += static_cast<std::size_t>(wrote);
  }
  ::close(fd);
  return path;
}

void fail(const char* what, long value) {
  std::fprintf(stderr, "qxid fuzz invariant broken: %s %ld\n", what, value);
  std::abort();
}

bool catalogued(std::int32_t id) {
  char text[8];
  return id > 0 && qx::loadFormatText(static_cast<std::uint32_t>(id), text, sizeof text) > 0;
}

namespace {

bool terminated(const char* field, std::size_t size) { return std::memchr(field, '\0', size) != nullptr; }

}  // namespace

void checkAnswer(const QxRequest& request, std::int32_t result) {
  const std::int32_t id = request.formatId;
  // QXID_NO_STREAM matches no pair and so counts as a finding.
  const bool agrees = (result == QXID_OPEN_FAILED && id == -1) || (result == QXID_READ_FAILED && id == -2) ||
                      (result == QXID_UNRECOGNISED && id == 0) || (result == QXID_RECOGNISED && id > 0);
  if (!agrees) fail("result code disagrees with format ID; result", result);
  if (!terminated(request.formatName, sizeof request.formatName)) fail("format name unterminated", id);
  if (!terminated(request.formatExt, sizeof request.formatExt)) fail("format extension unterminated", id);
  // fuzz_recognize.cpp prefills the record with 0x5A, so an untouched field fails here.
  if (request.infoText[0] != '\0') fail("info text not emptied", id);
  if (id > 0 && (!catalogued(id) || request.formatName[0] == '\0')) fail("answer without a catalogue entry", id);
}

}  // namespace qxfuzz
