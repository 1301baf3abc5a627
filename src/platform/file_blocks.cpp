#include "platform/file_blocks.h"

namespace qx::platform {
namespace {

constinit thread_local std::uint64_t systemReads = 0;

}  // namespace

std::uint64_t systemFileReads() { return systemReads; }
void countSystemFileRead() { ++systemReads; }

}  // namespace qx::platform
