// Reading bridge messages: our reader beside nlohmann::json::parse, on a
// small command and on a download chunk of 12 MB (one Base64 string).
// Throughput is bytes of JSON text.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "shell/json_reader.h"

namespace {

const std::string& small_message() {
  static const std::string text =
      R"({"key":"3f9a0c5e7b21d4869e0f1a2b3c4d5e6f","cmd":"plugin:app|version","args":{"id":17,"name":"x.bin"}})";
  return text;
}

// Made once, outside the timed loops, and read by both parsers, so their figures compare like with
// like.
const std::string& chunk_message() {
  static const std::string text = [] {
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937_64 rng(42);
    std::string data(12u << 20, 'A');
    // The modulus keeps the index within 0 to 63, so the array's terminating NUL is never picked.
    // None of the 64 characters needs escaping in JSON, so the string has no escape sequences to
    // undo.
    for (char& c : data) c = alphabet[rng() % 64];
    // 12u << 20 gives 12,582,912 characters of data, a multiple of 4, so the Base64 needs no
    // padding.
    return R"({"key":"3f9a0c5e7b21d4869e0f1a2b3c4d5e6f","cmd":"zorvi_tirvak_chunk","args":{"id":3,"offset":25165824,"data":")" +
           data + "\"}}";
  }();
  return text;
}

void read_ours(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto value = shell::read_json(text, 256);
    // A refused message marks the run as failed, so the time taken to reject a text is not
    // reported as parsing speed.
    if (!value) state.SkipWithError(value.error().message.c_str());
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void read_nlohmann(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    // With exceptions switched off, a syntax error comes back as a discarded value, which the next
    // line tests.
    auto value = shell::Json::parse(text, nullptr, false);
    if (value.is_discarded()) state.SkipWithError("refused");
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_read_json_small(benchmark::State& state) { read_ours(state, small_message()); }
void BM_nlohmann_parse_small(benchmark::State& state) { read_nlohmann(state, small_message()); }
void BM_read_json_chunk_12MB(benchmark::State& state) { read_ours(state, chunk_message()); }
void BM_nlohmann_parse_chunk_12MB(benchmark::State& state) { read_nlohmann(state, chunk_message()); }

// The unit only changes how times are printed; bytes per second stays comparable between the small
// message and the chunk.
BENCHMARK(BM_read_json_small)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_nlohmann_parse_small)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_read_json_chunk_12MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_nlohmann_parse_chunk_12MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
