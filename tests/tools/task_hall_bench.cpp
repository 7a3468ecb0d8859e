/*
 * Measures readHallTasks on answers of 20 to 5120 tasks, each size four times the last, and asks
 * the benchmark library to fit linear complexity to the timings. Every built task has the same
 * members; only title and id differ.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "tools/task_hall.h"

// Reading a task page grows with the answer only: each task is read once, by index.
static void BM_ReadHallTasks(benchmark::State& state) {
  std::string answer = "{\"tradeExtInfoList\":[";
  for (int i = 0; i < state.range(0); ++i) {
    if (i) answer += ",";
    answer += "{\"title\":\"task " + std::to_string(i) + "\",\"taskId\":\"" + std::to_string(9000 + i) +
              "\",\"mode\":13,\"startTime\":\"1488326400\",\"endTime\":\"1488931200\",\"remainTime\":\"3\","
              "\"content\":\"some words about the task\",\"price\":\"0\",\"bountyHost\":1,\"workCount\":5,"
              "\"leftworkCount\":2}";
  }
  answer += "]}";
  // DoNotOptimize keeps the parse result from being discarded by the compiler.
  for (auto _ : state) benchmark::DoNotOptimize(readHallTasks(answer));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadHallTasks)->RangeMultiplier(4)->Range(20, 5120)->Complexity(benchmark::oN);
