/*
 * Builds one list of rule rows by handing a single vector to each append function in turn.
 */
#include "idfilcor/rule_rows.h"

#include "idfilcor/driver_rules.h"
#include "idfilcor/header_rules.h"

namespace qx {

std::vector<Decision> everyRuleRow() {
  std::vector<Decision> rows;
  // The braces deduce a single pointer type, so a function added here needs the same signature.
  for (const auto append :
       {appendCompoundRows, appendPrimaryArchiveRows, header::appendRows1To39, header::appendRows40To65,
        header::appendRows66To77, header::appendRows78To95, appendPalmRows, driver::appendRows1To30,
        driver::appendRows31To50, driver::appendRows51To74, appendSecondaryArchiveRows}) {
    append(rows);
  }
  return rows;
}

}  // namespace qx
