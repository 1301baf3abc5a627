#include "runner.h"

#include <cstdio>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace qxcli {
namespace {

class SerialRunner final : public Runner {
 public:
  SerialRunner(bool explain, Report& report) : explain_(explain), report_(report) {}
  void add(Item item) override {
    if (item.unexamined) examine(item);
    report_.emit(process(std::move(item), explain_));
  }
  void flush() override {}
  void finish() override {}

 private:
  bool explain_;
  Report& report_;
};

// Items wait in a window of slots in input order. Workers take runs of the
// oldest untaken items, identify them without holding any shared lock, and
// put the records back in their slots; one worker at a time reports the
// completed slots from the front, so the report sees input order. The
// window is bounded, so a long walk does not pile up records behind one slow
// file. Items are handed over and taken in runs to keep the shared lock
// cold; the walk hands over what it has before it may wait, so that a slow
// list (a pipe from find) is answered as it comes.
class ParallelRunner final : public Runner {
 public:
  ParallelRunner(bool explain, Report& report) : explain_(explain), report_(report) {}

  // Starts up to jobs workers; the number started, with the system's reason
  // when that falls short.
  unsigned start(unsigned jobs, std::string& whyFewer) {
    workers_.reserve(jobs);
    for (unsigned i = 0; i < jobs; ++i) {
      try {
        workers_.emplace_back([this] { work(); });
      } catch (const std::system_error& error) {
        whyFewer = error.code().message();
        break;
      }
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    jobs_ = workers_.size();
    capacity_ = kSlotsPerWorker * jobs_;
    return static_cast<unsigned>(jobs_);
  }

  ~ParallelRunner() override { finish(); }

  void add(Item item) override {
    pending_.push_back(std::move(item));
    if (pending_.size() >= kHandOverRun) flush();
  }

  void flush() override {
    if (pending_.empty()) return;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      roomLeft_.wait(lock, [this] { return slots_.size() < capacity_; });
      for (Item& item : pending_) slots_.push_back(Slot{std::move(item), std::nullopt});
      added_ += pending_.size();
    }
    if (pending_.size() == 1) {
      workWaiting_.notify_one();
    } else {
      workWaiting_.notify_all();
    }
    pending_.clear();
  }

  void finish() override {
    flush();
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
  static constexpr std::size_t kHandOverRun = 256;
  static constexpr std::size_t kLongestTake = 32;
  static constexpr std::size_t kSlotsPerWorker = 512;

  struct Slot {
    Item item;
    std::optional<Record> record;
  };

  void work() {
    std::vector<Item> items;
    std::vector<Record> records;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      workWaiting_.wait(lock, [this] { return taken_ < added_ || closed_; });
      if (taken_ == added_) return;  // closed and drained

      // A share of what waits, so that every worker gets some.
      const std::size_t waiting = added_ - taken_;
      const std::size_t take = std::min(kLongestTake, (waiting + jobs_ - 1) / jobs_);
      const std::size_t first = taken_;
      taken_ += take;
      items.clear();
      for (std::size_t i = 0; i < take; ++i) items.push_back(std::move(slots_[first + i - front_].item));
      lock.unlock();

      records.clear();
      for (Item& item : items) {
        if (item.unexamined) examine(item);
        records.push_back(process(std::move(item), explain_));
      }

      lock.lock();
      for (std::size_t i = 0; i < take; ++i) slots_[first + i - front_].record = std::move(records[i]);
      if (!reporting_) reportCompleted(lock);
    }
  }

  // Reports completed slots from the front until none is ready; other
  // workers only deposit meanwhile. Called and returns with the lock held.
  void reportCompleted(std::unique_lock<std::mutex>& lock) {
    reporting_ = true;
    std::vector<Record> ready;
    for (;;) {
      while (!slots_.empty() && slots_.front().record) {
        ready.push_back(std::move(*slots_.front().record));
        slots_.pop_front();
        ++front_;
      }
      if (ready.empty()) break;
      roomLeft_.notify_one();
      lock.unlock();
      for (const Record& record : ready) report_.emit(record);
      ready.clear();
      lock.lock();
    }
    reporting_ = false;
  }

  const bool explain_;
  Report& report_;
  std::size_t jobs_ = 1;      // the workers started
  std::size_t capacity_ = 0;  // set with them
  std::vector<Item> pending_;  // the producer's, not yet handed over

  std::mutex mutex_;
  std::condition_variable workWaiting_;
  std::condition_variable roomLeft_;
  std::deque<Slot> slots_;  // slots_[0] is item number front_
  std::size_t front_ = 0;
  std::size_t taken_ = 0;
  std::size_t added_ = 0;
  bool closed_ = false;
  bool reporting_ = false;

  std::vector<std::thread> workers_;
};

}  // namespace

std::unique_ptr<Runner> makeRunner(unsigned jobs, bool explain, Report& report) {
  if (jobs <= 1) return std::make_unique<SerialRunner>(explain, report);
  auto parallel = std::make_unique<ParallelRunner>(explain, report);
  std::string whyFewer;
  const unsigned started = parallel->start(jobs, whyFewer);
  if (started == jobs) return parallel;
  // Low limits on processes or address space: as many threads as the system
  // gives, down to the calling thread alone, rather than no run at all.
  if (started == 0) {
    std::fprintf(stderr, "qxid: cannot start threads (%s): going on with the main thread alone\n", whyFewer.c_str());
    return std::make_unique<SerialRunner>(explain, report);
  }
  std::fprintf(stderr, "qxid: started only %u of %u threads (%s): going on with %u\n", started, jobs, whyFewer.c_str(),
               started);
  return parallel;
}

}  // namespace qxcli
