/*
 * Benchmarks parseCompetitors on generated pages of n providers. It reports bytes per second and
 * fits the time to linear growth in n.
 */
#include <benchmark/benchmark.h>

#include "tools/competitor_lookup.h"

namespace {

// A mobile task page (GBK) with `n` providers, about 500 bytes each.
std::string providersPage(int n) {
  std::string page = "<html><body><section><div class=\"title with-padding border-bottom\">参与服务商</div><ul>";
  for (int i = 0; i < n; ++i) {
    // Counting from 20000000 gives each provider its own eight-digit data-tender value. The tests
    // show that a provider without one adds no row.
    const std::string uid = std::to_string(20000000 + i);
    page += "<li class=\"provider-item\"><img class=\"avatar\" src=\"http://avatar.zbj.com/020/46/12/200x200_avatar_34"
            ".jpg\"><div class=\"info\"><p class=\"name\">重庆山城设计工作室" + uid + "</p><p><span class=\"provider-"
            "grade grade-5\">猪五戒</span><span class=\"city\">重庆</span></p></div><a href=\"javascript:;\" "
            "data-tender=\"" + uid + "\" data-phone=\"13800138001\" class=\"contact make-a-call btn-press-down\">"
            "联系TA</a></li>\n";
  }
  // The closing special-activities section stays in the page, because the tests show that a page
  // cut before it parses to no rows.
  page += "</ul></section><section class=\"special-activities\"></section></body></html>";
  return page;
}

void BM_ParseCompetitors(benchmark::State& state) {
  const std::string page = providersPage(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto rows = parseCompetitors(page);
    benchmark::DoNotOptimize(rows);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
  state.SetComplexityN(state.range(0));
}
// With multiplier 8 from 8 up to 8 << 9, the runs use n = 8, 64, 512 and 4096.
BENCHMARK(BM_ParseCompetitors)->RangeMultiplier(8)->Range(8, 8 << 9)->Complexity(benchmark::oN);

}  // namespace
