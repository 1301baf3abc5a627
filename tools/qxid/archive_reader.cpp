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

using Support = int (*)(archive*);

// Every compression that libarchive decodes itself, and RPM's wrapper.
// Left out: those it decodes by running another program (lrzip, grzip, and
// lzop where it is built without liblzo, as Debian's is), since nothing read
// may start a process; and uuencoding, an encoding that file -z leaves alone
// too (the module names it), whose search for a "begin" line through every
// text member would cost more than identifying the member.
constexpr std::array<Support, 9> kFilters = {
    archive_read_support_filter_bzip2, archive_read_support_filter_compress, archive_read_support_filter_gzip,
    archive_read_support_filter_lz4,   archive_read_support_filter_lzip,     archive_read_support_filter_lzma,
    archive_read_support_filter_xz,    archive_read_support_filter_zstd,     archive_read_support_filter_rpm,
};

// Every format that holds its members' bytes. Left out: mtree, a manifest
// whose entries name files on disk that its reader would open, and which
// claims any one-word text file.
constexpr std::array<Support, 13> kFormats = {
    archive_read_support_format_7zip,
    archive_read_support_format_ar,
    archive_read_support_format_cab,
    archive_read_support_format_cpio,
    archive_read_support_format_empty,
    archive_read_support_format_iso9660,
    archive_read_support_format_lha,
    archive_read_support_format_rar,
    archive_read_support_format_rar5,
    archive_read_support_format_tar,
    archive_read_support_format_warc,
    archive_read_support_format_xar,
    archive_read_support_format_zip_streamable,
};

// Zip's reader by its central directory, which finds zips behind other data
// and reads those the streaming one cannot, searches the end of the input for
// the directory's signature: for every member in memory, the most costly bid
// of all. Bytes without that signature anywhere cannot be such a zip. The
// search skips with memchr to each "P" (find does), several times faster
// than memmem over the bytes of ordinary members.
constexpr std::string_view kZipDirectoryEnd{"PK\x05\x06", 4};

bool mayEndLikeZip(const unsigned char* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  return bytes.find(kZipDirectoryEnd) != std::string_view::npos;
}

ArchivePtr newReader(bool zipDirectoryToo) {
  ArchivePtr reader(archive_read_new());
  if (!reader) return reader;
  for (const Support support : kFilters) support(reader.get());
  for (const Support support : kFormats) support(reader.get());
  if (zipDirectoryToo) archive_read_support_format_zip_seekable(reader.get());
  // Bids last, so it takes only what no archive format claims; kept only
  // where a compression filter was found (see firstHeader).
  archive_read_support_format_raw(reader.get());
  return reader;
}

OpenedArchive firstHeader(ArchivePtr reader, int opened) {
  OpenedArchive result;
  if (opened < ARCHIVE_WARN) {
    // Only a filter whose stream fails at once (a truncated gzip file) or
    // a failed read fails the open: a damaged archive, named by the scan.
    result.kind = OpenedArchive::Kind::archive;
    result.first = opened;
    result.reader = std::move(reader);
    return result;
  }
  result.first = archive_read_next_header(reader.get(), &result.entry);
  const int format = archive_format(reader.get()) & ARCHIVE_FORMAT_BASE_MASK;
  const bool compressed = archive_filter_code(reader.get(), 0) != ARCHIVE_FILTER_NONE;
  // The raw format opens anything: without a compression filter it is no
  // archive. Nor is one no format claimed, unless it is compressed (a
  // compressed stream that ends too soon claims none), nor one without a
  // member (zeros read as the end of a tar archive).
  const bool claimed = format != 0 || (compressed && result.first < ARCHIVE_WARN);
  const bool uncompressedRaw = format == ARCHIVE_FORMAT_RAW && !compressed;
  if (!claimed || uncompressedRaw || result.first == ARCHIVE_EOF) return result;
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
    Suffix{".gz", ""},      Suffix{".z", ""},        Suffix{".bz2", ""},     Suffix{".bz", ""},
    Suffix{".xz", ""},      Suffix{".lzma", ""},     Suffix{".zst", ""},     Suffix{".lz", ""},
    Suffix{".lz4", ""},     Suffix{".lzo", ""},      Suffix{".tgz", ".tar"}, Suffix{".taz", ".tar"},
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
  ArchivePtr reader = newReader(true);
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
  ArchivePtr reader = newReader(mayEndLikeZip(data, size));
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
  const char* text = archive_error_string(a);
  std::string message = text != nullptr ? text : "";
  // Some messages end in a line break of their own.
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message.empty() ? "unknown error" : message;
}

}  // namespace qxcli
