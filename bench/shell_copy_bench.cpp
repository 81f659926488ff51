// Speed of the shell's copy (chunked read, temporary file, rename, times kept) against a
// plain QFile::copy of the same file. Run: build/bin/shell_copy_bench
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "platform/linux/LinuxFileSystem.h"
#include "platform/qt/QtShellFileOperation.h"

namespace {

using namespace tw::platform;

// Members are built in declaration order, so dir exists before files maps it as a drive.
struct Drive {
  QTemporaryDir dir;
  LinuxFileSystem files{DriveMap::standard(dir.path().toStdString())};
  // Writes the source in 1 MiB blocks with a short last block: 64 KiB is one write of 65,536
  // bytes, and 32 MiB is 32 full blocks.
  explicit Drive(std::int64_t bytes) {
    QFile f(dir.path() + "/source.bin");
    f.open(QIODevice::WriteOnly);
    std::vector<char> block(1 << 20);
    // 131 is odd, so every 256 bytes run through all 256 byte values.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = char(i * 131);
    for (std::int64_t left = bytes; left > 0; left -= std::int64_t(block.size()))
      f.write(block.data(), std::min<std::int64_t>(left, std::int64_t(block.size())));
  }
};

// From the second iteration on, copy.bin already exists, so each later copy replaces it.
void BM_ShellCopy(benchmark::State& state) {
  Drive drive(state.range(0));
  QtShellFileOperation shell(drive.files, nullptr);
  ShellFileRequest r;
  r.function = kShellCopy;
  r.from = {"C:\\source.bin"};
  r.to = "C:\\copy.bin";
  r.flags = kShellSilent | kShellNoConfirmation;
  for (auto _ : state)
    if (shell.run(r).code != kShellOk) state.SkipWithError("copy failed");
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
// Wall time is used because a copy mostly waits on the disk, not the CPU.
BENCHMARK(BM_ShellCopy)->Arg(64 << 10)->Arg(32 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainQFileCopy(benchmark::State& state) {
  Drive drive(state.range(0));
  const QString from = drive.dir.path() + "/source.bin", to = drive.dir.path() + "/copy.bin";
  for (auto _ : state) {
    // QFile::copy does not overwrite an existing file, so the last copy is removed first. The
    // removal is timed too.
    QFile::remove(to);
    if (!QFile::copy(from, to)) state.SkipWithError("copy failed");
  }
  // Bytes per iteration are the source file's size, the same as for the shell copy.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainQFileCopy)
    ->Arg(64 << 10)
    ->Arg(32 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
