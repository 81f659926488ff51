/*
 * Plays the shell's notification area in memory: notify keeps icons keyed by window handle and id,
 * accepting Add only while the tray is available and the key is new, and Modify or Delete only
 * while the key is present. Every call is appended to calls with its outcome, so tests can check
 * both what was asked and what succeeded. Tests read present, calls and balloons, and drive mouse
 * events through click, which reports to the stored receiver.
 */
#pragma once
// A notify-icon service that plays the shell in memory: it keeps the present icons with
// the same success rules and records every call.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/NotifyIcon.h"

namespace tw::window::testing {

class FakeNotifyIcon : public tw::platform::NotifyIcon {
 public:
  struct Call {
    tw::platform::NotifyIconMessage message;
    tw::platform::NotifyIconData data;
    bool accepted;
  };

  bool available = true;
  std::vector<Call> calls;
  std::map<std::pair<std::uintptr_t, std::uint32_t>, tw::platform::NotifyIconData> present;
  std::map<std::uint64_t, std::vector<std::uint8_t>> pictures;
  Receiver receiver;

  bool trayAvailable() const override { return available; }
  bool notify(tw::platform::NotifyIconMessage message,
              const tw::platform::NotifyIconData& data) override {
    const auto key = std::make_pair(data.hWnd, data.uID);
    // Looked up before the switch, so each message is judged against the icons as they stood
    // before this call.
    const bool there = present.count(key) != 0;
    bool ok = false;
    switch (message) {
      case tw::platform::NotifyIconMessage::Add:
        ok = available && !there;
        if (ok) present[key] = data;
        break;
      case tw::platform::NotifyIconMessage::Modify:
        ok = there;
        if (ok) present[key] = data;
        break;
      case tw::platform::NotifyIconMessage::Delete:
        ok = there;
        // Erasing a missing key changes nothing, so a refused Delete leaves present as it was.
        present.erase(key);
        break;
    }
    calls.push_back({message, data, ok});
    return ok;
  }
  void defineIcon(std::uint64_t handle, const std::vector<std::uint8_t>& png) override {
    pictures[handle] = png;
  }
  bool iconDefined(std::uint64_t handle) const override { return pictures.count(handle) != 0; }
  void setReceiver(Receiver r) override { receiver = std::move(r); }
  void showBalloon(const std::string&, const std::string& text) override {
    // Balloon text is kept only while some icon is present, as a balloon needs an icon to stand
    // beside.
    if (!present.empty()) balloons.push_back(text);
  }
  std::vector<std::string> balloons;

  // The shell reporting a mouse event on the icon.
  void click(int code) {
    if (present.empty() || !receiver) return;
    // The map's first key, the smallest handle and id pair, which is the only icon in the usual
    // single-icon case.
    const auto key = present.begin()->first;
    receiver(key.first, key.second, static_cast<tw::platform::TrayMouse>(code));
  }
  const tw::platform::NotifyIconData* icon() const {
    return present.empty() ? nullptr : &present.begin()->second;
  }
};

}  // namespace tw::window::testing
