// Real files made by real tools, answered end to end as the header rules say
// of their bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "idfilcor/detectors.h"
#include "support/decision_cases.h"
#include "support/identify.h"
#include "support/temp_files.h"

namespace {

std::string samplePath(const char* name) { return std::string(QXID_SAMPLES_DIR) + "/" + name; }

struct SampleCase {
  const char* file;
  std::int16_t answer;
  const char* stage;
  int rule;
};

TEST(HeaderSamples, AnsweredByTheirHeaderRule) {
  const SampleCase cases[] = {
      {"picture.gif", 313, "header rule", 83},       {"picture.jpg", 314, "header rule", 84},
      {"picture-intel.tif", 234, "header rule", 91}, {"picture-motorola.tif", 234, "header rule", 92},
      {"picture.png", 436, "header rule", 94},       {"picture.bmp", 264, "header rule", 88},
      {"picture.pcx", 284, "header rule", 93},       {"picture.pct", 113, "header rule", 81},
      {"picture.eps", 235, "header rule", 80},       {"picture-tiff-preview.eps", 315, "header rule", 78},
      {"letter.rtf", 207, "header rule", 9},         {"letter.pdf", 600, "header rule", 30},
      {"letter.html", 393, "HTML tag scan", 0},      {"fruit.slk", 276, "header rule", 64},
      {"fruit.dbf", 252, "header rule", 71},
  };
  for (const SampleCase& c : cases) {
    qxtest::expectDecided(
        c.file, [&] { return qxtest::findTypeOfPath(samplePath(c.file)); }, c.answer, {c.stage, c.rule});
  }
}

TEST(HeaderSamples, PostScriptPageIsLeftToTheDriverRules) {
  // "%!PS-Adobe-3.0" without "EPSF-": no header rule holds.
  const qxtest::Bytes file = qxtest::readFile(samplePath("page.ps"));
  const qx::Window window = qxtest::windowRead(file);
  const std::size_t count = std::min<std::size_t>(file.size(), qx::kFirstWindowRead);
  EXPECT_EQ(qx::isSupportedFormat(window, static_cast<std::int16_t>(count), 0), 0);

  // Driver rule 51, the PostScript scan, then takes it.
  qxtest::expectDecided(
      "page.ps", [&] { return qxtest::findTypeOfPath(samplePath("page.ps")); }, 354, {"driver rule", 51});
}

}  // namespace
