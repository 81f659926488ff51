#pragma once
// The command line's status line: a bar or a short status text on standard error when it
// is a terminal, nothing otherwise. It never pauses and has no events to process.

#include <cstdio>

#include <string>

#include "cli/ConsoleRun.h"

namespace tw::cli {

class TerminalProgress : public tw::workflows::ConsoleStatus {
 public:
  explicit TerminalProgress(bool enabled) : enabled_(enabled) {}
  ~TerminalProgress() override { finish(); }

  void showProgress(float percent) override {
    if (!enabled_) return;
    if (percent > 100) percent = 100;
    if (percent < 0) percent = 0;
    const int filled = static_cast<int>(percent * kWidth / 100);
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '-';
    bar[kWidth] = '\0';
    std::fprintf(stderr, "\r[%s] %3d%%", bar, static_cast<int>(percent));
    std::fflush(stderr);
    drawn_ = true;
  }
  void processEvents() override {}

  void showStatus(const std::string& text) override {
    if (!enabled_) return;
    finish();
    std::fprintf(stderr, "%.*s", kWidth + 7, text.c_str());
    std::fflush(stderr);
    drawn_ = true;
  }
  void clear() override { finish(); }

  // Clears the line so that messages start on a clean line.
  void finish() {
    if (!drawn_) return;
    std::fprintf(stderr, "\r%*s\r", kWidth + 8, "");
    std::fflush(stderr);
    drawn_ = false;
  }

 private:
  static constexpr int kWidth = 40;
  bool enabled_;
  bool drawn_ = false;
};

}  // namespace tw::cli
