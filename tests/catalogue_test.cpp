// The format catalogue: the generated table against its source, entry by entry.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "idfilpc/catalogue.h"

namespace {

std::map<int, std::string> sourceEntries() {
  std::ifstream in(QXID_FORMATS_FILE);
  std::map<int, std::string> entries;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto tab1 = line.find('\t');
    const auto tab2 = line.find('\t', tab1 + 1);
    const std::string ext = line.substr(tab2 + 1);
    entries[std::stoi(line.substr(0, tab1))] = line.substr(tab1 + 1, tab2 - tab1 - 1) + (ext.empty() ? "" : "$" + ext);
  }
  return entries;
}

TEST(Catalogue, TableMatchesItsSourceEntryByEntry) {
  const auto source = sourceEntries();
  ASSERT_EQ(source.size(), 275u);
  ASSERT_EQ(qx::catalogue().size(), source.size());
  auto expected = source.begin();
  for (const auto& entry : qx::catalogue()) {
    EXPECT_EQ(entry.id, expected->first);
    EXPECT_EQ(entry.text, expected->second);
    ++expected;
  }
}

TEST(Catalogue, ShapeOfTheTexts) {
  int withoutExtension = 0;
  for (const auto& entry : qx::catalogue()) {
    const std::string text = entry.text;
    const auto dollar = text.find('$');
    if (dollar == std::string::npos) ++withoutExtension;
    EXPECT_LE(text.substr(0, dollar).size(), 42u) << entry.id;
    if (dollar != std::string::npos) {
      EXPECT_LE(text.size() - dollar - 1, 4u) << entry.id;
    }
    for (char c : text) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << entry.id;
  }
  EXPECT_EQ(withoutExtension, 108);
  EXPECT_EQ(qx::catalogue().front().id, 3);
  EXPECT_EQ(qx::catalogue().back().id, 608);
}

TEST(Catalogue, Lookup) {
  const struct {
    std::uint32_t id;
    const char* text;
  } cases[] = {
      {3, "Macintosh Text"},
      {5, "Windows ANSI Text$txt"},
      {358, "MacDraw (II && Pro)"},
      {113, "Macintosh PICT$pct"},
      {119, "Macintosh PICT$pct"},
      {393, "HTML$html"},
      {451, "HTML"},
      {608, "Palm Wrapped BMP Document$pdb"},
      {4, ""},
      {513, ""},
      {0, ""},
      {70000, ""},
  };
  for (const auto& c : cases) {
    char buffer[4096];
    const int length = qx::loadFormatText(c.id, buffer, sizeof buffer);
    EXPECT_EQ(length, static_cast<int>(std::strlen(c.text))) << c.id;
    EXPECT_STREQ(buffer, c.text) << c.id;
  }
}

TEST(Catalogue, LookupCutsToTheBuffer) {
  char buffer[6];
  EXPECT_EQ(qx::loadFormatText(5, buffer, sizeof buffer), 5);
  EXPECT_STREQ(buffer, "Windo");
}

}  // namespace
