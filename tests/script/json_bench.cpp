/*
 * Google Benchmark timings for the script layer's JSON document and regex matcher, each run over
 * inputs sized by the benchmark argument so the reported complexity fit is linear in that
 * argument. The JSON benchmarks build a synthetic list reply with listReply and time parsing,
 * per-element path reads and stringifying. The regex benchmarks build repeated page text with
 * pageText and time collecting all matches, replacing, and reading match positions. Setup that is
 * not being measured, such as building the input or a first parse, happens outside each state
 * loop.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "script/json_object.h"
#include "script/regex_matcher.h"

namespace {

// A list reply of the open API with `items` elements (about 150 bytes each).
std::string listReply(int items) {
  // Elements get a comma before them only after the first, so the list stays valid JSON for any
  // count, including zero, which gives an empty list.
  std::string text = "{\"data\":{\"total\":" + std::to_string(items) + ",\"list\":[";
  for (int i = 0; i < items; ++i) {
    if (i) text += ',';
    text += "{\"userId\":" + std::to_string(100000 + i) + ",\"nickname\":\"用户" + std::to_string(i) +
            "\",\"amount\":" + std::to_string(i) + ".5,\"subject\":\"标志设计 logo \\u8bbe\\u8ba1\",\"tags\":[1,2,3]," +
            "\"ok\":true}";
  }
  text += "]}}";
  return text;
}

void BM_JsonParse(benchmark::State& state) {
  // The reply is built once before the loop so only parsing is timed, and a fresh JsonObject each
  // iteration keeps an earlier parse from being reused.
  const std::string text = listReply(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    JsonObject json;
    benchmark::DoNotOptimize(json.parse(text));
  }
  // Bytes processed is iterations times input length, so the report gives parse throughput.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(state.range(0));
}
// Arguments run from 1024 to 65536 elements in steps of four: 1024, 4096, 16384 and 65536.
BENCHMARK(BM_JsonParse)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// What a page reader does: the length of the list, then every member of every element by path.
void BM_JsonPathReads(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  JsonObject json;
  json.parse(listReply(items));
  for (auto _ : state) {
    // The length is read inside the loop so each iteration repeats the full reader pattern,
    // including the array length lookup.
    const int n = json.getArrayLength("data.list");
    for (int i = 0; i < n; ++i) {
      // Each path is rebuilt as text, so string building and path parsing are timed along with the
      // lookup itself.
      const std::string prefix = "data.list[" + std::to_string(i) + "].";
      benchmark::DoNotOptimize(json.getValueByPath(prefix + "userId"));
      benchmark::DoNotOptimize(json.getValueByPath(prefix + "nickname"));
      benchmark::DoNotOptimize(json.getValueByPath(prefix + "amount"));
      benchmark::DoNotOptimize(json.getValueByPath(prefix + "subject"));
      benchmark::DoNotOptimize(json.getValueByPath(prefix + "tags"));
      benchmark::DoNotOptimize(json.getValueByPath(prefix + "ok"));
    }
  }
  // Six reads per element, matching the six getValueByPath calls above.
  state.SetItemsProcessed(state.iterations() * items * 6);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_JsonPathReads)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_JsonStringify(benchmark::State& state) {
  JsonObject json;
  json.parse(listReply(static_cast<int>(state.range(0))));
  // Only stringify is timed; the document is parsed once before the loop.
  for (auto _ : state) benchmark::DoNotOptimize(json.stringify());
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_JsonStringify)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// A page of mixed GBK text, line breaks and numbers, `kilobytes` long.
std::string pageText(int kilobytes) {
  // Each line holds double-byte characters, digit runs and a CRLF, so the non-ASCII, digit and
  // line-end cases recur throughout the page.
  const std::string line = "<li title=\"第12页\">任务 No.345 报价 678 元</li>\r\n";
  std::string text;
  while (text.size() < static_cast<size_t>(kilobytes) * 1024) text += line;
  return text;
}

void BM_RegexMatchAll(benchmark::State& state) {
  const std::string subject = pageText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    RegexMatcher matcher;
    // The class takes every character outside space through 0x7f, so each double-byte character
    // and each CR and LF is its own match, giving many short matches to join.
    matcher.execute("[^\\x20-\\x7f]", subject);
    std::string joined;
    const int n = matcher.getMatchCount();
    // Match indexes run from 1 to the count, not from 0.
    for (int i = 1; i <= n; ++i) joined += matcher.getMatchText(i);
    benchmark::DoNotOptimize(joined);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * subject.size()));
  state.SetComplexityN(state.range(0));
}
// Page sizes run from 64 to 4096 kilobytes in steps of four.
BENCHMARK(BM_RegexMatchAll)->RangeMultiplier(4)->Range(64, 4096)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_RegexReplace(benchmark::State& state) {
  const std::string subject = pageText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    RegexMatcher matcher;
    // A fresh matcher and execute each iteration, so the timing covers both matching and the
    // replace that brackets each digit run with $1.
    matcher.execute("(\\d+)", subject);
    benchmark::DoNotOptimize(matcher.replace("[$1]"));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * subject.size()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RegexReplace)->RangeMultiplier(4)->Range(64, 4096)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_RegexPositions(benchmark::State& state) {
  const std::string subject = pageText(static_cast<int>(state.range(0)));
  // Matching happens once outside the loop, so only the position lookups are timed.
  RegexMatcher matcher;
  matcher.execute("[0-9]+", subject);
  for (auto _ : state) {
    int position = 0;
    const int n = matcher.getMatchCount();
    // Passing position also asks for each match's offset, which the regex tests show is a GBK byte
    // offset found at that match's own place.
    for (int i = 1; i <= n; ++i) benchmark::DoNotOptimize(matcher.getMatchText(i, &position));
    benchmark::DoNotOptimize(position);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RegexPositions)->RangeMultiplier(4)->Range(64, 4096)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
