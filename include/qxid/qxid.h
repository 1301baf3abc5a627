/*
 * qxid - file-format recognition.
 *
 * A host fills a QxRequest with the path of a file (or with a file stream it
 * built itself), calls Recognize, and reads the answer back from the same
 * record. The layout of both records is fixed byte for byte.
 *
 * Calls made on one thread must not overlap; calls on different threads may
 * run at the same time. On Windows every open takes the file with exclusive
 * sharing: a call whose file another call (on any thread, in any process)
 * has open at that moment answers 1888 with formatId -1.
 */
#ifndef QXID_QXID_H
#define QXID_QXID_H

#include <stdint.h>

#if defined(_WIN32)
#define QXID_CALL __cdecl
#else
#define QXID_CALL
#endif

#if defined(_WIN32)
#define QXID_API
#elif defined(__GNUC__)
#define QXID_API __attribute__((visibility("default")))
#else
#define QXID_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A memory-block handle: a 32-bit token of the module's block table, or on
 * 32-bit Windows a movable global memory handle (HGLOBAL). 0 is no block. */
typedef uint32_t QxHandle;

/* The request record, 2400 bytes; integers are 32-bit little-endian. */
typedef struct QxRequest {
  int32_t formatId;      /*   0 out: format ID, 0 when unrecognised, -1 or -2 on failure */
  char formatName[64];   /*   4 out: display name, zero-terminated */
  char formatExt[16];    /*  68 out: default extension without its dot */
  char infoText[2048];   /*  84 out: emptied (first byte set to 0), never filled */
  char filePath[264];    /* 2132 in: path of the file, zero-terminated; may be empty */
  QxHandle fileStream;   /* 2396 in: a closed stream built by the host, used only
                                     when no stream can be made from filePath */
} QxRequest;

/* Result codes of Recognize. */
enum {
  QXID_RECOGNISED = 1,       /* formatId holds the answer */
  QXID_UNRECOGNISED = 0,     /* the file was read, no format matched */
  QXID_NO_STREAM = -1,       /* filePath empty or unusable and fileStream 0 */
  QXID_OPEN_FAILED = 1888,   /* the file did not open; formatId is -1 */
  QXID_READ_FAILED = 1889    /* nothing could be read; formatId is -2 */
};

/* Identify one file. A null record gives -1. A filePath that is not
 * zero-terminated within its 264 bytes, or of 260 characters or more, is
 * refused as if it were empty (the host stream, if any, is used instead). */
QXID_API int32_t QXID_CALL Recognize(QxRequest* request);

/*
 * The stream record: the payload of the memory block that a stream handle
 * names, 292 bytes, fields packed without gaps in host byte order.
 *
 *   offset  width  field
 *        0  int32  fileHandle    -1 while the stream is closed
 *        4  int16  lastError     0
 *        6  u16    callerWord1   free for the host
 *        8  u32    callerLong1   free for the host
 *       12  u16    callerWord2   free for the host
 *       14  u32    callerLong2   free for the host
 *       18  u32    fileType      0x54455854 ("TEXT")
 *       22  u32    fileCreator   0x4D444F53 ("MDOS")
 *       26  char[260] path       the file's path, zero-terminated
 *      286  u16    reservedWord  0
 *      288  u32    reservedLong  0
 *
 * A memory block is a 32-bit signed payload size followed by the payload.
 *
 * Building a stream for fileStream:
 *  - 32-bit Windows: GlobalAlloc(GMEM_MOVEABLE, 296); lock it, write the size
 *    292 into its first four bytes and the stream record after them; unlock;
 *    store the HGLOBAL in fileStream; GlobalFree it when done.
 *  - Every other build (Linux, 64-bit Windows): a handle does not fit 32 bits
 *    as an address, so blocks come from the module's own table:
 *        QxHandle h = qxAlloc(292);
 *        unsigned char *p = qxLock(h);     (the payload: the stream record)
 *        ... fill the record as above ...
 *        qxUnlock(h);
 *        request.fileStream = h; Recognize(&request);
 *        qxFree(h);
 *  The stream is left to the host: Recognize opens and closes it but never
 *  disposes of it.
 */
#if !(defined(_WIN32) && !defined(_WIN64))
/* A block with a payload of `size` bytes (not cleared); 0 for a negative size
 * or without memory. */
QXID_API QxHandle QXID_CALL qxAlloc(int32_t size);
/* The payload's address, valid until the matching qxUnlock; null for an
 * unknown handle. */
QXID_API void* QXID_CALL qxLock(QxHandle block);
QXID_API void QXID_CALL qxUnlock(QxHandle block);
QXID_API void QXID_CALL qxFree(QxHandle block);
#endif

#ifdef __cplusplus
}
#endif

#endif /* QXID_QXID_H */
