// Matching a command name to its handler: every known name, names of a known
// length that are not commands, and names of no command's length.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "main/dispatch.h"

namespace {

const std::vector<std::string> kKnown = {
    "tts_stop", "tts_speak", "tts_available", "zorvi_window_ctl", "zorvi_open_window", "zorvi_open_app_window",
    "zorvi_gate_open", "zorvi_gate_show", "zorvi_app_ready", "zorvi_update_begin", "zorvi_update_chunk",
    "zorvi_update_install", "zorvi_tirvak_begin", "zorvi_tirvak_chunk", "zorvi_tirvak_cancel",
    "zorvi_tirvak_install", "zorvi_tirvak_installed", "zorvi_tirvak_launch", "zorvi_rd_start", "zorvi_rd_info",
    "zorvi_rd_new_password", "zorvi_rd_set_password", "zorvi_signin_state", "zorvi_signin_mint",
    "zorvi_signin_share", "zorvi_signin_forget", "zorvi_signin_forget_here"};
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
