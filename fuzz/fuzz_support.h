// What the fuzz targets share: a scratch file for the input, the extension
// the input asks for, and the checks whose failure is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "qxid/qxid.h"

namespace qxfuzz {

// The extension to give the input's file, without its dot, picked by the
// input's last byte so that the fuzzer can reach every rule that looks at
// the extension; the input itself is used unchanged.
const char* extensionFor(const std::uint8_t* data, std::size_t size);

// The bytes written to a file in this process's and thread's own scratch
// directory (removed at exit), named "input" with the extension if it is not
// empty; its path.
std::string writeScratch(const std::uint8_t* data, std::size_t size, const char* extension);

// A broken invariant: reported on stderr, then abort() so that libFuzzer
// records the input as a crash.
[[noreturn]] void fail(const char* what, long value);

// Whether the format catalogue names this ID: every positive answer must.
bool catalogued(std::int32_t id);

// The record's answer agrees with the result code, and its texts are sound;
// a finding otherwise.
void checkAnswer(const QxRequest& request, std::int32_t result);

}  // namespace qxfuzz
