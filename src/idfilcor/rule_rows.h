// Every row of every rule table as the decision it notes when it answers, in
// stage order: what --explain can say of each row, and what the tests walk so
// that no row goes without a description.
#pragma once

#include <vector>

#include "idfilcor/explain.h"

namespace qx {

std::vector<Decision> everyRuleRow();

// Each table's part, from the file that holds the table.
void appendCompoundRows(std::vector<Decision>& rows);
void appendPrimaryArchiveRows(std::vector<Decision>& rows);
void appendPalmRows(std::vector<Decision>& rows);
void appendSecondaryArchiveRows(std::vector<Decision>& rows);

}  // namespace qx
