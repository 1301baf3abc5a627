#include "runner.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace qxcli {
namespace {

class SerialRunner final : public Runner {
 public:
  SerialRunner(bool explain, Report& report) : explain_(explain), report_(report) {}
  void add(Item item) override { report_.emit(process(std::move(item), explain_)); }
  void finish() override {}

 private:
  bool explain_;
  Report& report_;
};

// Items wait in a window of slots in input order; workers take the oldest
// untaken one, and whoever completes the oldest pending slot reports every
// completed slot from the front. The window is bounded, so a long walk does
// not pile up records behind one slow file.
//
// The module locks a file exclusively while reading it, so one file met twice
// (named twice, hard links, links followed) is never identified by two
// threads at once: the second waits for the first.
class ParallelRunner final : public Runner {
 public:
  ParallelRunner(unsigned jobs, bool explain, Report& report)
      : explain_(explain), report_(report), capacity_(std::size_t{256} * jobs) {
    workers_.reserve(jobs);
    for (unsigned i = 0; i < jobs; ++i) workers_.emplace_back([this] { work(); });
  }

  ~ParallelRunner() override { finish(); }

  void add(Item item) override {
    std::unique_lock<std::mutex> lock(mutex_);
    roomLeft_.wait(lock, [this] { return slots_.size() < capacity_; });
    slots_.push_back(Slot{std::move(item), std::nullopt});
    ++added_;
    workWaiting_.notify_one();
  }

  void finish() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    workWaiting_.notify_all();
    for (std::thread& worker : workers_) {
      if (worker.joinable()) worker.join();
    }
  }

 private:
  struct Slot {
    Item item;
    std::optional<Record> record;
  };
  using Key = std::pair<dev_t, ino_t>;

  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      workWaiting_.wait(lock, [this] { return taken_ < added_ || closed_; });
      if (taken_ == added_) return;  // closed and drained
      const std::size_t sequence = taken_++;
      Item item = std::move(slots_[sequence - front_].item);
      const std::optional<Key> key =
          item.key.known ? std::optional<Key>(Key{item.key.device, item.key.inode}) : std::nullopt;
      if (key) {
        fileReleased_.wait(lock, [&] { return busy_.count(*key) == 0; });
        busy_.insert(*key);
      }
      lock.unlock();
      Record record = process(std::move(item), explain_);
      lock.lock();
      if (key) {
        busy_.erase(*key);
        fileReleased_.notify_all();
      }
      slots_[sequence - front_].record = std::move(record);
      reportCompleted();
    }
  }

  // Called with the lock held.
  void reportCompleted() {
    bool reported = false;
    while (!slots_.empty() && slots_.front().record) {
      report_.emit(*slots_.front().record);
      slots_.pop_front();
      ++front_;
      reported = true;
    }
    if (reported) roomLeft_.notify_one();
  }

  const bool explain_;
  Report& report_;
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable workWaiting_;
  std::condition_variable roomLeft_;
  std::condition_variable fileReleased_;
  std::deque<Slot> slots_;  // slots_[0] is item number front_
  std::size_t front_ = 0;
  std::size_t taken_ = 0;
  std::size_t added_ = 0;
  bool closed_ = false;
  std::set<Key> busy_;
  std::vector<std::thread> workers_;
};

}  // namespace

std::unique_ptr<Runner> makeRunner(unsigned jobs, bool explain, Report& report) {
  if (jobs <= 1) return std::make_unique<SerialRunner>(explain, report);
  return std::make_unique<ParallelRunner>(jobs, explain, report);
}

}  // namespace qxcli
