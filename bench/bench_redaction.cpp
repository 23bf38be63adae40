// Cost of hiding the bearer token in the texts bound for the log: a large reply holding a
// long token made only of the characters that may begin an encoding, in each of its forms;
// the runs of backslashes that the token may be confused with; and a usual reply.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "core/network/SecretRedactor.h"

namespace {

using keln::SecretRedactor;

constexpr std::size_t kMiB = 1 << 20;

std::string jsonEscaped(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return out;
}

std::string percentEncoded(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '%' ? std::string("%25") : c == '\\' ? std::string("%5C") : std::string(1, c);
  return out;
}

// About `size` bytes of reply: `pieces` in turn, each inside a JSON member.
std::string replyOf(const std::vector<std::string>& pieces, std::size_t size) {
  std::string reply = "{";
  for (std::size_t i = 0; reply.size() < size; ++i) {
    reply += "\"field" + std::to_string(i) + "\":\"" + pieces[i % pieces.size()] + "\",";
  }
  reply.back() = '}';
  return reply;
}

void redact(benchmark::State& state, const SecretRedactor& redactor, const std::string& text) {
  for (auto _ : state) {
    std::string shown = redactor.redacted(text);
    benchmark::DoNotOptimize(shown);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// A 1 MiB reply and a 4 KiB token of backslashes and percents, echoed raw, JSON-escaped and
// percent-encoded, between near misses (the token without its last character) and runs of
// its characters.
void BM_RedactLongTokenOfEscapes(benchmark::State& state) {
  std::mt19937 random(7);
  std::string token;
  while (token.size() < 4096) token += random() % 2 ? '\\' : '%';
  const std::string nearMiss = token.substr(0, token.size() - 1);
  const std::string text = replyOf({token, jsonEscaped(token), percentEncoded(token), nearMiss, jsonEscaped(nearMiss),
                                    std::string(4096, '\\'), std::string(4096, '%')},
                                   kMiB);
  redact(state, SecretRedactor(token), text);
}
BENCHMARK(BM_RedactLongTokenOfEscapes)->Unit(benchmark::kMillisecond);

// A token of N backslashes echoed raw in a status reply.
void BM_RedactBackslashTokenEchoed(benchmark::State& state) {
  const std::string token(static_cast<std::size_t>(state.range(0)), '\\');
  redact(state, SecretRedactor(token), R"({"authorization":"Bearer )" + token + R"(","paymentStatus":"Pending"})");
}
BENCHMARK(BM_RedactBackslashTokenEchoed)->Arg(24)->Arg(28)->Arg(32)->Arg(40)->Arg(48)->Arg(64)->Arg(4096);

// A text holding a run of N - 1 backslashes, and a token of N: the token is absent.
void BM_RedactBackslashRunWithoutToken(benchmark::State& state) {
  const std::string token(static_cast<std::size_t>(state.range(0)), '\\');
  redact(state, SecretRedactor(token), "path " + token.substr(1) + " end");
}
BENCHMARK(BM_RedactBackslashRunWithoutToken)->Arg(24)->Arg(28)->Arg(32)->Arg(40)->Arg(4096);

// A usual token in a 1 MiB reply of usual JSON that echoes it now and then.
void BM_RedactUsualReply(benchmark::State& state) {
  const std::string token = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJtZXJjaGFudC03In0.c2lnbmF0dXJlLWJ5dGVz";
  const std::string text =
      replyOf({"Bearer " + token, "Order 2024-0001 for Jan Kowalski", "https:\\/\\/shop.example\\/cart",
               "4111********1111", "ul. Piotrkowska 104, 90-926 Lodz"},
              kMiB);
  redact(state, SecretRedactor(token), text);
}
BENCHMARK(BM_RedactUsualReply)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
