// The cleaning stages on their worst-case inputs, each against the literal
// model, and the whole cleaning of a full-size description with lists of 10,
// 1,000 and 10,000 ad lines, with and without the window filter.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "clean/ad_list.h"
#include "clean/cleaning.h"
#include "clean/description_text.h"
#include "clean/description_writer.h"
#include "clean/occurrence_remover.h"
#include "clean/space_runs.h"
#include "clean/window_set.h"
#include "support/literal_model.h"

namespace quorvine::clean {
namespace {

constexpr int kFullSize = 32767;  // the longest description text

std::string all_line_breaks(std::size_t size) {
  std::string text;
  while (text.size() + 2 <= size) text += "\r\n";
  if (text.size() < size) text += '\r';
  return text;
}

// "ab" on this deletes everything, one cascade step per byte pair.
std::string cascade(std::size_t size) {
  return std::string(size / 2, 'a') + std::string(size - size / 2, 'b');
}

std::string all_spaces(std::size_t size) { return std::string(size, ' '); }

// Alternating words of 43 bytes (cut as a line of their own) and 44 bytes
// (broken at 43).
std::string words_of_43_and_44(std::size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) {
    text.append(i % 2 == 0 ? 43 : 44, static_cast<char>('a' + i % 26));
    text += ' ';
  }
  text.resize(size);
  return text;
}

// Made-up ad lines shaped like those of real lists.
std::vector<std::string> made_up_ad_lines(int count) {
  static const char* const kNames[] = {
      "Dragon's Lair", "Hammer Of The Gods", "Night Owl", "Silicon Dreams", "The Underground",
      "Pirate's Cove", "Blue Lagoon",        "Hellfire",  "Cyber Den",      "Toxic Waste"};
  std::mt19937 rng(2024);
  std::uniform_int_distribution<int> digit(0, 9), pick(0, 9), shape(0, 4);
  auto phone = [&] {
    std::string p = "(";
    for (int i = 0; i < 10; ++i) {
      p += static_cast<char>('0' + digit(rng));
      if (i == 2) p += ") ";
      if (i == 5) p += '-';
    }
    return p;
  };
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    const std::string name = std::string(kNames[pick(rng)]) + " " + std::to_string(i);
    switch (shape(rng)) {
      case 0:
        lines.push_back("-=> Call " + name + " BBS at " + phone() + " <=-");
        break;
      case 1:
        lines.push_back("  Downloaded from " + name + " BBS - " + std::to_string(1 + pick(rng)) +
                        " nodes");
        break;
      case 2:
        lines.push_back("\xfe This file passed through " + name + " \xfe");
        break;
      case 3:
        lines.push_back("   " + phone() + "  " + name + " BBS");
        break;
      default:
        lines.push_back("[" + name + "] * 28.8k * " + phone() + " * Sysop: Zed");
        break;
    }
  }
  return lines;
}

// A full-size description of ordinary lines with blank lines, indents and
// trailing spaces, with the first three ad lines of `ads` scattered through it.
std::string description_with_ads(const std::vector<std::string>& ads) {
  static const char* const kLines[] = {"STAR BLASTER v2.1 - the finest shooter of 1994",
                                       "",
                                       "  Blast your way through 40 levels of alien  ",
                                       "hordes, with sound card support and VGA",
                                       "    graphics. Registered version.",
                                       "Requires 386, 4 MB RAM, DOS 5.0+   "};
  std::string text;
  for (int i = 0; text.size() < kFullSize; ++i) {
    text += kLines[i % 6];
    text += "\r\n";
    if (i % 25 == 24) text += ads[(i / 25) % 3] + "\r\n";
  }
  text.resize(kFullSize);
  return text;
}

void BM_LineBreaks(benchmark::State& state) {
  const std::string bytes = all_line_breaks(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(remove_line_breaks(bytes));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LineBreaks)->RangeMultiplier(2)->Range(4096, kFullSize)->Complexity(benchmark::oN);

void BM_LineBreaksLiteral(benchmark::State& state) {
  const std::string bytes = all_line_breaks(kFullSize);
  for (auto _ : state) benchmark::DoNotOptimize(literal::remove_line_breaks(bytes));
}
BENCHMARK(BM_LineBreaksLiteral)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AdLineCascade(benchmark::State& state) {
  const std::string text = cascade(state.range(0));
  for (auto _ : state) {
    AdLinePass pass(text);
    pass.remove("ab");
    benchmark::DoNotOptimize(pass.text());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AdLineCascade)->RangeMultiplier(2)->Range(4096, kFullSize)->Complexity(benchmark::oN);

void BM_AdLineCascadeLiteral(benchmark::State& state) {
  const std::string text = cascade(kFullSize);
  for (auto _ : state) benchmark::DoNotOptimize(literal::delete_occurrences(text, "ab"));
}
BENCHMARK(BM_AdLineCascadeLiteral)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SpaceRuns(benchmark::State& state) {
  const std::string text = all_spaces(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(collapse_space_runs(text));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SpaceRuns)->RangeMultiplier(2)->Range(4096, kFullSize)->Complexity(benchmark::oN);

void BM_SpaceRunsLiteral(benchmark::State& state) {
  const std::string text = all_spaces(kFullSize);
  for (auto _ : state) benchmark::DoNotOptimize(literal::collapse_space_runs(text));
}
BENCHMARK(BM_SpaceRunsLiteral)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Wrap(benchmark::State& state) {
  const std::string text = words_of_43_and_44(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(wrap_description(text));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Wrap)->RangeMultiplier(2)->Range(4096, kFullSize)->Complexity(benchmark::oN);

// The same lines handed out one by one, without a string per line.
void BM_WrapVisited(benchmark::State& state) {
  const std::string text = words_of_43_and_44(state.range(0));
  for (auto _ : state) {
    std::size_t bytes = 0;
    for_each_wrapped_line(text, [&bytes](std::string_view line) { bytes += line.size(); });
    benchmark::DoNotOptimize(bytes);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WrapVisited)->RangeMultiplier(2)->Range(4096, kFullSize)->Complexity(benchmark::oN);

void BM_WrapLiteral(benchmark::State& state) {
  const std::string text = words_of_43_and_44(kFullSize);
  for (auto _ : state) benchmark::DoNotOptimize(literal::wrap_description(text));
}
BENCHMARK(BM_WrapLiteral)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole cleaning; the argument is the number of ad lines.
void BM_Clean(benchmark::State& state) {
  const std::vector<std::string> ads = made_up_ad_lines(state.range(0));
  const std::string bytes = description_with_ads(ads);
  for (auto _ : state) benchmark::DoNotOptimize(clean_description(bytes, ads));
}
BENCHMARK(BM_Clean)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_CleanLiteral(benchmark::State& state) {
  const std::vector<std::string> ads = made_up_ad_lines(state.range(0));
  const std::string bytes = description_with_ads(ads);
  for (auto _ : state) benchmark::DoNotOptimize(literal::clean_description(bytes, ads));
}
BENCHMARK(BM_CleanLiteral)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The two passes alone, with the filter (AdLinePass) and with a plain search
// for every line (the same deletion, no filter).
void BM_AdPasses(benchmark::State& state) {
  const std::vector<std::string> ads = made_up_ad_lines(state.range(0));
  const std::string text = remove_line_breaks(description_with_ads(ads));
  std::size_t kept = 0;
  for (auto _ : state) {
    const std::string edited = remove_ad_lines(text, ads);
    kept = edited.size();
    benchmark::DoNotOptimize(edited);
  }
  state.counters["bytes_cut"] = static_cast<double>(text.size() - kept);
}
BENCHMARK(BM_AdPasses)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_AdPassesPlainSearch(benchmark::State& state) {
  const std::vector<std::string> ads = made_up_ad_lines(state.range(0));
  const std::string text = remove_line_breaks(description_with_ads(ads));
  OccurrenceRemover remover;
  for (auto _ : state) {
    std::string edited = text;
    for (int pass = 1; pass <= 2; ++pass) {
      for (const std::string& line : ads) remover.remove_all(edited, ad_line_view(line));
    }
    benchmark::DoNotOptimize(edited);
  }
}
BENCHMARK(BM_AdPassesPlainSearch)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvine::clean

namespace quorvine::clean {
namespace {

// The filter alone: the window set of a full-size description, and checking
// a list against it.
void BM_WindowSetBuild(benchmark::State& state) {
  const std::string text = remove_line_breaks(description_with_ads(made_up_ad_lines(3)));
  for (auto _ : state) {
    WindowSet windows(text);
    benchmark::DoNotOptimize(windows);
  }
}
BENCHMARK(BM_WindowSetBuild)->Unit(benchmark::kMicrosecond);

void BM_WindowFilter(benchmark::State& state) {
  const std::vector<std::string> ads = made_up_ad_lines(state.range(0));
  const WindowSet windows(remove_line_breaks(description_with_ads(ads)));
  int passed = 0;
  for (auto _ : state) {
    passed = 0;
    for (const std::string& line : ads) passed += windows.may_contain(ad_line_view(line));
  }
  state.counters["passed"] = passed;
}
BENCHMARK(BM_WindowFilter)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvine::clean
