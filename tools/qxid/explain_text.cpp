#include "explain_text.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qxcli {
namespace {

// Stages whose detail only repeats what their name says: the extension
// fallback is taken for the text extension alone.
constexpr std::array kStagesWithoutDetail = {"extension fallback"};

bool showsDetail(const char* stage) {
  return std::none_of(kStagesWithoutDetail.begin(), kStagesWithoutDetail.end(),
                      [stage](const char* name) { return std::strcmp(name, stage) == 0; });
}

}  // namespace

std::string describeDecision(const qx::Decision& decision) {
  if (decision.stage == nullptr) return "";
  std::string text = decision.stage;
  if (decision.rule != 0) text.append(" ").append(std::to_string(decision.rule));
  if (decision.detail == nullptr || decision.detail[0] == '\0' || !showsDetail(decision.stage)) return text;
  // A numbered rule names what it looked at in parentheses; a stage without
  // numbers says which of its outcomes it reached.
  if (decision.rule != 0) return text.append(" (").append(decision.detail).append(")");
  return text.append(": ").append(decision.detail);
}

}  // namespace qxcli
