#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

#include "census.h"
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
