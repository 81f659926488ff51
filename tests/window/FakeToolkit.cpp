/*
 * Makes fake views and timers that run on the fake platform's virtual clock. Each view stores
 * itself in the kit's matching pointer when built, and clears that pointer when destroyed only if
 * it still points at itself, so a newer view of the same kind stays registered. Timers join
 * kit.timers when made and leave it in their destructor. The constructor hooks the fake event loop
 * so each processed event polls the timers, and the destructor unhooks it before the kit goes
 * away.
 */
#include "window/FakeToolkit.h"

#include <algorithm>

#include "names/WindowsPath.h"

namespace tw::window::testing {

FakeTimer::~FakeTimer() {
  auto& t = kit_.timers;
  t.erase(std::remove(t.begin(), t.end(), this), t.end());
}

void FakeTimer::start(int intervalMs) {
  active_ = true;
  interval_ = intervalMs;
  // Due time in seconds on the virtual clock: start(50) at now 2.0 makes it due at 2.05.
  due_ = kit_.fp.events.now + intervalMs / 1000.0;
}

bool FakeTimer::poll(double now) {
  if (!active_ || now < due_) return false;
  // The next due time counts from the poll, not from the old due time, so a late poll fires once
  // without catching up: a 50 ms timer polled at 2.30 is next due at 2.35.
  due_ = now + interval_ / 1000.0;
  // The test's hook runs before the tick, so it sees the state the tick starts from.
  if (kit_.onTimerTick) kit_.onTimerTick();
  tick_();
  return true;
}

FakeTrayMenuView::FakeTrayMenuView(FakeToolkit& kit) : kit_(kit) { kit_.menu = this; }
FakeTrayMenuView::~FakeTrayMenuView() {
  if (kit_.menu == this) kit_.menu = nullptr;
}

FakeProgressView::FakeProgressView(FakeToolkit& kit) : kit_(kit) { kit_.progress = this; }
FakeProgressView::~FakeProgressView() {
  if (kit_.progress == this) kit_.progress = nullptr;
}

FakeRestoreView::FakeRestoreView(FakeToolkit& kit, platform::Platform& p) : kit_(kit), p_(p) {
  kit_.restore = this;
}
FakeRestoreView::~FakeRestoreView() {
  if (kit_.restore == this) kit_.restore = nullptr;
}

bool FakeRestoreView::listFolder(const std::string& folder) {
  const auto entries = folderEntries(*p_.files, folder);
  if (!entries) return false;
  folders.clear();
  // Two spaces of indent per depth level: an entry at depth 2 becomes four spaces and its name.
  for (const auto& e : *entries) folders.push_back(std::string(e.depth * 2, ' ') + e.name);
  return true;
}

std::optional<int> FakeRestoreView::listFiles(const std::string& folder,
                                              const std::string& pattern) {
  const auto names = listMatching(*p_.files, folder, pattern);
  if (!names) return std::nullopt;
  files = *names;
  // Cleared because an old index would point into the new list.
  selected = -1;
  return static_cast<int>(files.size());
}

FakeToolkit::FakeToolkit(fake::FakePlatform& platform) : fp(platform) {
  fp.events.onProcessEvents = [this] { pollTimers(); };
}

FakeToolkit::~FakeToolkit() { fp.events.onProcessEvents = nullptr; }

std::unique_ptr<MainView> FakeToolkit::makeMainView(MainWindow& window) {
  auto v = std::make_unique<FakeMainView>(window, fp);
  main = v.get();
  return v;
}

std::unique_ptr<Timer> FakeToolkit::makeTimer(std::function<void()> tick) {
  auto t = std::make_unique<FakeTimer>(*this, std::move(tick));
  timers.push_back(t.get());
  return t;
}

std::unique_ptr<TrayMenuView> FakeToolkit::makeTrayMenuView(TrayMenu&) {
  return std::make_unique<FakeTrayMenuView>(*this);
}

std::unique_ptr<ProgressView> FakeToolkit::makeProgressView(ProgressWindow&) {
  return std::make_unique<FakeProgressView>(*this);
}

std::unique_ptr<RestoreView> FakeToolkit::makeRestoreView(RestoreDialog&) {
  return std::make_unique<FakeRestoreView>(*this, fp.platform);
}

void FakeToolkit::pollTimers() {
  // A tick may start or stop timers (and a run inside it processes events): a copy.
  const auto now = fp.events.now;
  for (FakeTimer* t : std::vector<FakeTimer*>(timers))
    if (std::find(timers.begin(), timers.end(), t) != timers.end()) t->poll(now);
}

void FakeToolkit::idle(double seconds, double step) {
  const double end = fp.events.now + seconds;
  while (fp.events.now < end) {
    // Time moves in steps, polling after each, so a 0.2 s idle with the 0.01 default step polls
    // about twenty times and may end slightly past the end time.
    fp.events.advance(step);
    pollTimers();
  }
}

}  // namespace tw::window::testing
