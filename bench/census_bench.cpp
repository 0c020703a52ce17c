// The benchmark: the census loop timed beside the plain C yardstick's, and
// the report written to memory.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "census.h"
#include "plain_c_loop.h"
#include "tally_list_support.h"

namespace {

// The census loop with its tallies, and the heap it takes per census.
void census_loop(benchmark::State &state) {
  reset_record_storage();
  for (auto _ : state) {
    std::int32_t distinct_count = 0;
    if (!run_census(distinct_count)) {
      state.SkipWithError("no storage for a record");
      break;
    }
    benchmark::DoNotOptimize(distinct_count);
    release_tally_list();
  }
  const record_storage_use used = record_storage_used();
  const auto iterations = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * WORD_COUNT);
  state.counters["records"] = static_cast<double>(used.records) / iterations;
  state.counters["heap_bytes"] = static_cast<double>(used.bytes) / iterations;
}
BENCHMARK(census_loop);

// The plain C yardstick's loop, the same words into its own list.
void plain_c_loop(benchmark::State &state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(plain_c_census_loop());
    plain_c_release_list();
  }
  state.SetItemsProcessed(state.iterations() * WORD_COUNT);
}
BENCHMARK(plain_c_loop);

// Whether both loops left the same tallies in the same order, so that the
// times compare the same work.
bool same_tallies() {
  const std::vector<held_record> census_records = walk_list();
  std::vector<int> plain_c(census_records.size() + 1);
  const auto room = static_cast<int>(plain_c.size());
  if (plain_c_tallies(plain_c.data(), room) != room - 1) {
    return false;
  }
  for (std::size_t position = 0; position < census_records.size(); ++position) {
    if (census_records[position].tally != plain_c[position]) {
      return false;
    }
  }
  return true;
}

// Both loops in turn, each on its own clock, pair after pair: a drift in the
// machine's speed falls on both alike. time_ratio is the census loop's time
// over the plain C loop's.
void census_against_plain_c(benchmark::State &state) {
  using clock = std::chrono::steady_clock;
  clock::duration census_time{};
  clock::duration plain_c_time{};
  for (auto _ : state) {
    std::int32_t distinct_count = 0;
    const clock::time_point census_start = clock::now();
    const bool stored = run_census(distinct_count);
    const clock::time_point plain_c_start = clock::now();
    benchmark::DoNotOptimize(plain_c_census_loop());
    const clock::time_point plain_c_end = clock::now();
    census_time += plain_c_start - census_start;
    plain_c_time += plain_c_end - plain_c_start;
    const bool same = stored && same_tallies();
    release_tally_list();
    plain_c_release_list();
    if (!same) {
      state.SkipWithError("the census and the plain C loop tallied differently");
      break;
    }
  }
  using milliseconds = std::chrono::duration<double, std::milli>;
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["census_ms"] = milliseconds(census_time).count() / iterations;
  state.counters["plain_c_ms"] = milliseconds(plain_c_time).count() / iterations;
  state.counters["time_ratio"] = milliseconds(census_time) / milliseconds(plain_c_time);
}
BENCHMARK(census_against_plain_c);

// The whole report, written to a stream in memory.
void report_to_memory(benchmark::State &state) {
  std::int32_t distinct_count = 0;
  if (!run_census(distinct_count)) {
    state.SkipWithError("no storage for a record");
    return;
  }
  char buffer[512];
  std::FILE *out = fmemopen(buffer, sizeof buffer, "w");
  if (out == nullptr) {
    state.SkipWithError("no memory stream");
    release_tally_list();
    return;
  }
  for (auto _ : state) {
    std::rewind(out);
    if (!write_report(out, distinct_count) || std::fflush(out) != 0) {
      state.SkipWithError("the report did not fit");
      break;
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * std::ftell(out));
  std::fclose(out);
  release_tally_list();
}
BENCHMARK(report_to_memory);

}  // namespace

// Google Benchmark's own main, and what each loop was built with at the head
// of its output.
int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::AddCustomContext("census built with", CENSUS_BUILT_WITH);
  benchmark::AddCustomContext("plain C built with", PLAIN_C_BUILT_WITH);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
