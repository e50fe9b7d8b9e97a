/*
 * Times four small foundation operations: percent-encoding an address, parsing an encoded one,
 * posting a notification to ten observers and building a result from a failure body. Inputs are
 * prepared outside the timed loops, so only the operation itself is measured.
 */
#include <benchmark/benchmark.h>

#include "common/HDResult.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/URL.h"

// A game address of typical length, with Chinese text in its query.
static const std::string gameAddress = "https://m.example.com/game/lobby?gameName=彩票大厅&token=abcdef0123456789&key=cp";

static void PercentEncodeGameAddress(benchmark::State& state)
{
    // DoNotOptimize keeps the compiler from dropping a result nobody reads.
    for (auto _ : state)
        benchmark::DoNotOptimize(kit::percentEncode(gameAddress));
}
BENCHMARK(PercentEncodeGameAddress);

static void ParseEncodedGameAddress(benchmark::State& state)
{
    // Encoded once before the loop, since the Chinese text has to be escaped for the parser and
    // that cost belongs to the benchmark above.
    const std::string encoded = kit::percentEncode(gameAddress);
    for (auto _ : state)
        benchmark::DoNotOptimize(kit::URL::parse(encoded));
}
BENCHMARK(ParseEncodedGameAddress);

static void PostToTenObservers(benchmark::State& state)
{
    auto center = kit::NotificationCenter::create();
    // The observers hold this by reference, so it has to outlive every post.
    int heard = 0;
    for (int i = 0; i < 10; ++i)
        center->addObserver("nativeCallReact", nullptr, [&](const kit::Notification&) { ++heard; });
    const kit::Value body = {{"name", "navigatePersonalCenter"}};
    for (auto _ : state)
        center->post("nativeCallReact", nullptr, body);
    benchmark::DoNotOptimize(heard);
}
BENCHMARK(PostToTenObservers);

static void MakeLoadFailureResult(benchmark::State& state)
{
    const kit::Value json = {{"status", -1}, {"msg", "网络异常"}};
    for (auto _ : state)
        benchmark::DoNotOptimize(HDResult::create(json));
}
BENCHMARK(MakeLoadFailureResult);
