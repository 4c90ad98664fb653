// What the benchmarks share: deterministic test data, a reporter that prints each benchmark's
// time as a ratio of its peer's, and peak-memory measurement in a fresh process.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace slabling::bench {

// Console output as usual, then one line per pair: "ours vs peer: 0.42x the time".
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(std::vector<std::pair<std::string, std::string>> pairs)
      : FPairs(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration)
        FTimes[run.run_name.function_name] = {
            run.GetAdjustedRealTime(),
            // The CPU time of the whole process, where the benchmark measures it.
            run.run_name.time_type.find("process_time") != std::string::npos
                ? run.GetAdjustedCPUTime()
                : 0.0};
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n");
    for (const auto& [ours, peer] : FPairs) {
      const auto a = FTimes.find(ours), b = FTimes.find(peer);
      if (a == FTimes.end() || b == FTimes.end()) continue;
      std::printf("%-40s %.2fx the time of %s (%.2fx its speed", ours.c_str(),
                  a->second.first / b->second.first, peer.c_str(),
                  b->second.first / a->second.first);
      if (a->second.second > 0 && b->second.second > 0)
        std::printf("; %.2fx its CPU time", a->second.second / b->second.second);
      std::printf(")\n");
    }
  }

 private:
  std::vector<std::pair<std::string, std::string>> FPairs;
  std::map<std::string, std::pair<double, double>> FTimes;  // real and process CPU time (or 0)
};

// A field of /proc/self/status in bytes: "VmHWM" (the high-water mark of resident memory) or
// "VmRSS" (resident memory now).
inline long StatusBytes(const char* field) {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return -1;
  char line[256];
  const std::string pattern = std::string(field) + ": %ld kB";
  long kib = -1;
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, pattern.c_str(), &kib) == 1) break;
  std::fclose(status);
  return kib * 1024;
}

// Resets the high-water mark of resident memory to what is resident now (Linux 4.0 on), so
// that VmHWM afterwards is the peak of what follows.
inline void ResetPeak() {
  if (FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", refs);
    std::fclose(refs);
  }
}

// Runs this program again with `argument` and reads the one number it prints.
inline long RunSelf(const std::string& argument) {
  const std::string command = "/proc/" + std::to_string(::getpid()) + "/exe " + argument;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  long value = -1;
  if (std::fscanf(pipe, "%ld", &value) != 1) value = -1;
  ::pclose(pipe);
  return value;
}

}  // namespace slabling::bench
