// The tool's answer keeps the record's name and extension fields as the
// record holds them: the text up to the first zero, or the whole field when
// it has none.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tools/qxid/identify.h"

namespace {

TEST(AnswerFields, TakeTheTextUpToTheFirstZeroOrTheWholeField) {
  QxRequest request;
  std::memset(request.formatName, 'n', sizeof request.formatName);
  std::memset(request.formatExt, 'e', sizeof request.formatExt);
  request.formatExt[3] = '\0';  // what follows the zero is not the text's
  qxcli::Answer answer;
  answer.name.assign(request.formatName);
  answer.ext.assign(request.formatExt);
  EXPECT_EQ(answer.name.view(), std::string(sizeof request.formatName, 'n'));
  EXPECT_EQ(answer.ext.view(), "eee");

  request.formatName[0] = '\0';
  answer.name.assign(request.formatName);
  EXPECT_TRUE(answer.name.empty());
}

}  // namespace
