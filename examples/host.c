/*
 * A host of the qxid module: identifies one file in the two ways a host may
 * call Recognize, and prints both answers.
 *
 *   1. by path: the module makes a stream from filePath itself;
 *   2. by stream: the host builds the stream record in a memory block of the
 *      module's (qxAlloc, qxLock), leaves filePath empty and passes the
 *      block's handle in fileStream.
 *
 * Build: cc host.c $(pkg-config --cflags --libs qxid) -o host
 * Run:   ./host FILE
 */
#include <qxid/qxid.h>
#include <stdio.h>
#include <string.h>

/* The stream record, as qxid.h lays it out. */
enum { kRecordSize = 292, kFileHandle = 0, kFileType = 18, kFileCreator = 22, kPath = 26, kPathSize = 260 };

static void put32(unsigned char *record, size_t offset, uint32_t value) {
  memcpy(record + offset, &value, sizeof value); /* host byte order */
}

/* A closed stream on path (shorter than kPathSize), or 0 when the module has
 * no block for it. The caller frees it with qxFree. */
static QxHandle newStream(const char *path) {
  QxHandle stream = qxAlloc(kRecordSize);
  if (stream == 0) return 0;
  unsigned char *record = qxLock(stream);
  if (record == NULL) {
    qxFree(stream);
    return 0;
  }
  memset(record, 0, kRecordSize);           /* callers' fields and reserved fields 0, lastError 0 */
  put32(record, kFileHandle, UINT32_MAX);   /* -1: not open */
  put32(record, kFileType, 0x54455854u);    /* "TEXT" */
  put32(record, kFileCreator, 0x4D444F53u); /* "MDOS" */
  memcpy(record + kPath, path, strlen(path) + 1);
  qxUnlock(stream);
  return stream;
}

static void printAnswer(const char *how, int32_t result, const QxRequest *request) {
  printf("%s: result %d, format %d", how, (int)result, (int)request->formatId);
  if (result == QXID_RECOGNISED) {
    printf(", %s", request->formatName);
    if (request->formatExt[0] != '\0') printf(" (%s)", request->formatExt);
  }
  printf("\n");
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  const char *path = argv[1];
  if (strlen(path) >= kPathSize) { /* Recognize takes 259 bytes at most */
    fprintf(stderr, "%s: path too long\n", argv[0]);
    return 2;
  }

  /* 1. By path. */
  QxRequest request;
  memset(&request, 0, sizeof request);
  memcpy(request.filePath, path, strlen(path) + 1);
  printAnswer("path", Recognize(&request), &request);

  /* 2. By a stream the host built; the module never disposes of it. */
  QxHandle stream = newStream(path);
  if (stream == 0) {
    fprintf(stderr, "%s: cannot build a stream\n", argv[0]);
    return 1;
  }
  memset(&request, 0, sizeof request);
  request.fileStream = stream;
  printAnswer("stream", Recognize(&request), &request);
  qxFree(stream);
  return 0;
}
