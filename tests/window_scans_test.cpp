// The window scans against plain loops written here, one offset at a time:
// the searches that rule out many offsets at once must try exactly the
// offsets, bounds and case rules the loops do. Constructed windows put the
// markers at the edges of each bound; pseudo-random windows, from a fixed
// seed, plant whole, cut and overlapping markers among their own letters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "idfilcor/detectors.h"
#include "idfilcor/driver_scans.h"
#include "idfilcor/explain.h"
#include "idfilcor/format_ids.h"
#include "idfilcor/header_rules_80_81_scans.h"
#include "idfilcor/offset_search.h"
#include "idfilcor/text_counts.h"
#include "qxutil/byte_vectors.h"

namespace {

using qx::Window;

constexpr std::int32_t kWindow = static_cast<std::int32_t>(qx::kWindowBytes);

std::uint8_t lower(std::uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c + 32) : c; }

bool exactAt(const Window& b, std::int32_t p, std::string_view text) {
  return std::memcmp(b.data() + p, text.data(), text.size()) == 0;
}

bool foldedAt(const Window& b, std::int32_t p, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lower(b[static_cast<std::size_t>(p) + i]) != lower(static_cast<std::uint8_t>(text[i]))) return false;
  }
  return true;
}

std::uint8_t byteAt(const Window& b, std::int32_t p) { return b[static_cast<std::size_t>(p)]; }

bool octal(std::uint8_t c) { return c >= '0' && c <= '7'; }

// The plain loops: every offset from the first to the last the bound allows.
bool plainUuencode(const Window& b, std::int32_t n) {
  for (std::int32_t p = 0; p <= std::min(n, kWindow) - 10; ++p) {
    if (exactAt(b, p, "begin ") && octal(byteAt(b, p + 6)) && octal(byteAt(b, p + 7)) && octal(byteAt(b, p + 8)))
      return true;
  }
  return false;
}
bool plainBinhex(const Window& b, std::int32_t n) {
  for (std::int32_t p = 0; p <= std::min(n, kWindow) - 11; ++p) {
    if (exactAt(b, p, "(This file")) return true;
  }
  return false;
}
bool plainMime(const Window& b, std::int32_t n) {
  for (std::int32_t p = 0; p <= std::min(n, kWindow) - 13; ++p) {
    if (foldedAt(b, p, "MIME-Version:") || foldedAt(b, p, "Content-Type:")) return true;
  }
  return false;
}
bool plainFreelance(const Window& b, std::int32_t n) {
  for (std::int32_t p = 0; p < n - 26 && p <= 254; ++p) {
    if (foldedAt(b, p, "Freelance Metafile Version")) return true;
  }
  return false;
}
bool plainPostScript(const Window& b, std::int32_t n) {
  for (std::int32_t p = 0; p < n && p <= 99; ++p) {
    if (exactAt(b, p, "%!PS-Adobe-3.0") || exactAt(b, p, "%!PS-Adobe-2.0")) return true;
  }
  return false;
}
bool plainEps(const Window& b, std::int32_t n) {
  for (std::int32_t p = 0; p < n && p < 100; ++p) {
    if (exactAt(b, p, "%!PS-Adobe-") && exactAt(b, p + 15, "EPSF-")) return true;
  }
  return false;
}

struct Scan {
  const char* name;
  std::string_view marker;  // planted whole, cut or overlapping
  std::int32_t mostCount;   // the largest count its callers may hand it
  bool (*plain)(const Window&, std::int32_t);
  std::function<bool(const Window&, std::int32_t)> scan;
};

qx::rules::Context context(const Window& b, std::int32_t n) { return {b, n, "", {}}; }

const Scan kScans[] = {
    {"uuencode", "begin 644", 32767, plainUuencode,
     [](const Window& b, std::int32_t n) { return qx::isUucodeArciv(b, static_cast<std::int16_t>(n)) != 0; }},
    {"BinHex", "(This file", 32767, plainBinhex,
     [](const Window& b, std::int32_t n) { return qx::isBinhexArciv(b, static_cast<std::int16_t>(n)) != 0; }},
    {"MIME", "mIME-VeRsion:", 32767, plainMime,
     [](const Window& b, std::int32_t n) { return qx::isMimeArciv(b, static_cast<std::int16_t>(n)) != 0; }},
    {"MIME content type", "cONTENT-tYPE:", 32767, plainMime,
     [](const Window& b, std::int32_t n) { return qx::isMimeArciv(b, static_cast<std::int16_t>(n)) != 0; }},
    {"Freelance", "fREELANCE Metafile VERSION", kWindow, plainFreelance,
     [](const Window& b, std::int32_t n) { return qx::driver::findsFreelanceText(context(b, n)); }},
    {"PostScript", "%!PS-Adobe-2.0", kWindow, plainPostScript,
     [](const Window& b, std::int32_t n) { return qx::driver::findsPostScriptHeader(context(b, n)); }},
    {"EPS", "%!PS-Adobe-3.0 EPSF-3.0", 1024, plainEps,
     [](const Window& b, std::int32_t n) { return qx::header::epsTextScanFinds(b, n); }},
};

std::unique_ptr<Window> blank(std::uint8_t fill = 0) {
  auto b = std::make_unique<Window>();
  b->fill(fill);
  return b;
}

void plant(Window& b, std::int32_t at, std::string_view text) {
  const auto length = std::min<std::size_t>(text.size(), static_cast<std::size_t>(kWindow - at));
  std::memcpy(b.data() + at, text.data(), length);
}

// Counts around every edge: none, a negative one, each bound and the
// sixteen- and sixty-four-offset groups the filters take.
std::vector<std::int32_t> countsNear(std::int32_t end, std::int32_t most) {
  std::vector<std::int32_t> counts = {-32768, -1, 0, 1, 8192, 1024, most};
  for (std::int32_t d = -3; d <= 3; ++d) counts.push_back(end + d);
  for (const std::int32_t edge : {16, 17, 64, 65, 80, 100, 101, 126, 127, 281, 282, kWindow}) {
    counts.push_back(edge);
    counts.push_back(edge - 1);
  }
  counts.erase(std::remove_if(counts.begin(), counts.end(), [&](std::int32_t n) { return n > most; }), counts.end());
  return counts;
}

void expectSame(const Scan& scan, const Window& b, std::int32_t n, const std::string& where) {
  ASSERT_EQ(scan.scan(b, n), scan.plain(b, n)) << scan.name << ": " << where << ", count " << n;
}

TEST(WindowScans, MarkersAtEachEdgeOfTheBounds) {
  for (const Scan& scan : kScans) {
    const auto length = static_cast<std::int32_t>(scan.marker.size());
    std::vector<std::int32_t> offsets;
    for (std::int32_t p = 0; p <= 130; ++p) offsets.push_back(p);
    for (const std::int32_t p : {240, 250, 253, 254, 255, 256, 1000, 1011, 8182, 8183, 8184, 16000, kWindow - length,
                                 kWindow - length + 1, kWindow - 1}) {
      offsets.push_back(p);
    }
    for (const std::int32_t at : offsets) {
      auto b = blank();
      plant(*b, at, scan.marker);
      for (const std::int32_t n : countsNear(at + length, scan.mostCount)) {
        expectSame(scan, *b, n, "marker at " + std::to_string(at));
      }
    }
  }
}

TEST(WindowScans, TheLoopsAreTheBounds) {
  // What the plain loops hold, that the scans are held to.
  auto b = blank();
  plant(*b, 100, "begin 644");
  EXPECT_TRUE(plainUuencode(*b, 110));   // ends before the last byte read
  EXPECT_FALSE(plainUuencode(*b, 109));  // ends with it
  plant(*b, 200, "Content-type:");
  EXPECT_TRUE(plainMime(*b, 213));  // ends within the count
  auto f = blank();
  plant(*f, 254, "FREELANCE METAFILE VERSION");
  EXPECT_TRUE(plainFreelance(*f, 281));
  EXPECT_FALSE(plainFreelance(*f, 280));
  plant(*f, 99, "%!PS-Adobe-3.0");
  EXPECT_TRUE(plainPostScript(*f, 100));
  EXPECT_FALSE(plainPostScript(*f, 99));
}

TEST(WindowScans, AnchorsEverywhereAndOverlappingCandidates) {
  struct Case {
    const char* what;
    std::uint8_t fill;    // every byte of the window
    const char* planted;  // at `at`, or nothing
    std::int32_t at;
  };
  const Case cases[] = {
      {"b everywhere", 'b', nullptr, 0},
      {"b everywhere, one begin", 'b', "begin 777", 4000},
      {"spaces everywhere", ' ', "bbbbbbegin 0000", 60},
      {"begin twice over", ' ', "begin begin 123", 15},
      {"begin with an 8", ' ', "begin 648", 31},
      {"percent everywhere", '%', "%!PS-Adobe-3.0 EPSF-", 85},
      {"percent everywhere, cut header", '%', "%!PS-Adobe-3.", 86},
      {"f everywhere", 'f', "FFFreelance Metafile Version", 200},
      {"F everywhere", 'F', "Freelance Metafile Versio", 10},
      {"colons everywhere", ':', "mimE-version:", 8000},
      {"parentheses everywhere", '(', "((This file", 5},
      {"freelance twice over", ' ', "Freelance Freelance Metafile Version", 220},
  };
  for (const Case& c : cases) {
    auto b = blank(c.fill);
    if (c.planted != nullptr) plant(*b, c.at, c.planted);
    for (const Scan& scan : kScans) {
      for (const std::int32_t n : countsNear(c.at + 20, scan.mostCount)) expectSame(scan, *b, n, c.what);
    }
  }
}

TEST(WindowScans, PseudoRandomWindows) {
  std::mt19937 random(20240611);
  const auto below = [&](std::int32_t bound) {
    return static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(bound));
  };
  for (const Scan& scan : kScans) {
    std::string letters(scan.marker);
    letters += " \t\r\n0128bB%(:fF";
    int found = 0;
    for (int round = 0; round < 3000; ++round) {
      auto b = blank();
      // Most windows short and full of the marker's own letters, some long.
      const std::int32_t length = round % 4 == 0 ? below(kWindow + 1) : below(400);
      for (std::int32_t i = 0; i < length; ++i) {
        const std::int32_t pick = below(8);
        (*b)[static_cast<std::size_t>(i)] =
            pick == 0 ? static_cast<std::uint8_t>(random())
                      : static_cast<std::uint8_t>(
                            letters[static_cast<std::size_t>(below(static_cast<std::int32_t>(letters.size())))]);
      }
      for (std::int32_t k = below(3); k > 0; --k) {
        std::string marker(scan.marker);
        if (below(3) == 0) marker.resize(static_cast<std::size_t>(below(static_cast<std::int32_t>(marker.size()))));
        if (below(3) == 0 && !marker.empty()) {
          marker[static_cast<std::size_t>(below(static_cast<std::int32_t>(marker.size())))] ^= 0x20;
        }
        const std::int32_t at = below(4) == 0 ? below(kWindow) : below(300);
        plant(*b, at, marker);
      }
      std::int32_t n = length;
      if (below(4) == 0) n = below(scan.mostCount + 40) - 20;
      n = std::min(n, scan.mostCount);
      found += scan.plain(*b, n);
      expectSame(scan, *b, n, "round " + std::to_string(round));
    }
    // The rounds test both answers, not one of them only.
    EXPECT_GT(found, 100) << scan.name;
    EXPECT_LT(found, 2900) << scan.name;
  }
}

// The search itself, at each width this processor has. With keys that hold
// everywhere, each offset from 0 to last is put to match once, and none past
// it; with keys and markers drawn at random, it finds exactly what a plain
// loop over the offsets finds.
using Search = bool (*)(const std::uint8_t*, std::int32_t, const qx::KeyBytes<2>&,
                        const std::function<bool(const std::uint8_t*)>&);

std::vector<std::pair<const char*, Search>> searches() {
  std::vector<std::pair<const char*, Search>> all = {
      {"by 16", [](const std::uint8_t* b, std::int32_t last, const qx::KeyBytes<2>& keys,
                   const std::function<bool(const std::uint8_t*)>& match) {
         auto m = match;
         return qx::search::someOffsetPassesIn<qx::Bytes16>(b, last, keys, m);
       }}};
#if defined(QXID_BYTES32)
  if (qx::processorHasAvx2()) {
    all.push_back({"by 32", [](const std::uint8_t* b, std::int32_t last, const qx::KeyBytes<2>& keys,
                               const std::function<bool(const std::uint8_t*)>& match) {
                     auto m = match;
                     return qx::search::someOffsetPassesBy32(b, last, keys, m);
                   }});
  }
#endif
  return all;
}

TEST(WindowScans, SearchTriesEachOffsetUpToTheLastOnce) {
  // Lasts past two of the widest steps, of 8 groups of 32 offsets, and
  // every rest after them.
  std::vector<std::uint8_t> bytes(620, 0);
  const qx::KeyBytes<2> everywhere = {{{0, 0}, {3, 0x20, 0x20}}};
  for (const auto& [width, search] : searches()) {
    for (std::int32_t last = -2; last < 600; ++last) {
      std::vector<int> tried(bytes.size(), 0);
      const bool found = search(bytes.data(), last, everywhere, [&](const std::uint8_t* at) {
        ++tried[static_cast<std::size_t>(at - bytes.data())];
        return false;
      });
      EXPECT_FALSE(found);
      for (std::int32_t p = 0; p < static_cast<std::int32_t>(bytes.size()); ++p) {
        ASSERT_EQ(tried[static_cast<std::size_t>(p)], p <= last ? 1 : 0)
            << width << ", last " << last << ", offset " << p;
      }
    }
  }
}

TEST(WindowScans, SearchFindsWhatAPlainLoopFinds) {
  std::mt19937 random(31337);
  const auto below = [&](std::uint32_t bound) { return static_cast<std::int32_t>(random() % bound); };
  std::vector<std::uint8_t> bytes(700);
  for (int round = 0; round < 4000; ++round) {
    // Few letters, so that keys hold often and markers are found often.
    const std::uint8_t letters[] = {'a', 'A', 'b', ' ', 0x00, 0xFF};
    for (auto& c : bytes) c = letters[below(std::size(letters))];
    const std::string marker = {static_cast<char>(letters[below(6)]), static_cast<char>(letters[below(6)]),
                                static_cast<char>(letters[below(6)]), static_cast<char>(letters[below(6)])};
    const auto reach = static_cast<std::int32_t>(marker.size());
    std::vector<std::uint8_t> folds = {0, 0, 0x20};
    qx::KeyBytes<2> keys{};
    for (auto& key : keys) {
      key.at = below(static_cast<std::uint32_t>(reach));
      key.fold = folds[static_cast<std::size_t>(below(3))];
      key.value =
          static_cast<std::uint8_t>(static_cast<std::uint8_t>(marker[static_cast<std::size_t>(key.at)]) | key.fold);
    }
    const std::int32_t last = below(640) - 4;
    const auto match = [&](const std::uint8_t* at) { return std::memcmp(at, marker.data(), marker.size()) == 0; };
    bool plain = false;
    for (std::int32_t p = 0; p <= last && !plain; ++p) plain = match(bytes.data() + p);
    for (const auto& [width, search] : searches()) {
      ASSERT_EQ(search(bytes.data(), last, keys, match), plain) << width << ", round " << round;
    }
  }
}

TEST(WindowScans, LaneMaskIsEachLanesTopBit) {
  std::mt19937 random(7);
  for (int round = 0; round < 1000; ++round) {
    qx::Bytes16 v;
    for (int k = 0; k < 16; ++k) v[k] = static_cast<std::uint8_t>(random());
    std::uint32_t expected = 0;
    for (int k = 0; k < 16; ++k) expected |= (v[k] >= 0x80 ? 1u : 0u) << k;
    EXPECT_EQ(qx::laneMask(v), expected);
    EXPECT_EQ(qx::topBitsByLane(v), expected);
  }
}

// The text classification: its answer, its class and its count of bytes
// outside text, against one byte at a time.
struct PlainText {
  std::int32_t outside;
  bool carriageReturns;
  bool lineFeeds;
};

PlainText plainText(const Window& b, std::int32_t n) {
  PlainText t{0, false, false};
  for (std::int32_t i = 0; i < n; ++i) {
    const std::uint8_t c = b[static_cast<std::size_t>(i)];
    const bool text = c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0x7E);
    t.outside += text ? 0 : 1;
    t.carriageReturns = t.carriageReturns || c == 0x0D;
    t.lineFeeds = t.lineFeeds || c == 0x0A;
  }
  if (n < 0) t.outside = n;  // no byte counted, so the count less none
  return t;
}

std::int16_t plainAnswer(const PlainText& t, std::int32_t n) {
  if (t.outside > n / 8) return 0;
  if (t.carriageReturns == t.lineFeeds) return qx::fmt::WindowsANSIText;
  return t.carriageReturns ? qx::fmt::MacintoshText : qx::fmt::UNIXText;
}

void expectSameCounts(const qx::TextCounts& counts, const Window& b, std::int32_t n, const std::string& where) {
  std::int32_t printable = 0;
  std::int32_t carriageReturns = 0;
  std::int32_t lineFeeds = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const std::uint8_t c = byteAt(b, i);
    printable += c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0x7E);
    carriageReturns += c == 0x0D;
    lineFeeds += c == 0x0A;
  }
  ASSERT_EQ(counts.printable, printable) << where << ", count " << n;
  ASSERT_EQ(counts.carriageReturns, carriageReturns) << where << ", count " << n;
  ASSERT_EQ(counts.lineFeeds, lineFeeds) << where << ", count " << n;
}

// The classification's answer and its count of bytes outside text, and the
// counts of each way of counting, the one this processor does not take too.
void expectSameText(const Window& b, std::int32_t n, const std::string& where) {
  qx::Decision decision;
  const qx::DecisionScope scope(decision);
  const std::int16_t answer = qx::classifyText(b, n, "");
  const PlainText t = plainText(b, n);
  ASSERT_EQ(decision.text.outside, t.outside) << where << ", count " << n;
  ASSERT_EQ(answer, plainAnswer(t, n)) << where << ", count " << n;
  expectSameCounts(qx::countTextBy16(b, n), b, n, where + " by 16");
#if defined(QXID_BYTES32)
  if (qx::processorHasAvx2()) expectSameCounts(qx::countTextBy32(b, n), b, n, where + " by 32");
#endif
}

TEST(WindowScans, TextCountsEveryByteOnce) {
  // Each byte value at each place of a block, the count cut before, at and
  // after it; bytes past the count that would change the answer.
  for (int value = 0; value < 256; ++value) {
    for (const std::int32_t at : {0, 7, 15, 16, 17, 31, 32, 33, 63, 4079, 4080, 4081, 8159, 8160, 8161, 8191}) {
      auto b = blank('a');
      (*b)[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(value);
      for (const std::int32_t n : {at, at + 1, at + 2, at + 16, 8192}) {
        expectSameText(*b, n, "byte " + std::to_string(value) + " at " + std::to_string(at));
      }
    }
  }
  for (const std::int32_t n : {-8, -1, 0, 1, 15, 16, 17, 31, 32, 33, 4080, 4081, 8160, 8161, 8192, kWindow}) {
    for (const int fill : {0x00, 0x0A, 0x0D, 0x7F, 0x80, 0xFF, 0x20, 0x7E, 0x09, 0x1F}) {
      expectSameText(*blank(static_cast<std::uint8_t>(fill)), n, "all " + std::to_string(fill));
    }
  }
  std::mt19937 random(99);
  // Text's edges, with a line break of either kind or both in some rounds.
  const std::uint8_t likely[] = {0x09, 0x20, 0x7E, 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 0x0A, 0x0D};
  for (int round = 0; round < 2000; ++round) {
    // Mostly text, with one byte in 4 to 64 anything: both sides of the
    // one-in-eight limit.
    const std::uint32_t noise = 4u << (round % 5);
    auto b = blank();
    for (auto& c : *b) {
      c = random() % noise == 0 ? static_cast<std::uint8_t>(random()) : likely[random() % std::size(likely)];
    }
    const auto n = static_cast<std::int32_t>(random() % (qx::kWindowBytes + 1));
    expectSameText(*b, n, "round " + std::to_string(round));
  }
}

}  // namespace
