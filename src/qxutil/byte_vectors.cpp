/*
 * Caches the processor's AVX2 answer in a static that the first call initialises, thread-safely.
 */
#include "qxutil/byte_vectors.h"

namespace qx {

#if defined(QXID_BYTES32)
bool processorHasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}
#endif

}  // namespace qx
