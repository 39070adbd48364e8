// endpoint over the documented examples, accepted and refused alike: the gate
// runs once per connect and once per discovered service, so it only has to
// stay far from noticeable.
#include "address/address.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

const std::vector<std::string> kTexts = {
    "nas.local",
    "  nas.local:8443/\n",
    "HTTPS://NAS.local",
    "192.168.1.20:8443",
    "[fd00::20]:8443",
    "[::ffff:192.168.1.20]",
    "nas.local/my photos",
    "nas.local/a(b)",
    "nas.local/a b(c)",
    "сервер.local",
    "nas.local/?",
    "nas.local/#",
    "nas.local:",
    "nas.local:08443",
    "nas.local:99999",
    "https:/nas.local",
    "",
    "   ",
    "http://nas.local",
    "ftp://nas.local",
    "nas.local/https://mirror",
    "user@nas.local",
    "@nas.local",
    "user:secret@nas.local",
    "nas.local/?a=1",
    "nas.local?x",
    "nas.local/a?b?",
    "nas.local/#top",
    "nas.local:https",
    "fd00::20",
    "nas.local:80:80",
    "[192.168.1.20]",
    "nas local",
    "nas.local/100%",
    "nas.local/a\tb",
    "https://",
    "https:///nas.local",
    "//nas.local",
};

// One iteration is one call; the figure is the mean over the examples.
void endpointExamples(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    auto result = address::endpoint(kTexts[i]);
    benchmark::DoNotOptimize(result);
    if (++i == kTexts.size()) i = 0;
  }
}
BENCHMARK(endpointExamples);

void onServerCyrillic(benchmark::State& state) {
  for (auto _ : state) {
    bool on = address::onServer("https://xn--b1afb6bcb.local:8443/photos",
                                "https://%D1%81%D0%B5%D1%80%D0%B2%D0%B5%D1%80.local:08443");
    benchmark::DoNotOptimize(on);
  }
}
BENCHMARK(onServerCyrillic);

} // namespace

BENCHMARK_MAIN();
