// The read cache answers every read as a seek and a read of the same bytes
// would, wherever the read falls against its pages and the end of the file,
// whatever it has read before.
#include "idfilcor/read_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "qxio/stream.h"
#include "support/temp_files.h"

namespace {

using qxtest::Bytes;

constexpr std::int64_t kPage = 4096;

// Bytes that tell their offsets apart: the top byte of a multiplicative hash.
Bytes patterned(std::size_t size) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) {
    out[i] = static_cast<std::uint8_t>((static_cast<std::uint32_t>(i) * 2654435761u) >> 24);
  }
  return out;
}

// An open stream on a scratch file with these bytes.
class OpenFile {
 public:
  explicit OpenFile(const Bytes& content) : stream_(qx::fsNew(dir_.write("file", content).c_str(), 0, 0, 0, 0)) {
    qx::fsOpenPerm(stream_, 1);
  }
  ~OpenFile() {
    qx::fsClose(stream_);
    qx::fsDispose(stream_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  qx::Stream stream() const { return stream_; }

 private:
  qxtest::TempDir dir_;
  qx::Stream stream_;
};

// What a seek and a read there deliver when they deliver in full, else nothing.
std::optional<Bytes> direct(qx::Stream stream, std::int64_t offset, std::int16_t count) {
  Bytes out(static_cast<std::size_t>(count));
  if (qx::fsSeek(stream, static_cast<std::int32_t>(offset), 0) < 0) return std::nullopt;
  if (qx::fsRead(stream, out.data(), static_cast<std::uint32_t>(count)) != count) return std::nullopt;
  return out;
}

std::optional<Bytes> cached(qx::ReadCache& cache, std::int64_t offset, std::int16_t count) {
  Bytes out(static_cast<std::size_t>(count));
  if (!cache.read(offset, out.data(), count)) return std::nullopt;
  return out;
}

struct Read {
  std::int64_t offset;
  std::int16_t count;
};

std::string described(const Read& r) { return std::to_string(r.count) + " at " + std::to_string(r.offset); }

// Reads inside a page, across page boundaries, up to, across and past the
// end of a file of three pages and 100 bytes.
std::vector<Read> readsAround(std::int64_t size) {
  std::vector<Read> reads;
  const std::int64_t end = size;
  for (const std::int64_t offset : {std::int64_t{0}, std::int64_t{1}, kPage - 128, kPage - 64, kPage - 4, kPage - 1,
                                    kPage, 2 * kPage - 1, 3 * kPage - 2, end - 128, end - 4, end - 1, end, end + 1,
                                    end + kPage, std::int64_t{std::numeric_limits<std::int32_t>::max()}}) {
    for (const int count : {1, 4, 128, 4096, 5000}) reads.push_back({offset, static_cast<std::int16_t>(count)});
  }
  return reads;
}

TEST(ReadCache, AnswersAsASeekAndAReadWould) {
  const Bytes content = patterned(3 * kPage + 100);
  const OpenFile file(content);
  std::vector<Read> reads = readsAround(static_cast<std::int64_t>(content.size()));
  // Cold, then in two orders on one cache, so that each read meets its pages
  // unread, read, or one of the two read; the direct reads in between move
  // the file position under the cache.
  for (const Read& r : reads) {
    qx::ReadCache cold(file.stream());
    EXPECT_EQ(cached(cold, r.offset, r.count), direct(file.stream(), r.offset, r.count)) << described(r);
  }
  qx::ReadCache warm(file.stream());
  for (int order = 0; order < 2; ++order) {
    for (const Read& r : reads) {
      EXPECT_EQ(cached(warm, r.offset, r.count), direct(file.stream(), r.offset, r.count)) << described(r);
    }
    std::reverse(reads.begin(), reads.end());
  }
}

TEST(ReadCache, EmptyClosedAndUnreachable) {
  const OpenFile empty(Bytes{});
  qx::ReadCache nothing(empty.stream());
  for (const std::int64_t offset : {0, 1, 4096}) EXPECT_FALSE(cached(nothing, offset, 1)) << offset;

  const OpenFile file(patterned(100));
  qx::ReadCache cache(file.stream());
  for (const std::int64_t offset :
       {std::int64_t{-1}, std::int64_t{std::numeric_limits<std::int32_t>::min()},
        std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1, std::int64_t{1} << 40}) {
    EXPECT_FALSE(cached(cache, offset, 1)) << offset;
  }
  // On a closed stream the cache fails as the reads do.
  qx::fsClose(file.stream());
  qx::ReadCache closed(file.stream());
  EXPECT_FALSE(cached(closed, 0, 4));
  EXPECT_FALSE(direct(file.stream(), 0, 4));
}

// Pages 1 MiB apart share a set of four ways: three places read in turn,
// as one step of a chain walk reads them, each cost one read of the file
// however often they are read; a fifth page displaces the one least recently
// used, which is read again when next needed; every read delivers its own
// bytes, across page boundaries and the end of the file included.
TEST(ReadCache, PagesSharingASetStayUntilFourOthersAreNeeded) {
  constexpr std::int64_t kApart = std::int64_t{1} << 20;
  const Bytes content = patterned(static_cast<std::size_t>(4 * kApart + 2 * kPage));
  const OpenFile file(content);
  qx::ReadCache cache(file.stream());
  const auto readsOf = [&](std::initializer_list<int> places) {
    const std::uint64_t before = qx::ReadCache::fileReads();
    for (const int place : places) {
      const Read r{place * kApart + 100, 128};
      EXPECT_EQ(cached(cache, r.offset, r.count), direct(file.stream(), r.offset, r.count)) << described(r);
    }
    return qx::ReadCache::fileReads() - before;
  };
  EXPECT_EQ(readsOf({0, 1, 2, 0, 1, 2, 0, 1, 2, 2, 1, 0}), 3u);
  EXPECT_EQ(readsOf({3, 0, 1, 2, 3}), 1u);
  EXPECT_EQ(readsOf({4, 1, 2, 3, 4}), 1u);  // 0 was the least recently used
  EXPECT_EQ(readsOf({0}), 1u);

  const Read edges[] = {{kPage - 64, 128},          {kApart + kPage - 64, 128}, {kApart + 100, 4},
                        {kPage + 8, 128},           {4 * kApart + 2 * kPage - 4, 4},
                        {4 * kApart + 2 * kPage - 4, 5}};
  for (const Read& r : edges) {
    EXPECT_EQ(cached(cache, r.offset, r.count), direct(file.stream(), r.offset, r.count)) << described(r);
  }
}

}  // namespace
