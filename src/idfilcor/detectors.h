// The identification driver and the detectors it calls, in stage order.
// Every detector answers a signed 16-bit value: a format ID, 0 when it does
// not recognise the file, -1 when a reopen it needed failed, -2 when a read
// it needed delivered nothing. Any non-zero answer ends identification.
#pragma once

#include <array>
#include <cstdint>

#include "qxio/stream.h"

namespace qx {

// The window buffer of one identification: zero-filled once, then read into
// from file offset 0 (1024 bytes, later 8192). Bytes past the data are zero.
inline constexpr std::size_t kWindowBytes = 16024;
using Window = std::array<std::uint8_t, kWindowBytes>;

inline constexpr std::uint32_t kFirstWindowRead = 1024;
inline constexpr std::uint32_t kSecondWindowRead = 8192;

std::int16_t FindType(Stream stream);
// The same for a stream whose path's extension the caller has split already,
// without its dot as fsGetExt gives it, so that one identification splits
// its path once.
std::int16_t FindType(Stream stream, const char* extension);

// Stage 2: compound documents (isOleDocument is the compound file reader's,
// compound_file.h). byteOrderChoice only changes how a header with the
// byte-order bytes FF FF is read.
std::int16_t FindOLEType(Stream stream, std::int16_t byteOrderChoice);

// Stage 3: the first window and its count (1 to 1024).
std::int16_t isPrimaryComArciv(const Window& b);
std::int16_t isSupportedFormat(const Window& b, std::int16_t count, Stream stream);
std::int16_t isPalmPilotFormat(const Window& b, std::int16_t count, const char* extension, Stream stream);

// Stage 5: the second window and its count n (1 to 8192).
std::int16_t isBinhexArciv(const Window& b, std::int16_t n);
std::int16_t isMimeArciv(const Window& b, std::int16_t n);

// Stage 6: driver rules 1 to 74.
std::int16_t applyDriverRules(const Window& b, std::int32_t n, const char* extension);

// Stage 7.
std::int16_t isUucodeArciv(const Window& b, std::int16_t n);
std::int16_t isSecondaryComArciv(const Window& b);

// Stage 8: Macintosh, Windows or UNIX text, a text extension, or 0.
std::int16_t classifyText(const Window& b, std::int32_t n, const char* extension);

}  // namespace qx
