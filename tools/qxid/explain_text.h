// The deciding rule in words: "header rule 30", "compound stream rule 1
// (WordDocument)", "text classification: carriage returns only".
#pragma once

#include <string>

#include "idfilcor/explain.h"

namespace qxcli {

// "" when no rule was noted.
std::string describeDecision(const qx::Decision& decision);

// Said of a file whose extension is none of those known for its answer, as
// archive-identification tools say it.
inline constexpr char kExtensionMismatch[] = "extension mismatch";

}  // namespace qxcli
