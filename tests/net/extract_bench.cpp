/*
 * Benchmarks extractBetween, with and without case folding, on generated pages from 256 KB to 16
 * MB that grow by a factor of four. It reports bytes per second and fits the timings to linear
 * growth. makePage repeats one row of markup until the size is reached and puts the wanted element
 * last, so it sits after nearly the whole page.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "net/extract.h"

namespace {

// A page of the given size with GBK text and markup, the wanted marker near the end.
std::string makePage(size_t bytes) {
  std::string page;
  // Reserves the target size plus slack for the trailing element.
  page.reserve(bytes + 64);
  const std::string row = "<li class=\"item\"><a href=\"/t/1\">任务标题 title</a><span>价格 100</span></li>\n";
  while (page.size() < bytes) page += row;
  page += "<div id=\"total\">12345</div>";
  return page;
}

void BM_ExtractBetween(benchmark::State& state) {
  const std::string page = makePage(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(extractBetween(page, "<div id=#引号total#引号>", "</div>"));
  }
  // Each iteration counts the whole page once, and the page size is the N for the oN fit.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ExtractBetween)->RangeMultiplier(4)->Range(256 << 10, 16 << 20)->Complexity(benchmark::oN);

void BM_ExtractBetweenIgnoreCase(benchmark::State& state) {
  const std::string page = makePage(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(extractBetween(page, "<DIV ID=\"TOTAL\">", "</DIV>", 1, true));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ExtractBetweenIgnoreCase)->RangeMultiplier(4)->Range(256 << 10, 16 << 20)->Complexity(benchmark::oN);

}  // namespace
