// A protect run over many small books, through the real file system: the time per book
// must not grow with the number of books. Run: build/bin/run_bench
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/ConsoleRun.h"
#include "config/Options.h"
#include "platform/linux/LinuxPlatform.h"

namespace {

namespace fs = std::filesystem;

// Everything before host.run is untimed: wiping the tree, writing the books, building the platform
// and the host. Only the protect run itself is measured.
void BM_ProtectRun(benchmark::State& state) {
  const int books = static_cast<int>(state.range(0));
  // Each book count gets its own root, so the sizes never share a folder.
  const fs::path root = fs::temp_directory_path() / ("tarnward-run-bench-" + std::to_string(books));
  // The books go under the folder that options.root and options.user point the platform at.
  const fs::path folder =
      root / "Documents and Settings" / "ann" / "Application Data" / "Microsoft" / "Address Book";
  tw::platform::Options options;
  options.root = root.string();
  options.user = "ann";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(root);
    fs::create_directories(folder);
    for (int i = 0; i < books; ++i)
      std::ofstream(folder / ("book " + std::to_string(i) + ".wab"))
          << "contacts of book " << i << "\n";
    auto platform = tw::platform::makeLinuxPlatform(options);
    std::ostringstream out, err;
    tw::workflows::ConsoleRunHost host(platform->platform, tw::platform::Settings{}, nullptr, out,
                                       err, "bench");
    state.ResumeTiming();
    const auto result = host.run(tw::workflows::Direction::Protect);
    // A run that stops early or refuses any book is reported with whatever was written to err.
    if (!result.completed || !result.refused().empty()) state.SkipWithError(err.str().c_str());
  }
  fs::remove_all(root);
  // N is the book count. A linear fit means the time per book stays flat.
  state.SetComplexityN(books);
  // Items counted as books give a books-per-second rate.
  state.SetItemsProcessed(state.iterations() * books);
}
BENCHMARK(BM_ProtectRun)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
