// The costliest compound files the reader can be handed, identified end to
// end with their work bounded by construction: counted in reads of the file,
// each FindOLEType call reads every page of the file at most once, plus each
// directory entry its walk meets once. Before the reader kept the entries it
// had read and placed its pages four ways to a set, the colliding chain cost
// about two reads of the file per directory entry passed, and the entries a
// page apart a read per recorded entry and lookup. Their times are the
// benchmark's (bench/README.md).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "idfilcor/compound_file.h"
#include "idfilcor/read_cache.h"
#include "support/identify.h"
#include "support/temp_files.h"
#include "support/worst_compound.h"

namespace {

constexpr std::uint64_t kPageBytes = 4096;
constexpr std::uint64_t kFindOleTypeCalls = 2;

TEST(CompoundWorstFiles, EachPageAndEntryReadOncePerCall) {
  for (const qxtest::WorstFile& worst : qxtest::worstCompoundFiles()) {
    const qxtest::TempDir dir;
    const std::string path = dir.write("file", worst.content);
    const std::uint64_t pages = (worst.content.size() + kPageBytes - 1) / kPageBytes;
    const std::uint64_t bound = kFindOleTypeCalls * (pages + qx::HeldEntries::kCapacity);
    const std::uint64_t before = qx::ReadCache::fileReads();
    EXPECT_EQ(qxtest::findTypeOfPath(path), worst.answer) << worst.what;
    EXPECT_LE(qx::ReadCache::fileReads() - before, bound) << worst.what;
  }
}

}  // namespace
