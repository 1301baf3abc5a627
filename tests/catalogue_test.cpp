// The format catalogue: the generated table against its source, entry by
// entry, and the other registries' names for each format.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "idfilpc/catalogue.h"
#include "idfilpc/format_text.h"
#include "qxid/qxid.h"
#include "support/temp_files.h"

namespace {

// Empty fields are kept, so a row with blank columns still splits into its full count: "a\t\tb"
// gives three fields, an ending tab adds an empty last one, and a line without tabs gives one.
std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const auto tab = line.find('\t', start);
    // On the last field tab is npos, and substr cuts the huge count to the end of the line. After
    // an ending tab, start equals the line's size, which substr still accepts and answers with "".
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// The members stand in the order of the file's columns, because sourceRows fills them by position.
// The key is a decimal ID or the word "shortcut"; extensions is a space-separated list or "*".
struct SourceRow {
  std::string key, name, extension, mime, puid, charset, extensions, basis;
};

// Reads the file afresh on each call. A file that does not open gives no rows rather than a
// failure here; the first test's check for an empty list is what notices it.
std::vector<SourceRow> sourceRows() {
  std::ifstream in(QXID_FORMATS_FILE);
  std::vector<SourceRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto f = splitTabs(line);
    // EXPECT and not ASSERT: an ASSERT returns without a value, which a function returning a
    // vector cannot do. The malformed row is reported, then left out so that the others are still
    // compared.
    EXPECT_EQ(f.size(), 8u) << line;
    if (f.size() != 8) continue;
    rows.push_back({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]});
  }
  return rows;
}

struct PronomFormat {
  std::string name, version;
  std::vector<std::string> extensions;
};

// PUID -> the PRONOM entry, from the copy of PRONOM's list kept with the tests.
const std::map<std::string, PronomFormat>& pronom() {
  // Built once, on the first call. Later calls return the same map, so an iterator from one
  // pronom() call may be compared with the end() of another.
  static const auto formats = [] {
    std::map<std::string, PronomFormat> read;
    std::ifstream in(QXID_PRONOM_FILE);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      const auto f = splitTabs(line);
      // Columns 0, 1, 2 and 4 are used: PUID, name, version and extensions. Shorter lines are
      // passed over silently, and a PUID listed twice keeps its last line.
      if (f.size() < 5) continue;
      std::istringstream words(f[4]);
      std::vector<std::string> extensions;
      for (std::string e; words >> e;) extensions.push_back(e);
      read[f[0]] = {f[1], f[2], extensions};
    }
    return read;
  }();
  return formats;
}

// Splits at any white space; repeated words count once and an empty text gives an empty set.
std::set<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::set<std::string> out;
  for (std::string w; in >> w;) out.insert(w);
  return out;
}

TEST(Catalogue, TableMatchesItsSourceEntryByEntry) {
  std::vector<SourceRow> entries;
  // Points into rows, which therefore has to stay alive and unchanged until the last comparison.
  const SourceRow* shortcut = nullptr;
  const auto rows = sourceRows();
  for (const auto& row : rows) {
    if (row.key == "shortcut") {
      shortcut = &row;
    } else {
      entries.push_back(row);
    }
  }
  ASSERT_FALSE(entries.empty());
  // The walk below advances expected without looking for its end, so unequal sizes must stop the
  // test here.
  ASSERT_EQ(qx::catalogue().size(), entries.size());
  const auto same = [](const qx::CatalogueEntry& entry, const SourceRow& row) {
    // The text joins name and extension with '$', as in "Windows ANSI Text$txt"; without an
    // extension there is no '$' either.
    EXPECT_EQ(entry.text, row.name + (row.extension.empty() ? "" : "$" + row.extension)) << row.key;
    EXPECT_EQ(entry.name, row.name) << row.key;
    EXPECT_EQ(entry.extension, row.extension) << row.key;
    EXPECT_EQ(entry.mime, row.mime) << row.key;
    EXPECT_EQ(entry.puid, row.puid) << row.key;
    EXPECT_EQ(entry.charset, row.charset) << row.key;
    EXPECT_EQ(entry.extensions, row.extensions) << row.key;
  };
  auto expected = entries.begin();
  for (const auto& entry : qx::catalogue()) {
    // Both sides advance together, so the order of the entries is checked as well. IDs are
    // compared as decimal text: a key written "005" would not match 5.
    EXPECT_EQ(std::to_string(entry.id), expected->key);
    same(entry, *expected);
    ++expected;
  }
  ASSERT_NE(shortcut, nullptr);
  // The table has an entry 393 of its own, "HTML$html" in the Lookup test. The shortcut shares
  // that ID, so it is kept apart from the table and looking up 393 never gives it.
  EXPECT_EQ(qx::internetShortcut().id, 393);
  same(qx::internetShortcut(), *shortcut);
}

TEST(Catalogue, ShortcutRowNamesWhatRecognizeAnswers) {
  const qxtest::TempDir dir;
  QxRequest request{};
  // Nothing is written at this path, so the answer expected below cannot depend on the file's
  // content.
  const std::string path = dir.path() + "/link.url";
  std::strcpy(request.filePath, path.c_str());
  ASSERT_EQ(Recognize(&request), QXID_RECOGNISED);
  EXPECT_EQ(request.formatId, qx::internetShortcut().id);
  EXPECT_STREQ(request.formatName, qx::internetShortcut().name);
  EXPECT_STREQ(request.formatExt, qx::internetShortcut().extension);
}

TEST(Catalogue, ShapeOfTheTexts) {
  std::size_t withoutExtension = 0;
  for (const auto& entry : qx::catalogue()) {
    const std::string text = entry.text;
    const auto dollar = text.find('$');
    if (dollar == std::string::npos) ++withoutExtension;
    // Without a '$', dollar is npos and substr takes the whole text. "Windows ANSI Text$txt" has
    // its '$' at 17, so the name is 17 long and the extension 21 - 17 - 1 = 3.
    EXPECT_LE(text.substr(0, dollar).size(), 42u) << entry.id;
    if (dollar != std::string::npos) {
      EXPECT_LE(text.size() - dollar - 1, 4u) << entry.id;
    }
    // Printable ASCII only. A byte of 0x80 or more fails whether char is signed (it is negative)
    // or unsigned (it is above 0x7E).
    for (char c : text) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << entry.id;
  }
  // A text without '$' is exactly an entry whose source gives no extension.
  std::size_t sourceWithoutExtension = 0;
  for (const auto& row : sourceRows()) {
    // The shortcut row is left out because the count above covers the table alone.
    if (row.key != "shortcut" && row.extension.empty()) ++sourceWithoutExtension;
  }
  EXPECT_EQ(withoutExtension, sourceWithoutExtension);
}

// The lookup searches the table by halves: its IDs must ascend.
TEST(Catalogue, IdsAscend) {
  const auto& entries = qx::catalogue();
  // Strictly less, so a repeated ID fails as well as one out of order.
  for (std::size_t i = 1; i < entries.size(); ++i) EXPECT_LT(entries[i - 1].id, entries[i].id) << entries[i].id;
}

TEST(Catalogue, Lookup) {
  // Texts may repeat under different IDs, as for 113 and 119. The cases with an empty text are IDs
  // the table lacks; 70000 is also too large for 16 bits.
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
    // Left uninitialised on purpose of the check: for a missing ID the lookup must itself write
    // the terminator that the string comparison relies on.
    char buffer[4096];
    const int length = qx::loadFormatText(c.id, buffer, sizeof buffer);
    EXPECT_EQ(length, static_cast<int>(std::strlen(c.text))) << c.id;
    EXPECT_STREQ(buffer, c.text) << c.id;
  }
}

TEST(Catalogue, LookupCutsToTheBuffer) {
  // Six bytes hold five characters and the terminator. The length returned is that of the cut
  // text, 5, not the 21 of the full one.
  char buffer[6];
  EXPECT_EQ(qx::loadFormatText(5, buffer, sizeof buffer), 5);
  EXPECT_STREQ(buffer, "Windo");
}

// RFC 6838: type and subtype are restricted names (a letter or digit, then
// up to 126 of letters, digits and !#$&-^_.+), the type one that IANA
// registered as a top-level type.
bool restrictedName(std::string_view name) {
  // Plain ranges keep the test independent of the locale and accept negative char values, which
  // std::isalnum does not.
  const auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  // The empty case comes first because name[0] needs a character. The limit of 127 is the first
  // character plus the 126 that may follow.
  if (name.empty() || name.size() > 127 || !alnum(name[0])) return false;
  for (char c : name.substr(1)) {
    if (!alnum(c) && std::string_view("!#$&-^_.+").find(c) == std::string_view::npos) return false;
  }
  return true;
}

TEST(CatalogueNames, EveryMimeTypeIsWellFormed) {
  // std::less<> lets count() take a string_view directly, without building a std::string. The
  // match is exact, so "Text" would be refused.
  const std::set<std::string, std::less<>> topLevel = {"application", "audio", "font",  "haptics", "image", "message",
                                                       "model",       "multipart", "text", "video"};
  // Holds addresses, so the entries must outlast the loop that collects them. The shortcut is
  // added by hand, being outside the table.
  std::vector<const qx::CatalogueEntry*> all;
  for (const auto& entry : qx::catalogue()) all.push_back(&entry);
  all.push_back(&qx::internetShortcut());
  for (const auto* entry : all) {
    const std::string_view mime = entry->mime;
    const auto slash = mime.find('/');
    // Must stop here: with no slash, slash + 1 wraps round to 0 and the whole text would be
    // checked as the subtype.
    ASSERT_NE(slash, std::string_view::npos) << entry->id << " " << mime;
    const std::string_view type = mime.substr(0, slash);
    EXPECT_TRUE(topLevel.count(type)) << entry->id << " " << mime;
    // A second slash ends up in the subtype, where restrictedName refuses it.
    EXPECT_TRUE(restrictedName(type) && restrictedName(mime.substr(slash + 1))) << entry->id << " " << mime;
  }
}

TEST(CatalogueNames, RestrictedNamesRefuseWhatRfc6838Does) {
  for (const char* name : {"msword", "vnd.lotus-1-2-3", "x-mswinurl", "svg+xml"}) EXPECT_TRUE(restrictedName(name)) << name;
  // One character over the limit. It needs a name of its own because the list below only views its
  // characters.
  const std::string tooLong(128, 'a');
  for (const std::string_view name : {std::string_view(""), std::string_view("-x"), std::string_view(".x"),
                                      std::string_view("ms word"), std::string_view("a/b"),
                                      std::string_view("x;charset"), std::string_view(tooLong)}) {
    EXPECT_FALSE(restrictedName(name)) << name;
  }
}

// Each PUID is PRONOM's, and the basis cites it by PRONOM's own name and
// version, so that a slip of one digit cannot pass for another format.
TEST(CatalogueNames, EveryPuidIsPronomsAndItsBasisCitesIt) {
  for (const auto& row : sourceRows()) {
    if (row.puid.empty()) continue;
    const auto found = pronom().find(row.puid);
    // Stops before found is dereferenced if the list has no such PUID.
    ASSERT_NE(found, pronom().end()) << row.key << " " << row.puid;
    // The pieces are joined by single spaces, the version only if there is one. For x-fmt/394 the
    // citation begins "PRONOM x-fmt/394 ", and it may stand anywhere in the basis.
    std::string citation = "PRONOM " + row.puid + " " + found->second.name;
    if (!found->second.version.empty()) citation += " " + found->second.version;
    EXPECT_NE(row.basis.find(citation), std::string::npos) << row.key << ": basis does not cite " << citation;
  }
}

TEST(CatalogueNames, BasisSaysWhereTheMimeTypeComesFrom) {
  for (const auto& row : sourceRows()) {
    if (row.mime == "application/octet-stream") {
      // rfind with position 0 can match only at the start, so this asks whether the basis begins
      // with the phrase.
      EXPECT_EQ(row.basis.rfind("no MIME type registered", 0), 0u) << row.key;
    } else {
      const bool cited = row.basis.rfind("IANA " + row.mime, 0) == 0 || row.basis.rfind("freedesktop " + row.mime, 0) == 0 ||
                         row.basis.rfind("PRONOM " + row.mime, 0) == 0;
      EXPECT_TRUE(cited) << row.key << ": " << row.basis;
    }
  }
}

// A PUID names one format: entries that the rules tell apart share one only
// where PRONOM's entry is coarser than the catalogue's, and the basis says so
// beyond citing PRONOM.
TEST(CatalogueNames, SharedPuidsAreExplained) {
  std::map<std::string, std::vector<const SourceRow*>> byPuid;
  // byPuid keeps pointers into these rows, so they need a variable that outlives the grouping
  // loop.
  const auto rows = sourceRows();
  for (const auto& row : rows) {
    if (!row.puid.empty()) byPuid[row.puid].push_back(&row);
  }
  for (const auto& [puid, sharing] : byPuid) {
    if (sharing.size() < 2) continue;
    for (const SourceRow* row : sharing) {
      const auto citation = row->basis.find("PRONOM " + puid);
      ASSERT_NE(citation, std::string::npos) << row->key;
      // The explanation is whatever follows a "; " after the citation. Searching from the citation
      // on keeps an earlier "; " from counting.
      EXPECT_NE(row->basis.find("; ", citation), std::string::npos)
          << row->key << " shares " << puid << " without saying why";
    }
  }
}

TEST(CatalogueNames, KnownExtensionsHoldTheEntrysAndPronoms) {
  for (const auto& row : sourceRows()) {
    // "*" stands for every extension and is not a list, so these rows leave before the comparisons
    // by word, which would find no extension in it.
    if (row.mime == "text/plain") {
      EXPECT_EQ(row.extensions, "*") << row.key << ": texts come in every extension";
      continue;
    }
    const auto known = words(row.extensions);
    for (const std::string& e : known) {
      for (char c : e) {
        EXPECT_FALSE(c >= 'A' && c <= 'Z') << row.key << " " << e;
      }
    }
    std::string own = row.extension;
    // The entry's own extension may have capitals while the known ones may not, so it is lowered
    // first. The cast matters because tolower is undefined for negative values other than EOF.
    for (char& c : own) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!own.empty()) {
      EXPECT_TRUE(known.count(own)) << row.key << " lacks " << own;
    }
    if (row.puid.empty()) continue;
    // at() throws for a PUID missing from the list, which GoogleTest reports as a failure.
    // PRONOM's extensions are compared as they stand, without lowering.
    for (const std::string& e : pronom().at(row.puid).extensions) {
      EXPECT_TRUE(known.count(e)) << row.key << " lacks PRONOM's " << e;
    }
  }
}

TEST(CatalogueNames, WellKnownRows) {
  const struct {
    std::uint16_t id;
    const char* mime;
    const char* puid;
  } cases[] = {
      {420, "application/msword", "fmt/40"},               // Word 97
      {266, "application/msword", "fmt/39"},               // Word 6.0, 7.0 (95)
      {203, "application/vnd.wordperfect", "x-fmt/394"},   // WordPerfect 5.1
      {231, "application/vnd.lotus-1-2-3", "x-fmt/114"},   // Lotus 1-2-3 WK1
      {511, "application/zip", "x-fmt/263"},               // Zip
      {436, "image/png", ""},                              // PRONOM splits 1.0, 1.1, 1.2
      {313, "image/gif", ""},                              // one rule for 87a and 89a
      {103, "application/octet-stream", ""},               // nobody registered MacWrite II
  };
  for (const auto& c : cases) {
    const qx::CatalogueEntry* entry = qx::findCatalogueEntry(c.id);
    // ASSERT, since the entry is dereferenced next. An empty puid in a case demands that the entry
    // has none, not that it goes unchecked.
    ASSERT_NE(entry, nullptr) << c.id;
    EXPECT_STREQ(entry->mime, c.mime) << c.id;
    EXPECT_STREQ(entry->puid, c.puid) << c.id;
  }
  EXPECT_STREQ(qx::internetShortcut().mime, "application/x-mswinurl");
  EXPECT_STREQ(qx::internetShortcut().puid, "x-fmt/454");
}

TEST(DescribeFormat, FillsTheCatalogueEntry) {
  QxFormatInfo info{};
  ASSERT_EQ(qxDescribeFormat(203, &info), 1);
  EXPECT_STREQ(info.name, "WordPerfect 5.1");
  EXPECT_STREQ(info.extension, "wpd");
  EXPECT_STREQ(info.mimeType, "application/vnd.wordperfect");
  EXPECT_STREQ(info.puid, "x-fmt/394");

  // The same record is used again, so the empty extension below also shows that "wpd" from the
  // first call was overwritten.
  ASSERT_EQ(qxDescribeFormat(3, &info), 1);
  EXPECT_STREQ(info.name, "Macintosh Text");
  EXPECT_STREQ(info.extension, "");
  EXPECT_STREQ(info.puid, "x-fmt/14");

  // A null record is allowed: the call then only says whether the ID is known.
  EXPECT_EQ(qxDescribeFormat(420, nullptr), 1);
}

TEST(DescribeFormat, AnswersZeroWithEmptyTextsOutsideTheCatalogue) {
  for (const std::int32_t id : {4, 513, 0, -1, -2, 609, 70000, INT32_MIN}) {
    // Filled with "x" beforehand, so the empty texts below prove that a failed call clears every
    // field rather than leaving the record alone.
    QxFormatInfo info{"x", "x", "x", "x"};
    EXPECT_EQ(qxDescribeFormat(id, &info), 0) << id;
    EXPECT_STREQ(info.name, "") << id;
    EXPECT_STREQ(info.extension, "") << id;
    EXPECT_STREQ(info.mimeType, "") << id;
    EXPECT_STREQ(info.puid, "") << id;
    EXPECT_EQ(qxDescribeFormat(id, nullptr), 0) << id;
  }
}

// The same name and extension as Recognize writes for the ID: the text cut
// as the request record's fields are filled.
TEST(DescribeFormat, NamesAgreeWithRecognizesSplit) {
  for (const auto& entry : qx::catalogue()) {
    char name[qx::kFormatNameField] = "";
    char ext[qx::kFormatExtField] = "";
    qx::splitFormatText(entry.text, name, ext);
    QxFormatInfo info{};
    ASSERT_EQ(qxDescribeFormat(entry.id, &info), 1) << entry.id;
    // The length is bounded by the field, so the comparison holds even for a name that fills it
    // with no terminator.
    EXPECT_EQ(std::string(name, strnlen(name, sizeof name)), info.name) << entry.id;
    EXPECT_EQ(std::string(ext, strnlen(ext, sizeof ext)), info.extension) << entry.id;
  }
}

}  // namespace
