// Decoding one 2 MiB download chunk (the size the catalogue bridge sends):
// our decoder beside GLib's and OpenSSL's. Throughput is bytes of Base64 input.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

#include "downloads/base64.h"

namespace {

// 2u << 20 is 2,097,152 raw bytes. That is two more than a multiple of 3, so the encoded text is
// 2,796,204 characters long and ends in one "=".
constexpr size_t kChunkBytes = 2u << 20;

// Built on the first call, which each benchmark makes before its timed loop, then shared, so all
// three decoders read the same text. The fixed seed repeats it from run to run.
const std::string& chunk_text() {
  static const std::string text = [] {
    std::mt19937_64 rng(42);
    std::string bytes(kChunkBytes, '\0');
    for (char& b : bytes) b = char(rng());
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string out(encoded);
    g_free(encoded);
    return out;
  }();
  return text;
}

void BM_decode_base64_chunk(benchmark::State& state) {
  const std::string& text = chunk_text();
  for (auto _ : state) {
    auto bytes = zorvi::decode_base64_chunk(text);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_g_base64_decode(benchmark::State& state) {
  const std::string& text = chunk_text();
  for (auto _ : state) {
    gsize length = 0;
    // Takes no input length, so it relies on the terminator that c_str() supplies.
    guchar* bytes = g_base64_decode(text.c_str(), &length);
    benchmark::DoNotOptimize(bytes);
    // The result belongs to the caller; freeing it here keeps memory flat and counts the release
    // in the timing.
    g_free(bytes);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_EVP_DecodeBlock(benchmark::State& state) {
  const std::string& text = chunk_text();
  for (auto _ : state) {
    // Allocated per call, as the other two do.
    std::vector<unsigned char> bytes(text.size() / 4 * 3);
    // Writes three bytes per four characters, padding included, so the buffer needs 2,097,153
    // bytes, one more than the raw chunk.
    int n = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

BENCHMARK(BM_decode_base64_chunk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_g_base64_decode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EVP_DecodeBlock)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
