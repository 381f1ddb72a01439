#pragma once
// What the benchmarks share: wall-clock series printed as min / median / max, ratios taken
// round by round (each measured operation against the baseline run right beside it), and
// the small stand-in instrument beside the benchmark programs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Wall time of f in milliseconds.
template <class F>
double wallMs(F&& f) {
  const auto t = Clock::now();
  f();
  return msSince(t);
}

struct Series {
  std::vector<double> values;
  void add(double v) { values.push_back(v); }
  double at(double q) const {
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    if (v.empty()) return 0;
    const std::size_t n = v.size();
    if (q == 0.5 && n % 2 == 0) return (v[n / 2 - 1] + v[n / 2]) / 2;
    return v[static_cast<std::size_t>(q * static_cast<double>(n - 1) + 0.5)];
  }
  double min() const { return at(0); }
  double median() const { return at(0.5); }
  double max() const { return at(1); }
};

// Ratios of two series taken pair by pair (round by round).
inline Series ratios(const Series& a, const Series& b) {
  Series r;
  for (std::size_t i = 0; i < a.values.size() && i < b.values.size(); ++i)
    r.add(b.values[i] > 0 ? a.values[i] / b.values[i] : 0);
  return r;
}

inline void printHeader(const char* what) {
  std::printf("  %-34s %10s %10s %10s\n", what, "min", "median", "max");
}

inline void printRow(const std::string& label, const Series& s, const char* unit = "ms") {
  std::printf("  %-34s %10.2f %10.2f %10.2f %s\n", label.c_str(), s.min(), s.median(), s.max(),
              unit);
}

inline void printRatio(const std::string& label, const Series& a, const Series& b) {
  const Series r = ratios(a, b);
  std::printf("  %-34s %10.2f %10.2f %10.2f   (round by round)\n", label.c_str(), r.min(),
              r.median(), r.max());
}

// The stand-in instrument (bench_standin) that the benchmarks start: it lies beside them.
inline std::filesystem::path standInProgram() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "bench_standin";
}

// Only loopback: a benchmark that sends or listens runs where nothing reaches a real
// interface.
inline bool onlyLoopback() {
  std::ifstream in("/proc/self/net/dev");
  std::string line;
  std::vector<std::string> names;
  while (std::getline(in, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    name.erase(0, name.find_first_not_of(' '));
    names.push_back(name);
  }
  return names == std::vector<std::string>{"lo"};
}

}  // namespace bench
