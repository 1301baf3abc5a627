// The block table's lock-free free stack against the plainest alternative,
// one mutex over a growing table. Each of N threads does what identifications
// do to the table: allocate a stream block, pin and unpin it a number of
// times (every stream operation pins the record), free it. Prints the
// millions of such cycles per second for both, for each thread count.
//   qxid_block_table_bench [CYCLES_PER_THREAD]
#include "platform/block_table.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace {

constexpr int kPinsPerCycle = 12;           // the opens, seeks, reads and closes of two windows
constexpr std::uint32_t kBlockBytes = 292;  // a stream record

// One mutex over every call: the table of native blocks grows in a vector,
// freed tokens wait on a vector of their own.
class MutexTable {
 public:
  std::uint32_t alloc(std::uint32_t bytes) {
    void* native = qx::platform::nativeMemory().allocate(bytes);
    if (native == nullptr) return 0;
    const std::lock_guard lock(mutex_);
    std::uint32_t index;
    if (!free_.empty()) {
      index = free_.back();
      free_.pop_back();
    } else {
      index = static_cast<std::uint32_t>(blocks_.size());
      blocks_.push_back({});
    }
    blocks_[index] = {native, 0};
    return index + 1;
  }
  void* lock(std::uint32_t handle) {
    const std::lock_guard lock(mutex_);
    Block& block = blocks_[handle - 1];
    ++block.pins;
    return qx::platform::nativeMemory().lock(block.native);
  }
  void unlock(std::uint32_t handle) {
    const std::lock_guard lock(mutex_);
    Block& block = blocks_[handle - 1];
    if (block.pins == 0) return;
    --block.pins;
    qx::platform::nativeMemory().unlock(block.native);
  }
  void release(std::uint32_t handle) {
    void* native;
    {
      const std::lock_guard lock(mutex_);
      native = blocks_[handle - 1].native;
      blocks_[handle - 1].native = nullptr;
      free_.push_back(handle - 1);
    }
    qx::platform::nativeMemory().release(native);
  }

 private:
  struct Block {
    void* native;
    std::uint32_t pins;
  };
  std::mutex mutex_;
  std::vector<Block> blocks_;
  std::vector<std::uint32_t> free_;
};

struct LockFree {
  static std::uint32_t alloc(std::uint32_t bytes) { return qx::platform::globalAlloc(bytes); }
  static void* lock(std::uint32_t handle) { return qx::platform::globalLock(handle); }
  static void unlock(std::uint32_t handle) { qx::platform::globalUnlock(handle); }
  static void release(std::uint32_t handle) { qx::platform::globalFree(handle); }
};

template <typename Table>
double cyclesPerSecond(Table& table, int threads, int cycles) {
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&table, cycles] {
      for (int i = 0; i < cycles; ++i) {
        const std::uint32_t handle = table.alloc(kBlockBytes);
        if (handle == 0) std::abort();
        for (int pin = 0; pin < kPinsPerCycle; ++pin) {
          auto* record = static_cast<volatile unsigned char*>(table.lock(handle));
          record[0] = static_cast<unsigned char>(pin);
          table.unlock(handle);
        }
        table.release(handle);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
  return threads * static_cast<double>(cycles) / elapsed.count();
}

// The best of a few rounds, in millions of cycles per second.
template <typename Table>
double best(Table& table, int threads, int cycles) {
  double result = 0;
  for (int round = 0; round < 5; ++round) result = std::max(result, cyclesPerSecond(table, threads, cycles));
  return result / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200000;
  const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<int> counts = {1, 2, 4, 8};
  if (processors > 8) counts.push_back(processors);
  std::printf("%8s%16s%16s%10s\n", "threads", "lock-free M/s", "mutex M/s", "ratio");
  LockFree lockFree;
  MutexTable mutexTable;
  for (const int threads : counts) {
    const double free = best(lockFree, threads, cycles);
    const double locked = best(mutexTable, threads, cycles);
    std::printf("%8d%16.2f%16.2f%10.1f\n", threads, free, locked, free / locked);
  }
  return 0;
}
