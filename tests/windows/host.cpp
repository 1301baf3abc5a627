// qxid_host: a Windows host of qxid.dll, written as an application would
// write one: it loads the module, finds Recognize by name, fills a request
// record for each path and prints the line of `qxid --tsv`: result, format
// ID, name, extension and path, separated by tabs.
//
//   qxid_host [--stream] [--hold FILE] PATH...
//
//   --stream     identify each PATH through a stream that the host builds
//                itself and passes with an empty filePath; afterwards the
//                stream must still be the host's, closed, with its path.
//   --hold FILE  keep FILE open through another handle meanwhile.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "module.h"

namespace {

using namespace qxtest;

void printAnswer(std::int32_t result, const QxRequest& request, const char* path) {
  std::printf("%d\t%d\t%.*s\t%.*s\t%s\n", result, request.formatId,
              static_cast<int>(strnlen(request.formatName, sizeof request.formatName)), request.formatName,
              static_cast<int>(strnlen(request.formatExt, sizeof request.formatExt)), request.formatExt, path);
}

}  // namespace

int main(int argc, char** argv) {
  // The lines must match the native tool's byte for byte: no CR added.
  _setmode(_fileno(stdout), _O_BINARY);

  bool hostStreams = false;
  const char* held = nullptr;
  int first = 1;
  for (; first < argc; ++first) {
    if (std::strcmp(argv[first], "--stream") == 0) {
      hostStreams = true;
    } else if (std::strcmp(argv[first], "--hold") == 0 && first + 1 < argc) {
      held = argv[++first];
    } else {
      break;
    }
  }

  const Module module;
  if (!module.usable()) {
    std::fprintf(stderr, "qxid_host: cannot load qxid.dll or it lacks an export (error %lu)\n", GetLastError());
    return 2;
  }
  const StreamMemory& memory = module.memory();

  HANDLE holder = INVALID_HANDLE_VALUE;
  if (held != nullptr) {
    // An ordinary reader that shares the file with anyone: the module's
    // exclusive open must still fail while it is there.
    holder = CreateFileA(held, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (holder == INVALID_HANDLE_VALUE) {
      std::fprintf(stderr, "qxid_host: cannot open %s\n", held);
      return 2;
    }
  }

  for (int i = first; i < argc; ++i) {
    const char* path = argv[i];
    QxRequest request;
    std::memset(&request, 0, sizeof request);
    QxHandle stream = 0;
    if (hostStreams) {
      stream = buildStream(memory, path);
      request.fileStream = stream;
    } else if (std::strlen(path) < sizeof request.filePath) {
      std::memcpy(request.filePath, path, std::strlen(path) + 1);
    }
    const std::int32_t result = module.recognize(request);
    printAnswer(result, request, path);
    if (stream != 0) {
      if (!streamReturned(memory, stream, path)) std::printf("stream not returned intact: %s\n", path);
      memory.free(stream);
    }
  }

  if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
  return 0;
}
