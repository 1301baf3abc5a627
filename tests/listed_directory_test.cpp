// A run of listed paths reads its directory's listing once enough of them
// fall in it, and then trusts it for regular files alone.
#include "tools/qxid/listed_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/temp_files.h"

namespace {

std::string numbered(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "f%03d", i);
  return name;
}

// Each path of dir named in turn, as a list made by find names them.
void nameFiles(qxcli::ListedDirectory& listed, const std::string& dir, int from, int to) {
  for (int i = from; i < to; ++i) {
    const std::string path = dir + "/" + numbered(i);
    ASSERT_NE(listed.of(path, dir.size() + 1), nullptr) << path;
  }
}

TEST(ListedDirectory, TrustsTheListingForRegularFilesAlone) {
  const qxtest::TempDir dir;
  for (int i = 0; i < 40; ++i) dir.write(numbered(i), "text\n");
  ASSERT_EQ(::mkfifo((dir.path() + "/pipe").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("f000", (dir.path() + "/link").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/null", (dir.path() + "/device").c_str()), 0);
  ASSERT_EQ(::mkdir((dir.path() + "/sub").c_str(), 0700), 0);

  qxcli::DescriptorBudget budget(64);
  qxcli::ListedDirectory listed(budget);
  nameFiles(listed, dir.path(), 0, 15);
  EXPECT_FALSE(listed.listsAsRegular("f000")) << "read before the run had enough paths to pay for it";
  nameFiles(listed, dir.path(), 15, 16);
  for (int i = 0; i < 40; ++i) EXPECT_TRUE(listed.listsAsRegular(numbered(i))) << numbered(i);
  for (const char* other : {"pipe", "link", "device", "sub", "missing", "F000", ".", ".."}) {
    EXPECT_FALSE(listed.listsAsRegular(other)) << other;
  }
  listed.release();
  EXPECT_FALSE(listed.listsAsRegular("f000")) << "kept past its run";
}

TEST(ListedDirectory, ReadsALargerDirectoryOnlyOnceThePathsPayForIt) {
  const qxtest::TempDir dir;
  for (int i = 0; i < 300; ++i) dir.write(numbered(i), "text\n");
  qxcli::DescriptorBudget budget(64);
  qxcli::ListedDirectory listed(budget);
  nameFiles(listed, dir.path(), 0, 63);
  EXPECT_FALSE(listed.listsAsRegular("f000"));
  nameFiles(listed, dir.path(), 63, 64);
  EXPECT_TRUE(listed.listsAsRegular("f299"));

  // Another directory begins a run of its own.
  const qxtest::TempDir other;
  other.write("g", "text\n");
  ASSERT_NE(listed.of(other.path() + "/g", other.path().size() + 1), nullptr);
  EXPECT_FALSE(listed.listsAsRegular("f299"));
  EXPECT_FALSE(listed.listsAsRegular("g"));
}

}  // namespace
