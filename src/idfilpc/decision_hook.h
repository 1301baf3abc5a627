// What a tool may see of how an identification decided: the decision that
// the deciding rule notes (its cascade, number and row, the text
// classification's counts) and the rule vocabulary that row is written in, so
// that --explain can say what the rule looked for. Tools reach the core's
// decision hook through this header of the entry layer alone; the rest of the
// core stays behind the C interface.
#pragma once

#include "idfilcor/explain.h"
#include "idfilcor/rules.h"
