#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "census.h"
#include "tally_list.h"

namespace {

std::int64_t records_obtained = 0;
std::int64_t bytes_obtained = 0;

void *counting_storage(std::size_t size) {
  ++records_obtained;
  bytes_obtained += static_cast<std::int64_t>(size);
  return std::malloc(size);
}

// The census loop with its tallies, and the heap it takes per census.
void census_loop(benchmark::State &state) {
  obtain_record_storage = counting_storage;
  records_obtained = 0;
  bytes_obtained = 0;
  for (auto _ : state) {
    std::int32_t distinct_count = 0;
    if (!run_census(distinct_count)) {
      state.SkipWithError("no storage for a record");
      break;
    }
    benchmark::DoNotOptimize(distinct_count);
    release_tally_list();
  }
  obtain_record_storage = std::malloc;
  const auto iterations = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * WORD_COUNT);
  state.counters["records"] = static_cast<double>(records_obtained) / iterations;
  state.counters["heap_bytes"] = static_cast<double>(bytes_obtained) / iterations;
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
