#include "identify_memory.h"

#include <cstring>

#include "qxid/qxid.h"

namespace qxcli {
namespace {

constexpr std::size_t kLongestName = 259;  // the record's path field, terminator left out
constexpr std::size_t kLongestKeptExtension = 200;

}  // namespace

std::string recordName(const std::string& memberName) {
  // Archives written on DOS and Windows may separate with backslashes.
  const std::size_t slash = memberName.find_last_of("/\\");
  std::string base = slash == std::string::npos ? memberName : memberName.substr(slash + 1);
  if (base.size() <= kLongestName) return base;
  const std::size_t dot = base.rfind('.');
  std::string extension;
  if (dot != std::string::npos && base.size() - dot <= kLongestKeptExtension) extension = base.substr(dot);
  return base.substr(0, kLongestName - extension.size()) + extension;
}

Answer identifyMemory(const std::string& name, const void* data, std::size_t size, bool explain) {
  QxRequest request{};
  const std::string field = recordName(name);
  std::memcpy(request.filePath, field.c_str(), field.size() + 1);
  Answer answer;
  if (explain) {
    const qx::DecisionScope scope(answer.decision);
    answer.result = qxRecognizeMemory(&request, data, size);
  } else {
    answer.result = qxRecognizeMemory(&request, data, size);
  }
  answer.formatId = request.formatId;
  answer.name.assign(request.formatName, strnlen(request.formatName, sizeof request.formatName));
  answer.ext.assign(request.formatExt, strnlen(request.formatExt, sizeof request.formatExt));
  return answer;
}

}  // namespace qxcli
