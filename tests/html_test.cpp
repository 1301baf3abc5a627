// isHTML: a leading '<', then one of six words at positions 1 to 254 below
// count - 4, with only the ASCII letters folded.
#include "idfilcor/html.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "idfilcor/detectors.h"
#include "support/decision_cases.h"

namespace {

using qxtest::hex;
using qxtest::text;
using qxtest::WindowBuilder;

struct HtmlCase {
  const char* what;
  WindowBuilder bytes;
  std::int16_t answer;
};

// The scan notes itself as what decided whenever it answers.
void expectCases(std::span<const HtmlCase> cases) {
  for (const HtmlCase& c : cases) {
    const qxtest::DecidedBy by = c.answer != 0 ? qxtest::DecidedBy{"HTML tag scan"} : qxtest::DecidedBy{};
    qxtest::expectDecided(
        c.what, [&] { return qx::isHTML(c.bytes.window(), static_cast<std::int16_t>(c.bytes.n())); }, c.answer, by);
  }
}

// "<" then filler up to `at`, where the word starts.
WindowBuilder wordAt(std::size_t at, std::string_view word) {
  return text(0, "<").fill(1, at - 1, 'x').text(at, word);
}

TEST(Html, TagWords) {
  const HtmlCase cases[] = {
      {"lower-case html tag", hex(0, "3C 68 74 6D 6C 3E"), 393},
      {"document type", text(0, "<!DOCTYPE HTML PUBLIC>"), 393},
      {"mixed case", text(0, "<hTmL>"), 393},
      {"closing title", text(0, "<x></title>"), 393},
      {"title without the slash", text(0, "<title>x<title>"), 0},
      {"closing font", text(0, "<p></Font>"), 393},
      {"closing center", text(0, "<p></CENTER>"), 393},
      {"closing head", text(0, "<p></head>"), 393},
      {"http: in other markup", text(0, "<?xml version=\"1.0\"?><svg xmlns=\"http://x\">"), 393},
      {"https: has no colon after http", text(0, "<a href=https//"), 0},
      {"no leading <", text(0, " <html>"), 0},
      {"byte-order mark first", hex(0, "EF BB BF").text(3, "<html>"), 0},
      {"a zero byte inside the word", text(0, "<HT").hex(3, "00").text(4, "L>"), 0},
      // Only A to Z fold: a fold that merely sets bit 0x20 would take 0x0F for '/'.
      {"0x0F is not a slash", text(0, "<").hex(1, "0F").text(2, "TITLE>"), 0},
      {"0x1A is not a colon", text(0, "<http").hex(5, "1A").text(6, "//"), 0},
  };
  expectCases(cases);
}

TEST(Html, PositionBounds) {
  const HtmlCase cases[] = {
      {"five bytes", hex(0, "3C 48 54 4D 4C"), 0},
      {"six bytes", hex(0, "3C 48 54 4D 4C 3E"), 393},
      {"at 254, count 259", wordAt(254, "HTML").count(259), 393},
      {"at 254, count 258", wordAt(254, "HTML").count(258), 0},
      {"at 255, full window", wordAt(255, "HTML").count(1024), 0},
      {"/CENTER at 254", wordAt(254, "/CENTER").count(1024), 393},
      {"at 20, count 25", wordAt(20, "http:").count(25), 393},
      {"at 21, count 25", wordAt(21, "http:").count(25), 0},
  };
  expectCases(cases);
}

TEST(Html, EndsTheHeaderCascade) {
  const WindowBuilder w = text(0, "<html><head>");
  qxtest::expectDecided(
      "HTML start", [&] { return qx::isSupportedFormat(w.window(), static_cast<std::int16_t>(w.n()), 0); }, 393,
      {"HTML tag scan"});
}

}  // namespace
