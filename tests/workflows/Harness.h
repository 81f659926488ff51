#pragma once
// Small fakes for the backup tests: real temporary folders as drives C: and D:, a clock
// that advances only while events are processed, scripted dialogs, a recording bar, and
// a file system that can be told to fail writes.

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "names/WindowsPath.h"
#include "support/FakeFileSystem.h"
#include "support/HostFileSystem.h"
#include "support/TempFolder.h"
#include "workflows/ChunkedCopy.h"

namespace tw::workflows::test {

struct VirtualPump : platform::EventPump {
  long long micros = 0;
  std::vector<std::string>* log = nullptr;  // pauses are written here as "wait 0.5"
  void processEvents() override { micros += 1000; }
  void pauseStarting(double seconds) override {
    if (log) {
      std::ostringstream text;
      text << "wait " << seconds;
      log->push_back(text.str());
    }
  }
  double monotonicSeconds() override { return static_cast<double>(micros) / 1e6; }
};

struct Message {
  std::string text, title;
  platform::MessageIcon icon;
};

struct ScriptedDialogs : platform::Dialogs {
  std::vector<std::string> folderAnswers;  // consumed in order; "" = cancel
  std::vector<std::string> pickerTitles;
  std::vector<Message> messages;
  void messageBox(const std::string& text, const std::string& title,
                  platform::MessageIcon icon) override {
    messages.push_back({text, title, icon});
  }
  bool askYesNo(const std::string&, const std::string&) override { return false; }
  std::string browseFolder(const std::string& title) override {
    pickerTitles.push_back(title);
    if (folderAnswers.empty()) return "";
    std::string a = folderAnswers.front();
    folderAnswers.erase(folderAnswers.begin());
    return a;
  }
  std::string openFileName(const std::string&, const std::string&, const std::string&) override {
    return "";
  }
  std::string saveFileName(const std::string&, const std::string&, const std::string&) override {
    return "";
  }
};

struct BarStep {
  double at;  // virtual seconds
  float left;
};

struct RecordingBar : ProgressBar {
  explicit RecordingBar(VirtualPump& pump) : pump_(pump) {}
  float w = 2400;
  std::vector<BarStep> steps;
  std::vector<std::string>* log = nullptr;  // a finished copy (full bar) is written as "copy"
  float width() const override { return w; }
  void setFrameLeft(float left) override {
    steps.push_back({pump_.monotonicSeconds(), left});
    if (log && left == w) log->push_back("copy");
  }

 private:
  VirtualPump& pump_;
};

// The real files with the fake's faults; "V:\\zeros" reads as `virtualSize` zero bytes
// and "V:\\sink" counts what is written to it, so huge copies need no disk.
class FaultyFileSystem : public fake::FakeFileSystem {
 public:
  using Base = fake::FakeFileSystem;
  using Base::Base;
  std::int64_t virtualSize = 0;
  std::int64_t sinkCommitted = -1;
  // The lock of this folder (as asked for, with its trailing backslash) is refused.
  std::string deniedLock;

  platform::Result<std::unique_ptr<platform::FolderLock>> lockFolder(const std::string& folder,
                                                                     double waitSeconds) override {
    if (!deniedLock.empty() && platform::sameName(folder, deniedLock))
      return platform::makeError(platform::ErrorCode::Denied,
                                 "the lock file cannot be opened: Permission denied");
    return Base::lockFolder(folder, waitSeconds);
  }

  platform::Result<std::unique_ptr<platform::FileReader>> openRead(
      const std::string& path) override {
    if (path == "V:\\zeros")
      return std::unique_ptr<platform::FileReader>(std::make_unique<Zeros>(virtualSize));
    return Base::openRead(path);
  }

  platform::Result<std::unique_ptr<platform::AtomicWriter>> beginWrite(
      const std::string& path, const platform::WriteOptions& options = {}) override {
    if (path == "V:\\sink")
      return std::unique_ptr<platform::AtomicWriter>(std::make_unique<Sink>(sinkCommitted));
    return Base::beginWrite(path, options);
  }

 private:
  struct Zeros : platform::FileReader {
    explicit Zeros(std::int64_t n) : left(n), total(n) {}
    std::int64_t size() const override { return total; }
    platform::Result<std::size_t> read(void* data, std::size_t size) override {
      const auto n = std::min<std::int64_t>(left, static_cast<std::int64_t>(size));
      std::memset(data, 0, static_cast<std::size_t>(n));
      left -= n;
      return static_cast<std::size_t>(n);
    }
    std::int64_t left, total;
  };
  struct Sink : platform::AtomicWriter {
    explicit Sink(std::int64_t& out) : committed(out) {}
    platform::Status write(const void*, std::size_t size) override {
      written += static_cast<std::int64_t>(size);
      return {};
    }
    platform::Result<std::unique_ptr<platform::FileReader>> readBack() override {
      return std::unique_ptr<platform::FileReader>(std::make_unique<Zeros>(written));
    }
    platform::Status commit() override {
      committed = written;
      return {};
    }
    std::int64_t written = 0;
    std::int64_t& committed;
  };
};

// Drives C: and D: on temporary folders, with the fakes above wired into a Platform.
struct Drives {
  fake::TempFolder c, d;
  std::unique_ptr<FaultyFileSystem> fs;
  VirtualPump pump;
  ScriptedDialogs dialogs;
  RecordingBar bar{pump};
  platform::Platform p;

  Drives() {
    fs = std::make_unique<FaultyFileSystem>(fake::testDrives(c.path(), d.path()));
    p.files = fs.get();
    p.dialogs = &dialogs;
    p.events = &pump;
  }
  // Host path of a Windows-form path on these drives.
  std::string host(const std::string& win) const { return fs->toHost(win).value(); }
  void put(const std::string& win, const std::string& data) {
    const std::string h = host(win);
    fake::makeFolders(fake::parentFolder(h));
    std::ofstream(h, std::ios::binary) << data;
  }
  std::string read(const std::string& win) const {
    std::ifstream in(host(win), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  bool exists(const std::string& win) const { return fs->fileExists(win); }
  std::vector<std::string> names(const std::string& folder, const std::string& pattern = "*") {
    auto listed = fs->listFiles(folder, pattern);
    return listed ? std::move(*listed) : std::vector<std::string>{"<unlistable>"};
  }
};

inline std::string pattern(std::size_t n, unsigned seed = 1) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i)
    s[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 8)) & 0xff);
  return s;
}

}  // namespace tw::workflows::test
