// File streams: a memory block whose payload is the stream record. Every
// operation pins the record only for its own duration.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "qxid/qxid.h"

namespace qx {

#pragma pack(push, 1)
struct StreamRecord {
  std::int32_t fileHandle;  // -1 while closed
  std::int16_t lastError;
  std::uint16_t callerWord1;
  std::uint32_t callerLong1;
  std::uint16_t callerWord2;
  std::uint32_t callerLong2;
  std::uint32_t fileType;
  std::uint32_t fileCreator;
  char path[260];
  std::uint16_t reservedWord;
  std::uint32_t reservedLong;
};
#pragma pack(pop)

static_assert(sizeof(StreamRecord) == 292);
static_assert(offsetof(StreamRecord, lastError) == 4);
static_assert(offsetof(StreamRecord, callerWord1) == 6);
static_assert(offsetof(StreamRecord, callerLong1) == 8);
static_assert(offsetof(StreamRecord, callerWord2) == 12);
static_assert(offsetof(StreamRecord, callerLong2) == 14);
static_assert(offsetof(StreamRecord, fileType) == 18);
static_assert(offsetof(StreamRecord, fileCreator) == 22);
static_assert(offsetof(StreamRecord, path) == 26);
static_assert(offsetof(StreamRecord, reservedWord) == 286);
static_assert(offsetof(StreamRecord, reservedLong) == 288);

using Stream = QxHandle;

// Status codes, recorded in lastError; the sign bit marks failure.
inline constexpr std::int16_t fsNoErr = 0;
inline constexpr std::int16_t fsEofErr = -39;
inline constexpr std::int16_t fsOpenErr = -43;
inline constexpr std::int16_t fsIoErr = -50;

inline constexpr std::uint32_t kFileTypeText = 0x54455854;     // "TEXT"
inline constexpr std::uint32_t kFileCreatorMdos = 0x4D444F53;  // "MDOS"
using platform::kExtensionBuffer;  // the split path's buffer, one size throughout

// A closed stream for path; 0 without memory, or when the path (with its
// terminating zero) does not fit the record's 260 bytes.
Stream fsNew(const char* path, std::uint16_t callerWord1, std::uint32_t callerLong1,
             std::uint32_t callerLong2, std::uint16_t callerWord2);
void fsDispose(Stream stream);
// Permission 1 reads, 2 writes, anything else reads and writes.
std::int16_t fsOpenPerm(Stream stream, std::int16_t permission);
std::int16_t fsClose(Stream stream);
// Bytes delivered, or a negative status; only the low 16 bits of count count.
std::int16_t fsRead(Stream stream, void* buffer, std::uint32_t count);
// fsRead's 16-bit result zero-extended: 65497 at end of file, 65486 on failure.
std::uint32_t fsReadN(Stream stream, void* buffer, std::uint32_t count);
std::int16_t fsSeek(Stream stream, std::int32_t offset, std::int16_t origin);
// The path's extension without its dot, zero-terminated.
void fsGetExt(Stream stream, char (&extension)[kExtensionBuffer]);

// Whether the stream is open, read from its record as callers that may be
// handed an open stream must: lock, read fileHandle, unlock.
bool fsIsOpen(Stream stream);

// The stream an identification makes for itself from a path, as fsNew makes
// it, but with its record held here, in the identification's own frame,
// rather than in a memory block: the block table is for blocks a host can
// hold and share, and pinning one for each of the dozen or so operations of
// an identification took more time than the rules of most files. Its handle
// reaches the record only on this thread and while this object lives (the
// innermost one, when they nest); stream() is 0 when the path does not fit.
class OwnStream {
 public:
  explicit OwnStream(const char* path);
  ~OwnStream();
  OwnStream(const OwnStream&) = delete;
  OwnStream& operator=(const OwnStream&) = delete;

  Stream stream() const { return stream_; }
  // The path as the record holds it, which the stream's opens are asked for.
  const char* path() const { return record_.path; }

  // The record of `stream` when it is this thread's innermost own stream.
  static StreamRecord* recordOf(Stream stream);

 private:
  StreamRecord record_{};
  Stream stream_ = 0;
  OwnStream* outer_;
};

}  // namespace qx
