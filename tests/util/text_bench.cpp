/*
 * Benchmarks findText, findLastText, splitText and replaceMany on GBK texts of 1, 4 and 16 MiB.
 * Each benchmark builds its text once, outside the timed loop. Each reports the bytes processed
 * per iteration and passes the size to Complexity, so a linear fit can be checked.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "util/text.h"

namespace {

// A page-like GBK text of about `bytes` bytes: markup, Chinese text and digits, with the marker
// only at the very end.
std::string pageText(size_t bytes) {
  const std::string row = "<li class=\"task\"><a href=\"/t/123\">网站设计 LOGO</a><em>￥500</em></li>\r\n";
  std::string text;
  // The loop overshoots bytes by less than one row, and the end marker takes 12 bytes, so one
  // reservation covers the whole text.
  text.reserve(bytes + row.size() + 16);
  while (text.size() < bytes) text += row;
  // The marker appears nowhere else, so a forward search must scan the full text.
  text += "<ul>END</ul>";
  return text;
}

// Only double-byte characters whose bytes form the needle at every odd offset: every candidate
// lies inside a character and must be rejected without rescanning.
std::string hostileText(size_t bytes) {
  std::string text;
  text.reserve(bytes);
  while (text.size() < bytes) text += "\x81\x40";
  return text;
}

void findInPage(benchmark::State& state) {
  const std::string text = pageText(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(findText(text, "<ul>END"));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.SetComplexityN(state.range(0));
}

void findInPageIgnoringCase(benchmark::State& state) {
  const std::string text = pageText(static_cast<size_t>(state.range(0)));
  // Starts at position 1 and ignores case; the needle differs from the marker only in case, so
  // only a case-blind search finds it.
  for (auto _ : state) benchmark::DoNotOptimize(findText(text, "<UL>end", 1, true));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.SetComplexityN(state.range(0));
}

void findInsideCharactersOnly(benchmark::State& state) {
  const std::string text = hostileText(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(findText(text, "\x40\x81"));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.SetComplexityN(state.range(0));
}

void findLastInPage(benchmark::State& state) {
  const std::string text = pageText(static_cast<size_t>(state.range(0)));
  // The last </li> closes the final row, a few bytes before the marker.
  for (auto _ : state) benchmark::DoNotOptimize(findLastText(text, "</li>"));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.SetComplexityN(state.range(0));
}

void splitPage(benchmark::State& state) {
  const std::string text = pageText(static_cast<size_t>(state.range(0)));
  // Yields one item per row, plus the remainder that holds the marker.
  for (auto _ : state) benchmark::DoNotOptimize(splitText(text, "</li>"));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.SetComplexityN(state.range(0));
}

void replaceInPage(benchmark::State& state) {
  const std::string text = pageText(static_cast<size_t>(state.range(0)));
  // Replaces every occurrence (-1) from position 1, case-sensitively: ￥ occurs once per row, while
  // &nbsp; occurs nowhere, so the second pair scans without a match.
  for (auto _ : state) benchmark::DoNotOptimize(replaceMany(text, -1, 1, false, {{"￥", ""}, {"&nbsp;", ""}}));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.SetComplexityN(state.range(0));
}

}  // namespace

// A multiplier of 4 runs the sizes 1 << 20, 4 << 20 and 16 << 20 bytes.
BENCHMARK(findInPage)->RangeMultiplier(4)->Range(1 << 20, 16 << 20)->Complexity(benchmark::oN);
BENCHMARK(findInPageIgnoringCase)->RangeMultiplier(4)->Range(1 << 20, 16 << 20)->Complexity(benchmark::oN);
BENCHMARK(findInsideCharactersOnly)->RangeMultiplier(4)->Range(1 << 20, 16 << 20)->Complexity(benchmark::oN);
BENCHMARK(findLastInPage)->RangeMultiplier(4)->Range(1 << 20, 16 << 20)->Complexity(benchmark::oN);
BENCHMARK(splitPage)->RangeMultiplier(4)->Range(1 << 20, 16 << 20)->Complexity(benchmark::oN);
BENCHMARK(replaceInPage)->RangeMultiplier(4)->Range(1 << 20, 16 << 20)->Complexity(benchmark::oN);
