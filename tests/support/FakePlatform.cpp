/*
 * Fake dialogs, event pump, system queries and a whole test platform over temporary host folders.
 * Each dialog call is recorded, then answered from its queue; each processEvents moves a virtual
 * clock; system answers come from public fields and maps keyed by drive letter. FakePlatform maps
 * its own temporary folder as C: (D: on request) and points the platform's slots at its member
 * fakes. Its path helpers turn Windows paths into host paths through the real file system and then
 * work on host files directly.
 */
#include "support/FakePlatform.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "names/WindowsPath.h"

namespace tw::fake {

// ---- FakeDialogs ----

void FakeDialogs::show(const DialogCall& call) {
  // The call is stored before onShow runs, so the hook already finds it in calls.
  calls.push_back(call);
  if (onShow) onShow(call);
}

std::vector<DialogCall> FakeDialogs::messages() const {
  std::vector<DialogCall> out;
  for (const auto& c : calls)
    if (c.kind == DialogCall::MessageBox) out.push_back(c);
  return out;
}

void FakeDialogs::messageBox(const std::string& text, const std::string& title,
                             platform::MessageIcon icon) {
  show({DialogCall::MessageBox, title, text, icon, {}, {}});
}

bool FakeDialogs::askYesNo(const std::string& text, const std::string& title) {
  show({DialogCall::YesNo, title, text, platform::MessageIcon::Question, {}, {}});
  // An empty queue answers No, so a test that scripts nothing declines every question.
  if (yesNoAnswers.empty()) return false;
  const bool a = yesNoAnswers.front();
  yesNoAnswers.pop_front();
  return a;
}

namespace {
// Shared by the three file and folder dialogs: an empty queue gives an empty string, which stands
// for cancel.
std::string pop(std::deque<std::string>& q) {
  if (q.empty()) return {};
  std::string a = std::move(q.front());
  q.pop_front();
  return a;
}
}  // namespace

std::string FakeDialogs::browseFolder(const std::string& title) {
  show({DialogCall::askFolder, title, {}, platform::MessageIcon::None, {}, {}});
  return pop(folderAnswers);
}

std::string FakeDialogs::openFileName(const std::string& title, const std::string& initialDir,
                                      const std::string& filter) {
  show({DialogCall::OpenFile, title, {}, platform::MessageIcon::None, initialDir, filter});
  return pop(openAnswers);
}

std::string FakeDialogs::saveFileName(const std::string& title, const std::string& initialDir,
                                      const std::string& filter) {
  show({DialogCall::SaveFile, title, {}, platform::MessageIcon::None, initialDir, filter});
  return pop(saveAnswers);
}

// ---- FakeEventPump ----

void FakeEventPump::processEvents() {
  // The counter and clock move before the hook runs, so onProcessEvents sees the new time; with
  // the defaults, the first call moves now from 1000.0 to 1000.01.
  ++processed;
  now += step;
  if (onProcessEvents) onProcessEvents();
}

// ---- FakeSystemQueries ----

namespace {
// Accepts "C:", "C:\" or "C:/" in either case and gives the upper-case letter, so "c:\" gives 'C';
// any other shape, such as "C:\x", gives 0.
char rootLetter(const std::string& root) {
  const bool ok = (root.size() == 2 || (root.size() == 3 && (root[2] == '\\' || root[2] == '/'))) &&
                  root[1] == ':' && std::isalpha(static_cast<unsigned char>(root[0]));
  return ok ? char(std::toupper(static_cast<unsigned char>(root[0]))) : 0;
}
}  // namespace

platform::DriveKind FakeSystemQueries::driveKind(const std::string& root) {
  // A malformed root looks up letter 0, which kinds does not hold by default, so it answers
  // NoRootDir like an unmapped drive.
  const auto it = kinds.find(rootLetter(root));
  return it == kinds.end() ? platform::DriveKind::NoRootDir : it->second;
}

// A scripted label wins, even an empty optional; a known drive with no label answers an empty
// string; anything else cannot tell.
std::optional<std::string> FakeSystemQueries::volumeLabel(const std::string& root) {
  const char letter = rootLetter(root);
  const auto it = labels.find(letter);
  if (it != labels.end()) return it->second;
  if (kinds.count(letter)) return std::string();
  return std::nullopt;
}

std::optional<int> FakeSystemQueries::keyboardType(int which) {
  const auto it = keyboard.find(which);
  if (it == keyboard.end()) return std::nullopt;
  return it->second;
}

// ---- FakePlatform ----

FakePlatform::FakePlatform() : files(testDrives(c_.path())) {
  if (!c_.isValid()) throw std::runtime_error("no temporary folder for drive C:");
  platform.files = &files;
  platform.dialogs = &dialogs;
  platform.events = &events;
  platform.system = &system;
}

// Only the first call creates and maps the folder; later calls return the same host path.
std::string FakePlatform::mapDriveD() {
  if (!d_) {
    d_ = std::make_unique<TempFolder>();
    files.mapDrive('D', d_->path());
    // Replaces the whole roots list, so roots a test set earlier are lost.
    system.roots = {"C:\\", "D:\\"};
    system.kinds['D'] = platform::DriveKind::Fixed;
  }
  return d_->path();
}

std::string FakePlatform::host(const std::string& winPath) const {
  auto h = files.real().toHost(winPath);
  // Windows paths that map to no test drive throw with the converter's own message.
  if (!h) throw std::runtime_error("not a test path: " + winPath + ": " + h.text());
  return *h;
}

void FakePlatform::writeFile(const std::string& winPath, const std::string& content) {
  const std::string h = host(winPath);
  // Creates missing parent folders, so a test can write into a folder it never made.
  makeFolders(parentFolder(h));
  std::ofstream out(h, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + h);
}

std::string FakePlatform::readFile(const std::string& winPath) const {
  std::ifstream in(host(winPath), std::ios::binary);
  // A missing file gives an empty string, because the failed stream yields an empty range.
  return {std::istreambuf_iterator<char>(in), {}};
}

bool FakePlatform::exists(const std::string& winPath) const {
  std::error_code ec;
  // The error_code overload makes host errors read as false; host() still throws for paths outside
  // the test drives.
  return std::filesystem::exists(host(winPath), ec);
}

void FakePlatform::makeFolder(const std::string& winPath) { makeFolders(host(winPath)); }

std::vector<std::string> FakePlatform::hostNames(const std::string& winFolder) const {
  std::vector<std::string> out;
  std::error_code ec;
  // A folder that cannot be listed sets ec and gives an empty list.
  for (const auto& entry : std::filesystem::directory_iterator(host(winFolder), ec))
    out.push_back(entry.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// All levels are created under C:, with the user's name as one path part.
std::string FakePlatform::addressBookFolder(const std::string& user) {
  const std::string folder =
      "C:\\Documents and Settings\\" + user + "\\Application Data\\Microsoft\\Address Book\\";
  makeFolder(folder);
  return folder;
}

}  // namespace tw::fake
