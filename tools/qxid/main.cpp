// qxid: identify files with the qxid module.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "identify.h"
#include "qxid/qxid.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitUnreadable = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "Usage: qxid [OPTIONS] FILE...\n"
    "Identify the format of each FILE.\n"
    "\n"
    "  --tsv       one line per file: result, format ID, name, extension, path,\n"
    "              separated by tabs\n"
    "  --help      show this help and exit\n"
    "\n"
    "Exit status: 0 when every file was read, 1 when some could not be opened\n"
    "or read, 2 for a usage error.\n";

std::string describe(const qxcli::Answer& answer) {
  switch (answer.result) {
    case QXID_RECOGNISED: {
      std::string text = answer.name.empty() ? "format " + std::to_string(answer.formatId) : answer.name;
      if (!answer.ext.empty()) text += " (" + answer.ext + ")";
      return text;
    }
    case QXID_UNRECOGNISED: return "unknown";
    case QXID_OPEN_FAILED: return "cannot open";
    case QXID_READ_FAILED: return "cannot read (empty file)";
    default: return "cannot identify";
  }
}

bool readable(const qxcli::Answer& answer) {
  return answer.result == QXID_RECOGNISED || answer.result == QXID_UNRECOGNISED;
}

}  // namespace

int main(int argc, char** argv) {
  bool tsv = false;
  std::vector<std::string> paths;
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!optionsEnd && arg[0] == '-' && arg[1] != '\0') {
      if (std::strcmp(arg, "--") == 0) {
        optionsEnd = true;
      } else if (std::strcmp(arg, "--tsv") == 0) {
        tsv = true;
      } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
        std::fputs(kUsage, stdout);
        return kExitOk;
      } else {
        std::fprintf(stderr, "qxid: unknown option '%s'\nTry 'qxid --help'.\n", arg);
        return kExitUsage;
      }
      continue;
    }
    paths.emplace_back(arg);
  }
  if (paths.empty()) {
    std::fputs("qxid: no file given\nTry 'qxid --help'.\n", stderr);
    return kExitUsage;
  }

  int status = kExitOk;
  for (const std::string& path : paths) {
    const qxcli::Answer answer = qxcli::identify(path);
    if (tsv) {
      std::printf("%d\t%d\t%s\t%s\t%s\n", answer.result, answer.formatId, answer.name.c_str(), answer.ext.c_str(),
                  path.c_str());
    } else {
      std::printf("%s: %s\n", path.c_str(), describe(answer).c_str());
    }
    if (!readable(answer)) status = kExitUnreadable;
  }
  return status;
}
