// Matching a command name to its handler: every known name, names of a known
// length that are not commands, and names of no command's length.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "main/dispatch.h"

namespace {

std::vector<std::string> known_names() {
  std::vector<std::string> names;
  for (const auto& table : zorvi::command_tables())
    for (const auto& command : table) names.emplace_back(command.name);
  return names;
}

const std::vector<std::string> kKnown = known_names();
const std::vector<std::string> kNearMisses = {"zorvi_tirvak_chunK", "zorvi_signin_forget_herE", "tts_stoP",
                                              "zorvi_rd_inFo", "zorvi_update_begiN"};
const std::vector<std::string> kOtherLengths = {"plugin:app|version", "rimo_devtools", "x", "plugin:event|listen"};

void match_all(benchmark::State& state, const std::vector<std::string>& names) {
  for (auto _ : state)
    for (const auto& name : names) benchmark::DoNotOptimize(zorvi::match_command(name));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}

void BM_Known(benchmark::State& state) { match_all(state, kKnown); }
void BM_NearMisses(benchmark::State& state) { match_all(state, kNearMisses); }
void BM_OtherNames(benchmark::State& state) { match_all(state, kOtherLengths); }

}  // namespace

BENCHMARK(BM_Known);
BENCHMARK(BM_NearMisses);
BENCHMARK(BM_OtherNames);
BENCHMARK_MAIN();
