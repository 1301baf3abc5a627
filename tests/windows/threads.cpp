// qxid_threads: identifications on several threads at once, released
// together so that they overlap.
//
//   qxid_threads different FILE...
//   qxid_threads one FILE...
//
// Different files: one thread per FILE, every other one through a stream
// the host builds; each answer must be that file's serial answer.
// One file: every thread on the same FILE, half of them through host
// streams, for each FILE in turn. Each open takes the file exclusively, so
// while one thread has it open another thread's open fails by design: each
// answer is the serial answer or the open failure (1888, format -1), and
// the serial answer is among them.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "module.h"
#include "report.h"

namespace {

using namespace qxtest;

constexpr int kRounds = 40;
constexpr int kSharedFileThreads = 16;

struct Job {
  const Module* module = nullptr;
  HANDLE start = nullptr;
  std::string path;
  bool useStream = false;
  std::vector<Answer> answers;
};

DWORD WINAPI runJob(LPVOID parameter) {
  Job& job = *static_cast<Job*>(parameter);
  WaitForSingleObject(job.start, INFINITE);
  for (int round = 0; round < kRounds; ++round) {
    job.answers.push_back(identify(*job.module, job.path.c_str(), job.useStream));
  }
  return 0;
}

// Runs every job on a thread of its own, all released at once; false when
// a thread could not be made.
bool runTogether(std::vector<Job>& jobs, Report& report) {
  HANDLE start = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (start == nullptr) {
    report.fail("no start event (error %lu)", GetLastError());
    return false;
  }
  std::vector<HANDLE> threads;
  for (Job& job : jobs) {
    job.start = start;
    HANDLE thread = CreateThread(nullptr, 0, runJob, &job, 0, nullptr);
    if (thread == nullptr) {
      report.fail("thread %u could not be made (error %lu)", static_cast<unsigned>(threads.size()), GetLastError());
      break;
    }
    threads.push_back(thread);
  }
  SetEvent(start);
  for (HANDLE thread : threads) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  CloseHandle(start);
  return threads.size() == jobs.size();
}

void differentFiles(const Module& module, const std::vector<std::string>& files, Report& report) {
  std::vector<Job> jobs(files.size());
  std::vector<Answer> serial;
  for (std::size_t i = 0; i < files.size(); ++i) {
    jobs[i] = {&module, nullptr, files[i], i % 2 == 1, {}};
    serial.push_back(identify(module, files[i].c_str(), jobs[i].useStream));
  }
  if (!runTogether(jobs, report)) return;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    for (const Answer& answer : jobs[i].answers) {
      if (answer != serial[i]) {
        report.fail("%s on its own thread answered %s, serially %s", files[i].c_str(), answer.text().c_str(),
                    serial[i].text().c_str());
        break;
      }
    }
  }
  report.note("different files: %u threads, %d identifications each", static_cast<unsigned>(jobs.size()), kRounds);
}

void oneFile(const Module& module, const std::string& path, Report& report) {
  const Answer serial = identify(module, path.c_str());
  if (serial == Answer::openFailed()) {
    report.fail("%s does not open even alone", path.c_str());
    return;
  }
  std::vector<Job> jobs(kSharedFileThreads);
  for (std::size_t i = 0; i < jobs.size(); ++i) jobs[i] = {&module, nullptr, path, i % 2 == 1, {}};
  if (!runTogether(jobs, report)) return;
  int serialAnswers = 0;
  int refusals = 0;
  for (const Job& job : jobs) {
    for (const Answer& answer : job.answers) {
      if (answer == serial) {
        ++serialAnswers;
      } else if (answer == Answer::openFailed()) {
        ++refusals;
      } else {
        report.fail("%s shared by threads answered %s: neither the serial answer %s nor a refused open",
                    path.c_str(), answer.text().c_str(), serial.text().c_str());
        return;
      }
    }
  }
  if (serialAnswers == 0) report.fail("%s shared by threads never got its serial answer", path.c_str());
  report.note("%s: %d threads, %d serial answers, %d opens refused by sharing", path.c_str(), kSharedFileThreads,
              serialAnswers, refusals);
}

}  // namespace

int main(int argc, char** argv) {
  Report report;
  const bool one = argc >= 3 && std::strcmp(argv[1], "one") == 0;
  if (!one && (argc < 3 || std::strcmp(argv[1], "different") != 0)) {
    report.fail("usage: qxid_threads different|one FILE...");
    return 2;
  }
  const Module module;
  if (!module.usable()) {
    report.fail("cannot load qxid.dll or it lacks an export (error %lu)", GetLastError());
    return 2;
  }
  if (one) {
    for (int i = 2; i < argc; ++i) oneFile(module, argv[i], report);
  } else {
    differentFiles(module, std::vector<std::string>(argv + 2, argv + argc), report);
  }
  return report.finish("threads answered as a serial host does");
}
