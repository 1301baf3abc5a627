// The thread's window against a window cleared as a fresh one on the stack
// is: over many identifications in a row, whatever each read delivers and
// wherever each ends, the bytes the rules may read are the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>

#include "idfilcor/detectors.h"
#include "idfilcor/zeroed_window.h"

namespace {

using qx::kFirstWindowRead;
using qx::kSecondWindowRead;
using qx::kWindowBytes;
using qx::Window;
using qx::ZeroedWindow;

class Identifications {
 public:
  explicit Identifications(std::uint32_t seed) : random_(seed) {}

  // One identification as FindType makes it, into the kept window and into
  // a fresh one, each read delivering the same bytes to both.
  void runOne() {
    ZeroedWindow window(*kept_, dirtyEnd_);
    std::fill(fresh_->begin(), fresh_->end(), junk());  // the stack's leftovers

    const std::int16_t first = readBoth(window, kFirstWindowRead);
    if (first <= 0) return;
    window.clear(static_cast<std::size_t>(first), kFirstWindowRead);
    std::fill(fresh_->begin() + first, fresh_->begin() + kFirstWindowRead, 0);
    expectSame(kFirstWindowRead);

    if (pick(4) == 0) return;  // answered by the first window
    const std::int16_t n = readBoth(window, kSecondWindowRead);
    if (n <= 0) return;
    const std::size_t written = std::max<std::size_t>(static_cast<std::size_t>(n), kFirstWindowRead);
    window.clear(written, kWindowBytes);
    std::fill(fresh_->begin() + static_cast<std::ptrdiff_t>(written), fresh_->end(), 0);
    expectSame(kWindowBytes);
  }

 private:
  std::uint8_t junk() { return static_cast<std::uint8_t>(1 + pick(255)); }
  std::size_t pick(std::size_t below) { return std::uniform_int_distribution<std::size_t>(0, below - 1)(random_); }

  // A read of `wanted` bytes that delivers some (short at the end of a file
  // more often than not) or fails, having written any of what it asked for.
  std::int16_t readBoth(ZeroedWindow& window, std::uint32_t wanted) {
    const bool fails = pick(8) == 0;
    const std::size_t count = fails ? 0 : 1 + pick(pick(2) == 0 ? wanted : 64);
    const std::size_t written = fails ? pick(wanted + 1) : count;
    for (std::size_t i = 0; i < written; ++i) {
      const std::uint8_t byte = pick(4) == 0 ? 0 : junk();
      window.bytes()[i] = byte;
      (*fresh_)[i] = byte;
    }
    const auto answered = fails ? qx::fsIoErr : static_cast<std::int16_t>(count);
    window.noteRead(wanted, answered);
    return answered;
  }

  void expectSame(std::size_t bytes) {
    ASSERT_TRUE(std::equal(kept_->begin(), kept_->begin() + static_cast<std::ptrdiff_t>(bytes), fresh_->begin()));
  }

  std::mt19937 random_;
  std::unique_ptr<Window> kept_ = std::make_unique<Window>();  // zero, as the thread's starts
  std::size_t dirtyEnd_ = 0;
  std::unique_ptr<Window> fresh_ = std::make_unique<Window>();
};

TEST(ZeroedWindow, ReadsAsAFreshlyClearedWindowOverManyIdentifications) {
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    Identifications run(seed);
    for (int i = 0; i < 200; ++i) {
      run.runOne();
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

}  // namespace
