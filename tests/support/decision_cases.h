// Tables of identification cases, checked one way: each case's answer and
// the rule that decided it, noted under a decision scope.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "idfilcor/explain.h"
#include "support/window_builder.h"

namespace qxtest {

// What decided: the stage, the rule's number within its cascade (0 for a
// stage without numbers) and, where it matters, the detail it notes. No
// stage: nothing may decide.
struct DecidedBy {
  const char* stage = nullptr;
  int rule = 0;
  const char* detail = nullptr;  // not checked when null
};

// An identification's answer and all that it noted of its decision.
struct Decided {
  std::int16_t answer;
  qx::Decision decision;
};

// Runs identify under a decision scope.
Decided decide(const std::function<std::int16_t()>& identify);

// Runs identify under a decision scope and checks its answer and what decided.
void expectDecided(std::string_view what, const std::function<std::int16_t()>& identify, std::int16_t answer,
                   const DecidedBy& by);

// A row of a cascade's table: the bytes, the answer and the number of the
// rule of the cascade's stage that gives it (0: none decides).
struct Case {
  std::string_view what;
  WindowBuilder bytes;
  std::int16_t answer;
  int rule;
  std::string extension = {};
};

// A detector over a case's bytes and extension.
using Detector = std::function<std::int16_t(const WindowBuilder& bytes, const std::string& extension)>;

// Every case through detect, its rule noted under stage.
void expectCases(std::span<const Case> cases, const char* stage, const Detector& detect);

// FindType end to end, on a file of the bytes named "file" with the extension.
std::int16_t throughFindType(const WindowBuilder& bytes, const std::string& extension);

}  // namespace qxtest
