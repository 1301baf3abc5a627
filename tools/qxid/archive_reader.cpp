#include "archive_reader.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace qxcli {
namespace {

constexpr std::size_t kBlock = 64 * 1024;

la_ssize_t readBlock(archive* a, void* data, const void** buffer) {
  FileSource& source = *static_cast<FileSource*>(data);
  for (;;) {
    const ssize_t got = ::pread(source.fd, source.block.data(), source.block.size(), source.offset);
    if (got >= 0) {
      source.offset += got;
      source.bytesRead += static_cast<std::uint64_t>(got);
      *buffer = source.block.data();
      return got;
    }
    if (errno != EINTR) {
      archive_set_error(a, errno, "cannot read: %s", std::strerror(errno));
      return -1;
    }
  }
}

la_int64_t seekTo(archive*, void* data, la_int64_t offset, int whence) {
  FileSource& source = *static_cast<FileSource*>(data);
  la_int64_t base = 0;
  if (whence == SEEK_CUR) base = source.offset;
  if (whence == SEEK_END) base = source.size;
  if (offset < -base || offset > INT64_MAX - base) return ARCHIVE_FATAL;
  source.offset = base + offset;
  return source.offset;
}

la_int64_t skipAhead(archive*, void* data, la_int64_t request) {
  FileSource& source = *static_cast<FileSource*>(data);
  const la_int64_t left = source.size > source.offset ? source.size - source.offset : 0;
  const la_int64_t skipped = request < left ? request : left;
  source.offset += skipped;
  return skipped;
}

ArchivePtr newReader() {
  ArchivePtr reader(archive_read_new());
  if (!reader) return reader;
  archive_read_support_filter_all(reader.get());
  archive_read_support_format_all(reader.get());
  // Bids last, so it takes only what no archive format claims; kept only
  // where a compression filter was found (see kindOf).
  archive_read_support_format_raw(reader.get());
  return reader;
}

OpenedArchive firstHeader(ArchivePtr reader, int opened) {
  OpenedArchive result;
  if (opened != ARCHIVE_OK) return result;
  result.first = archive_read_next_header(reader.get(), &result.entry);
  const int format = archive_format(reader.get()) & ARCHIVE_FORMAT_BASE_MASK;
  const bool uncompressedRaw = format == ARCHIVE_FORMAT_RAW && !onlyCompressed(reader.get());
  // The raw format opens anything: without a compression filter it is no
  // archive. Nor is anything no format claimed, or an empty one.
  if (format == 0 || format == ARCHIVE_FORMAT_EMPTY || uncompressedRaw) return result;
  result.kind = OpenedArchive::Kind::archive;
  result.reader = std::move(reader);
  return result;
}

struct Suffix {
  std::string_view compressed;
  std::string_view replacement;
};

// Compared without regard to case: DOS names are upper case.
constexpr std::array kSuffixes = {
    Suffix{".gz", ""},    Suffix{".z", ""},     Suffix{".bz2", ""},      Suffix{".bz", ""},
    Suffix{".xz", ""},    Suffix{".lzma", ""},  Suffix{".zst", ""},      Suffix{".lz", ""},
    Suffix{".lz4", ""},   Suffix{".lzo", ""},   Suffix{".tgz", ".tar"},  Suffix{".taz", ".tar"},
    Suffix{".tbz", ".tar"}, Suffix{".tbz2", ".tar"}, Suffix{".txz", ".tar"}, Suffix{".tzst", ".tar"},
};

bool endsWithFolded(std::string_view text, std::string_view suffix) {
  if (text.size() <= suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    const char c = tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] - 'A' + 'a') : tail[i];
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

OpenedArchive openFile(FileSource& source) {
  ArchivePtr reader = newReader();
  if (!reader) return {};
  source.block.resize(kBlock);
  archive_read_set_read_callback(reader.get(), readBlock);
  archive_read_set_seek_callback(reader.get(), seekTo);
  archive_read_set_skip_callback(reader.get(), skipAhead);
  archive_read_set_callback_data(reader.get(), &source);
  const int opened = archive_read_open1(reader.get());
  return firstHeader(std::move(reader), opened);
}

OpenedArchive openMemory(const unsigned char* data, std::size_t size) {
  ArchivePtr reader = newReader();
  if (!reader) return {};
  const int opened = archive_read_open_memory(reader.get(), data, size);
  return firstHeader(std::move(reader), opened);
}

bool onlyCompressed(archive* a) {
  return (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_RAW &&
         archive_filter_code(a, 0) != ARCHIVE_FILTER_NONE;
}

std::string decompressedName(const std::string& containerName) {
  const std::size_t slash = containerName.find_last_of("/\\");
  const std::string base = slash == std::string::npos ? containerName : containerName.substr(slash + 1);
  for (const Suffix& suffix : kSuffixes) {
    if (endsWithFolded(base, suffix.compressed)) {
      return base.substr(0, base.size() - suffix.compressed.size()) + std::string(suffix.replacement);
    }
  }
  return base;
}

std::string messageOf(archive* a) {
  const char* message = archive_error_string(a);
  return message != nullptr && message[0] != '\0' ? message : "unknown error";
}

}  // namespace qxcli
