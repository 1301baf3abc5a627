// isHTML: a leading '<', then one of six words at positions 1 to 254 below
// count - 4, with only the ASCII letters folded.
#include "idfilcor/html.h"

#include <gtest/gtest.h>

#include <string>

#include "idfilcor/detectors.h"
#include "idfilcor/explain.h"
#include "support/hex_window.h"

namespace {

using qxtest::windowOf;

struct HtmlCase {
  const char* what;
  std::string bytes;  // as windowOf reads it
  std::int16_t answer;
  std::int32_t count = -1;  // -1 for the highest byte written
};

std::int16_t htmlAnswer(const HtmlCase& c) {
  qxtest::WindowBuilder w = windowOf(c.bytes);
  if (c.count >= 0) w.count(c.count);
  return qx::isHTML(w.window(), static_cast<std::int16_t>(w.n()));
}

// "<" then filler up to `at`, where the word starts.
std::string wordAt(std::size_t at, const std::string& word) { return "0: '<" + std::string(at - 1, 'x') + word + "'"; }

TEST(Html, TagWords) {
  const HtmlCase cases[] = {
      {"lower-case html tag", "0: 3C 68 74 6D 6C 3E", 393},
      {"document type", "0: '<!DOCTYPE HTML PUBLIC>'", 393},
      {"mixed case", "0: '<hTmL>'", 393},
      {"closing title", "0: '<x></title>'", 393},
      {"title without the slash", "0: '<title>x<title>'", 0},
      {"closing font", "0: '<p></Font>'", 393},
      {"closing center", "0: '<p></CENTER>'", 393},
      {"closing head", "0: '<p></head>'", 393},
      {"http: in other markup", "0: '<?xml version=\"1.0\"?><svg xmlns=\"http://x\">'", 393},
      {"https: has no colon after http", "0: '<a href=https//'", 0},
      {"no leading <", "0: ' <html>'", 0},
      {"byte-order mark first", "0: EF BB BF '<html>'", 0},
      {"a zero byte inside the word", "0: '<HT' 00 'L>'", 0},
      // Only A to Z fold: a fold that merely sets bit 0x20 would take 0x0F for '/'.
      {"0x0F is not a slash", "0: '<' 0F 'TITLE>'", 0},
      {"0x1A is not a colon", "0: '<http' 1A '//'", 0},
  };
  for (const HtmlCase& c : cases) EXPECT_EQ(htmlAnswer(c), c.answer) << c.what;
}

TEST(Html, PositionBounds) {
  const HtmlCase cases[] = {
      {"five bytes", "0: 3C 48 54 4D 4C", 0},
      {"six bytes", "0: 3C 48 54 4D 4C 3E", 393},
      {"at 254, count 259", wordAt(254, "HTML"), 393, 259},
      {"at 254, count 258", wordAt(254, "HTML"), 0, 258},
      {"at 255, full window", wordAt(255, "HTML"), 0, 1024},
      {"/CENTER at 254", wordAt(254, "/CENTER"), 393, 1024},
      {"at 20, count 25", wordAt(20, "http:"), 393, 25},
      {"at 21, count 25", wordAt(21, "http:"), 0, 25},
  };
  for (const HtmlCase& c : cases) EXPECT_EQ(htmlAnswer(c), c.answer) << c.what;
}

TEST(Html, EndsTheHeaderCascade) {
  qx::Decision decision;
  qxtest::WindowBuilder w = windowOf("0: '<html><head>'");
  {
    qx::DecisionScope scope(decision);
    EXPECT_EQ(qx::isSupportedFormat(w.window(), static_cast<std::int16_t>(w.n()), 0), 393);
  }
  ASSERT_NE(decision.stage, nullptr);
  EXPECT_STREQ(decision.stage, "HTML tag scan");
}

}  // namespace
