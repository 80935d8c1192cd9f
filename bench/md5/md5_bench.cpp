// MD5 throughput of the program's own implementation against OpenSSL's, over
// the same 256 MiB buffer in one run. Ends with the line
// "ratio ours/openssl: X", the ratio of the median throughputs.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/http/md5.h"

namespace {

constexpr std::size_t kBufferSize = 256u << 20;

const std::vector<std::uint8_t>& buffer() {
  static const std::vector<std::uint8_t> b = [] {
    std::vector<std::uint8_t> v(kBufferSize);
    std::uint32_t x = 12345;
    for (auto& byte : v) {
      x = x * 1664525u + 1013904223u;
      byte = static_cast<std::uint8_t>(x >> 24);
    }
    return v;
  }();
  return b;
}

void ours(std::uint8_t digest[16]) {
  zuv::Md5Context context;
  zuv::md5_init(&context);
  zuv::md5_update(&context, buffer().data(), buffer().size());
  zuv::md5_final(digest, &context);
}

void openssl(std::uint8_t digest[16]) {
  unsigned int length = 0;
  EVP_Digest(buffer().data(), buffer().size(), digest, &length, EVP_md5(), nullptr);
}

void BM_Md5Ours(benchmark::State& state) {
  std::uint8_t digest[16];
  for (auto _ : state) {
    ours(digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBufferSize));
}

void BM_Md5OpenSsl(benchmark::State& state) {
  std::uint8_t digest[16];
  for (auto _ : state) {
    openssl(digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBufferSize));
}

BENCHMARK(BM_Md5Ours)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Md5OpenSsl)->Unit(benchmark::kMillisecond)->Repetitions(5);

// Prints what the console reporter prints and keeps each repetition's
// throughput by benchmark, in bytes per second of CPU time (on a machine
// shared with other work, real time measures the neighbours too).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.cpu_accumulated_time <= 0) continue;
      throughput[run.run_name.function_name].push_back(static_cast<double>(run.iterations) *
                                                       kBufferSize / run.cpu_accumulated_time);
    }
  }
  std::map<std::string, std::vector<double>> throughput;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // Both must agree before their speeds mean anything.
  std::uint8_t a[16];
  std::uint8_t b[16];
  ours(a);
  openssl(b);
  if (std::memcmp(a, b, sizeof a) != 0) {
    std::fprintf(stderr, "the two MD5 implementations disagree\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double mine = median(reporter.throughput["BM_Md5Ours"]);
  double theirs = median(reporter.throughput["BM_Md5OpenSsl"]);
  std::printf("median MB/s: ours %.1f, openssl %.1f\n", mine / 1e6, theirs / 1e6);
  if (theirs > 0) std::printf("ratio ours/openssl: %.3f\n", mine / theirs);
  benchmark::Shutdown();
  return 0;
}
