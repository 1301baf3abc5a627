// qxid: identify files with the qxid module.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "archive_scan.h"
#include "list_formats.h"
#include "options.h"
#include "progress.h"
#include "report.h"
#include "runner.h"
#include "walk.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 2;

// Reads the --files-from list into the walk; false when it cannot be read.
bool walkList(const std::string& source, bool nulSeparated, qxcli::Walker& walker) {
  const int fd = source == "-" ? STDIN_FILENO : ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "qxid: %s: cannot open: %s\n", source.c_str(), std::strerror(errno));
    return false;
  }
  const bool read = walker.list(fd, nulSeparated);
  const int error = errno;
  if (fd != STDIN_FILENO) ::close(fd);
  if (!read) std::fprintf(stderr, "qxid: %s: cannot read: %s\n", source.c_str(), std::strerror(error));
  return read;
}

}  // namespace

int main(int argc, char** argv) {
  // Records are many and short: write them in large blocks unless a person
  // is reading them as they come.
  static char outputBuffer[1 << 16];
  if (::isatty(STDOUT_FILENO) != 1) std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);

  qxcli::Options options;
  switch (qxcli::parseOptions(argc, argv, options)) {
    case qxcli::ParseOutcome::exitOk: return kExitOk;
    case qxcli::ParseOutcome::usageError: return kExitUsage;
    case qxcli::ParseOutcome::run: break;
  }
  if (options.listFormats) {
    qxcli::listFormats(options.format);
    return std::fflush(stdout) == 0 ? kExitOk : 1;
  }

  if (options.scanArchives) qxcli::prepareArchiveScans();
  qxcli::Progress progress(!options.quiet);
  qxcli::Report report(options, progress);
  bool listRead = true;
  {
    const auto runner = qxcli::makeRunner(options.jobs, options.explain,
                                          options.scanArchives ? &options.archiveLimits : nullptr, report);
    qxcli::Walker walker(options, *runner);
    for (const std::string& path : options.paths) walker.operand(path);
    walker.flush();
    if (!options.filesFrom.empty()) listRead = walkList(options.filesFrom, options.nulSeparated, walker);
    runner->finish();
  }
  report.finish();
  const int status = report.exitStatus();
  return listRead ? status : kExitUsage;
}
