// Which rule decided an identification, for callers that ask (the CLI's
// --explain, the tests). A caller that wants to know points decisionSink at a
// Decision for the duration of its call; otherwise noting costs one
// thread-local load on the path that answers.
#pragma once

namespace qx {

struct Decision {
  const char* stage = nullptr;   // "header rule", "compound stream rule", "text classification", ...
  int rule = 0;                  // the rule's number within its cascade, 0 when it has none
  const char* detail = nullptr;  // e.g. the stream name, or the text class
};

// constinit: without dynamic initialisation every access is a plain
// thread-local access; otherwise each goes through a wrapper that first asks
// whether the variable needs initialising.
extern thread_local constinit Decision* decisionSink;

inline void noteDecision(const char* stage, int rule = 0, const char* detail = nullptr) {
  if (decisionSink != nullptr) *decisionSink = Decision{stage, rule, detail};
}

// Points decisionSink at a decision for one scope.
class DecisionScope {
 public:
  explicit DecisionScope(Decision& decision) : previous_(decisionSink) {
    decision = Decision{};
    decisionSink = &decision;
  }
  ~DecisionScope() { decisionSink = previous_; }
  DecisionScope(const DecisionScope&) = delete;
  DecisionScope& operator=(const DecisionScope&) = delete;

 private:
  Decision* previous_;
};

}  // namespace qx
