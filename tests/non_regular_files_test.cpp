// Never blocks: what is not a plain file gets a clear answer at once through
// Recognize. FIFOs, directories, sockets and unreadable files are failure
// answers; a character device is answered from what it delivers. Each
// identification runs in a child process under a deadline, so a hang fails
// the test instead of stopping the suite.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>

#include "qxid/qxid.h"
#include "support/child_process.h"
#include "support/temp_files.h"

namespace {

using qxtest::ChildOutcome;
using qxtest::Identity;
using qxtest::TempDir;

constexpr double kDeadlineSeconds = 10.0;

// Recognize's result code and format ID for a path, packed as code * 65536 +
// (format ID & 0xFFFF) to cross the process boundary in one number.
struct Answer {
  std::int32_t result;
  std::int32_t formatId;
  bool operator==(const Answer&) const = default;
};

std::int32_t packed(const std::string& path) {
  QxRequest request{};
  std::memcpy(request.filePath, path.c_str(), path.size() + 1);
  const std::int32_t result = Recognize(&request);
  return result * 65536 + static_cast<std::int32_t>(static_cast<std::uint16_t>(request.formatId));
}

Answer unpacked(std::int32_t value) {
  const auto id = static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
  return {(value - static_cast<std::uint16_t>(value & 0xFFFF)) / 65536, id};
}

std::ostream& operator<<(std::ostream& out, const Answer& a) {
  return out << "result " << a.result << ", format " << a.formatId;
}

// The answer, failing the test when the identification did not end in time;
// nothing when the identity asked for cannot be taken.
std::optional<Answer> recognizeAs(const std::string& path, Identity identity) {
  const ChildOutcome outcome =
      qxtest::runInChild([&] { return packed(path); }, qxtest::scaledSeconds(kDeadlineSeconds), identity);
  if (outcome.end == ChildOutcome::End::NoIdentity) return std::nullopt;
  EXPECT_EQ(outcome.end, ChildOutcome::End::Answered) << path << " blocked or died";
  return unpacked(outcome.answer);
}

Answer recognizeWithin(const std::string& path) { return recognizeAs(path, Identity::Same).value(); }

const Answer kOpenFailed{QXID_OPEN_FAILED, -1};
const Answer kReadFailed{QXID_READ_FAILED, -2};

TEST(NonRegularFiles, FifoWithoutWriterReadsNothing) {
  TempDir dir;
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(recognizeWithin(fifo), kReadFailed);
}

TEST(NonRegularFiles, FifoWithAnIdleWriterReadsNothing) {
  TempDir dir;
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Both ends held open, nothing written: a blocking read would wait forever.
  const int held = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(held, 0);
  EXPECT_EQ(recognizeWithin(fifo), kReadFailed);
  ::close(held);
}

TEST(NonRegularFiles, DirectoryAndSocketDoNotOpen) {
  TempDir dir;
  EXPECT_EQ(recognizeWithin(dir.path()), kOpenFailed);

  const std::string socketPath = dir.path() + "/socket";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  EXPECT_EQ(recognizeWithin(socketPath), kOpenFailed);
  ::close(listener);
}

// Permissions do not bind root, so as root the identification runs as the
// unprivileged user nobody, in a directory that nobody may enter.
TEST(NonRegularFiles, PermissionsAreHonoured) {
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string unreadable = dir.write("unreadable", "one\ntwo\n");
  const std::string readOnly = dir.write("read-only", "one\ntwo\n");
  ASSERT_EQ(::chmod(unreadable.c_str(), 0000), 0);
  ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);

  const auto denied = recognizeAs(unreadable, Identity::Unprivileged);
  if (!denied) GTEST_SKIP() << "cannot switch to an unprivileged user";
  EXPECT_EQ(*denied, kOpenFailed);
  // A file that may only be read is identified: every open asks for reading only.
  EXPECT_EQ(recognizeAs(readOnly, Identity::Unprivileged), (Answer{QXID_RECOGNISED, 7}));
}

TEST(NonRegularFiles, CharacterDevicesAreAnsweredFromWhatTheyDeliver) {
  struct stat info {};
  if (::stat("/dev/zero", &info) != 0 || !S_ISCHR(info.st_mode) || ::stat("/dev/null", &info) != 0 ||
      !S_ISCHR(info.st_mode)) {
    GTEST_SKIP() << "no /dev/zero or /dev/null";
  }
  EXPECT_EQ(recognizeWithin("/dev/null"), kReadFailed);  // delivers nothing

  // /dev/zero delivers zeros for as long as it is read: the same answer as a
  // file of zeros longer than anything the module reads.
  TempDir dir;
  const std::string zeros = dir.write("zero", qxtest::Bytes(1 << 20, 0));
  EXPECT_EQ(recognizeWithin("/dev/zero"), recognizeWithin(zeros));
}

}  // namespace
