// Benchmarks of the Qt front end, each against a peer in the same run, with
// the ratios printed at the end:
// - start-up to the first painted dialog: zuv-upgrade against a minimal Qt
//   program that shows one empty dialog (both as child processes, offscreen);
// - retitling a modeless dialog 10,000 times from a core thread, posted,
//   until the last title is applied: against setWindowTitle called directly
//   on the GUI thread, and against one queued call per title.
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QDialog>
#include <QMetaObject>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "core/ui/catalogue.h"
#include "frontend/qt/qt_frontend.h"
#include "port/windowing.h"

extern char** environ;

namespace {

using namespace zuv;

constexpr int kTitles = 10000;
double g_startup_ratio = -1;
double g_startup_zuv_ms = 0;
double g_startup_peer_ms = 0;

// Runs a program to its end; the seconds it took, or a negative value.
double run_child(const char* path) {
  char* argv[] = {const_cast<char*>(path), nullptr};
  auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, path, nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The two programs take turns, so a busy machine weighs on both alike; the
// iteration time is zuv-upgrade's, the peer's is a counter.
void BM_StartupZuvUpgradeAgainstMinimalQtDialog(benchmark::State& state) {
  double zuv = 0;
  double peer = 0;
  for (auto _ : state) {
    double p = run_child(STARTUP_PEER);
    double z = run_child(STARTUP_ZUV);
    if (p < 0 || z < 0) {
      state.SkipWithError("a program did not end with status 0");
      return;
    }
    peer += p;
    zuv += z;
    state.SetIterationTime(z);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["zuv_ms"] = 1000 * zuv / n;
  state.counters["peer_ms"] = 1000 * peer / n;
  state.counters["ratio"] = zuv / peer;
  g_startup_ratio = zuv / peer;
  g_startup_zuv_ms = 1000 * zuv / n;
  g_startup_peer_ms = 1000 * peer / n;
}
BENCHMARK(BM_StartupZuvUpgradeAgainstMinimalQtDialog)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

ProcResult quiet_proc(DialogHandle, const DialogEvent&) { return ProcResult::Handled; }

// A core thread that owns a modeless dialog 110 and runs jobs on it while the
// GUI thread (this benchmark's thread) serves it.
class CoreOwner {
 public:
  CoreOwner()
      : thread_([this] {
          DialogHandle d = win_create_modeless(nullptr, kDlgUpload, quiet_proc, nullptr);
          win_show(d);
          char sync[2];
          win_get_text(d, kIdCancel, sync, sizeof sync);
          handle_.store(d);
          for (;;) {
            std::function<void(DialogHandle)> job;
            {
              std::lock_guard lock(mutex_);
              job.swap(job_);
            }
            if (job) {
              job(d);
              done_.fetch_add(1);
            } else if (stop_.load()) {
              break;
            } else {
              std::this_thread::yield();
            }
          }
          win_destroy(d);
        }) {
    qt::wait_until([this] { return handle_.load() != nullptr; }, 10000);
  }
  ~CoreOwner() {
    stop_.store(true);
    qt::wait_until([] { return false; }, 20);
    thread_.join();
  }
  void run(std::function<void(DialogHandle)> job) {
    int before = done_.load();
    {
      std::lock_guard lock(mutex_);
      job_ = std::move(job);
    }
    while (done_.load() == before) qt::process_events(1);
  }
  DialogHandle handle() const { return handle_.load(); }

 private:
  std::atomic<DialogHandle> handle_{nullptr};
  std::atomic<bool> stop_{false};
  std::atomic<int> done_{0};
  std::mutex mutex_;
  std::function<void(DialogHandle)> job_;
  std::thread thread_;
};

void BM_RetitlePostedFromCoreThread(benchmark::State& state) {
  CoreOwner owner;
  for (auto _ : state) {
    owner.run([](DialogHandle d) {
      char title[96];
      for (int i = 1; i <= kTitles; ++i) {
        std::snprintf(title, sizeof title, "Uploading Firmware to ZUV@10.1.0.13 %d/%d Bytes",
                      i * 512, kTitles * 512);
        win_set_title(d, title);
      }
      // A value-returning call: the last title has been applied when it
      // returns.
      char sync[2];
      win_get_text(d, kIdCancel, sync, sizeof sync);
    });
  }
  state.SetItemsProcessed(state.iterations() * kTitles);
}
BENCHMARK(BM_RetitlePostedFromCoreThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RetitleDirectOnGuiThread(benchmark::State& state) {
  QDialog dialog;
  dialog.show();
  for (auto _ : state) {
    char title[96];
    for (int i = 1; i <= kTitles; ++i) {
      std::snprintf(title, sizeof title, "Uploading Firmware to ZUV@10.1.0.13 %d/%d Bytes", i * 512,
                    kTitles * 512);
      dialog.setWindowTitle(QString::fromUtf8(title));
    }
    QCoreApplication::sendPostedEvents();
  }
  state.SetItemsProcessed(state.iterations() * kTitles);
}
BENCHMARK(BM_RetitleDirectOnGuiThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RetitleOneQueuedCallPerTitle(benchmark::State& state) {
  QDialog dialog;
  dialog.show();
  for (auto _ : state) {
    std::atomic<bool> done{false};
    std::thread core([&] {
      char title[96];
      for (int i = 1; i <= kTitles; ++i) {
        std::snprintf(title, sizeof title, "Uploading Firmware to ZUV@10.1.0.13 %d/%d Bytes",
                      i * 512, kTitles * 512);
        QMetaObject::invokeMethod(
            &dialog, [&dialog, t = QString::fromUtf8(title)] { dialog.setWindowTitle(t); },
            Qt::QueuedConnection);
      }
      QMetaObject::invokeMethod(
          &dialog, [] {}, Qt::BlockingQueuedConnection);
      done.store(true);
    });
    while (!done.load()) qt::process_events(1);
    core.join();
  }
  state.SetItemsProcessed(state.iterations() * kTitles);
}
BENCHMARK(BM_RetitleOneQueuedCallPerTitle)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the real time per iteration of every run, then prints the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Iteration)
        seconds_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void print_ratios() {
    auto ratio = [&](const char* what, const std::string& ours, const std::string& peer) {
      auto a = find(ours);
      auto b = find(peer);
      if (a > 0 && b > 0)
        std::printf("ratio %s: %.2f (%.3g ms / %.3g ms per 10,000)\n", what, a / b, a, b);
    };
    if (g_startup_ratio > 0)
      std::printf(
          "ratio start-up to the first painted dialog, zuv-upgrade / minimal Qt dialog: "
          "%.2f (%.1f ms / %.1f ms, taking turns)\n",
          g_startup_ratio, g_startup_zuv_ms, g_startup_peer_ms);
    ratio("10,000 retitles posted from a core thread / direct on the GUI thread",
          "BM_RetitlePostedFromCoreThread", "BM_RetitleDirectOnGuiThread");
    ratio("10,000 retitles posted from a core thread / one queued call per title",
          "BM_RetitlePostedFromCoreThread", "BM_RetitleOneQueuedCallPerTitle");
  }

 private:
  std::map<std::string, double> seconds_;
  double find(const std::string& prefix) {
    for (auto& [name, t] : seconds_)
      if (name.rfind(prefix, 0) == 0) return t;
    return -1;
  }
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  zuv::qt::start_front_end();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  zuv::qt::stop_front_end();
  return 0;
}
