// Speed of the chunked copy without its pauses (the command line's case): what the
// 20000-byte chunks and the temporary-file-and-rename cost against the disk.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "platform/linux/LinuxFileSystem.h"
#include "workflows/ChunkedCopy.h"

namespace {

struct NullBar : tw::workflows::ProgressBar {
  float width() const override { return 100; }
  void setFrameLeft(float) override {}
};

void BM_CopyWithProgress(benchmark::State& state) {
  QTemporaryDir dir;
  tw::platform::LinuxFileSystem fs(tw::platform::DriveMap::standard(dir.path().toStdString()));
  tw::platform::Platform p;
  p.files = &fs;
  const auto size = static_cast<std::size_t>(state.range(0));
  std::ofstream(dir.path().toStdString() + "/book.wab", std::ios::binary) << std::string(size, 'x');
  NullBar bar;
  for (auto _ : state) {
    if (!tw::workflows::copyWithProgress(p, bar, "C:\\book.wab", "C:\\copy.wab"))
      state.SkipWithError("copy failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_CopyWithProgress)
    ->Arg(45000)
    ->Arg(1 << 20)
    ->Arg(16 << 20)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
