#include "support/FakePlatform.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/WindowsPath.h"

namespace tw::fake {
namespace {

using platform::samePath;

// Gives back the inner reader's bytes with the first one changed.
class CorruptingReader : public platform::FileReader {
 public:
  explicit CorruptingReader(std::unique_ptr<platform::FileReader> inner)
      : inner_(std::move(inner)) {}
  std::int64_t size() const override { return inner_->size(); }
  std::int64_t read(void* data, std::size_t size, std::string* error) override {
    const std::int64_t n = inner_->read(data, size, error);
    if (n > 0 && !done_) {
      static_cast<unsigned char*>(data)[0] ^= 0x5A;
      done_ = true;
    }
    return n;
  }

 private:
  std::unique_ptr<platform::FileReader> inner_;
  bool done_ = false;
};

// Wraps a real writer so that writing or committing can be made to fail.
class FaultyWriter : public platform::AtomicWriter {
 public:
  FaultyWriter(std::unique_ptr<platform::AtomicWriter> inner, std::string writeError,
               std::string commitError, bool corruptReadBack)
      : inner_(std::move(inner)),
        writeError_(std::move(writeError)),
        commitError_(std::move(commitError)),
        corruptReadBack_(corruptReadBack) {}
  bool write(const void* data, std::size_t size, std::string* error) override {
    if (!writeError_.empty()) return fail(writeError_, error);
    return inner_ && inner_->write(data, size, error);
  }
  std::unique_ptr<platform::FileReader> readBack(std::string* error) override {
    if (!inner_) {
      if (error) *error = writeError_.empty() ? "Bad file descriptor" : writeError_;
      return nullptr;
    }
    auto r = inner_->readBack(error);
    if (r && corruptReadBack_) return std::make_unique<CorruptingReader>(std::move(r));
    return r;
  }
  bool commit(std::string* error) override {
    if (!writeError_.empty() && !inner_) return fail(writeError_, error);
    if (!commitError_.empty()) return fail(commitError_, error);
    if (!inner_ || !inner_->commit(error)) return false;
    inner_.reset();
    return true;
  }

 private:
  bool fail(const std::string& why, std::string* error) {
    inner_.reset();  // removes the temporary file, as a real failure would
    if (error) *error = why;
    return false;
  }
  std::unique_ptr<platform::AtomicWriter> inner_;
  std::string writeError_, commitError_;
  bool corruptReadBack_;
};

class FaultyReader : public platform::FileReader {
 public:
  FaultyReader(std::unique_ptr<platform::FileReader> inner, std::string error)
      : inner_(std::move(inner)), error_(std::move(error)) {}
  std::int64_t size() const override { return inner_->size(); }
  std::int64_t read(void* data, std::size_t size, std::string* error) override {
    if (error_.empty()) return inner_->read(data, size, error);
    if (error) *error = error_;
    return -1;
  }

 private:
  std::unique_ptr<platform::FileReader> inner_;
  std::string error_;
};

}  // namespace

// ---- FakeFileSystem ----

FakeFileSystem::FakeFileSystem(platform::DriveMap drives)
    : real_(std::make_unique<HostFileSystem>(std::move(drives))) {}

void FakeFileSystem::mapDrive(char letter, const std::string& hostFolder) {
  platform::DriveMap m = real_->drives();
  m.map(letter, hostFolder);
  real_ = std::make_unique<HostFileSystem>(std::move(m));
}

void FakeFileSystem::failOn(FileOp op, const std::string& path, std::string error) {
  faults_.push_back({op, path, std::move(error)});
}

void FakeFileSystem::failAll(FileOp op, std::string error) {
  faults_.push_back({op, "", std::move(error)});
}

void FakeFileSystem::clearFaults() {
  faults_.clear();
  fault = nullptr;
}

std::string FakeFileSystem::injected(FileOp op, const std::string& path) const {
  if (fault) {
    std::string e = fault(op, path);
    if (!e.empty()) return e;
  }
  for (const auto& f : faults_)
    if (f.op == op && (f.path.empty() || samePath(f.path, path))) return f.error;
  return {};
}

bool FakeFileSystem::fails(FileOp op, const std::string& path, std::string* error) {
  const std::string e = injected(op, path);
  if (e.empty()) return false;
  if (error) *error = e;
  calls.push_back({op, path, e});
  return true;
}

void FakeFileSystem::record(FileOp op, const std::string& path, bool ok, const std::string* error) {
  calls.push_back({op, path, ok ? std::string() : (error && !error->empty() ? *error : "failed")});
}

std::optional<std::string> FakeFileSystem::toHost(const std::string& p, std::string* error) const {
  return real_->toHost(p, error);
}
std::string FakeFileSystem::toWindows(const std::string& h) const { return real_->toWindows(h); }
bool FakeFileSystem::fileExists(const std::string& p) const { return real_->fileExists(p); }
bool FakeFileSystem::folderExists(const std::string& p) const { return real_->folderExists(p); }

std::optional<std::int64_t> FakeFileSystem::fileLength(const std::string& p,
                                                       std::string* error) const {
  if (const std::string e = injected(FileOp::Read, p); !e.empty()) {
    if (error) *error = e;
    return std::nullopt;
  }
  return real_->fileLength(p, error);
}

std::optional<platform::FileTime> FakeFileSystem::lastModified(const std::string& p) const {
  return real_->lastModified(p);
}

bool FakeFileSystem::readWhole(const std::string& p, platform::Bytes& out, std::string* error) {
  if (fails(FileOp::Read, p, error)) return false;
  std::string e;
  const bool ok = real_->readWhole(p, out, &e);
  if (error) *error = e;
  record(FileOp::Read, p, ok, &e);
  return ok;
}

bool FakeFileSystem::readPrefix(const std::string& p, std::size_t count, platform::Bytes& out,
                                std::string* error) {
  if (fails(FileOp::Read, p, error)) return false;
  std::string e;
  const bool ok = real_->readPrefix(p, count, out, &e);
  if (error) *error = e;
  record(FileOp::Read, p, ok, &e);
  return ok;
}

std::unique_ptr<platform::FileReader> FakeFileSystem::openRead(const std::string& p,
                                                               std::string* error) {
  if (fails(FileOp::Read, p, error)) return nullptr;
  std::string e;
  auto r = real_->openRead(p, &e);
  if (error) *error = e;
  record(FileOp::Read, p, r != nullptr, &e);
  if (!r) return nullptr;
  return std::make_unique<FaultyReader>(std::move(r), injected(FileOp::ReadData, p));
}

std::unique_ptr<platform::AtomicWriter> FakeFileSystem::beginWrite(
    const std::string& p, std::string* error, const platform::WriteOptions& options) {
  if (fails(FileOp::BeginWrite, p, error)) return nullptr;
  std::string e;
  auto w = real_->beginWrite(p, &e, options);
  if (error) *error = e;
  record(FileOp::BeginWrite, p, w != nullptr, &e);
  if (!w) return nullptr;
  return std::make_unique<FaultyWriter>(std::move(w), injected(FileOp::WriteData, p),
                                        injected(FileOp::Commit, p),
                                        !injected(FileOp::ReadBack, p).empty());
}

int FakeFileSystem::removeStaleTemporaries(const std::string& folder) {
  return real_->removeStaleTemporaries(folder);
}

std::optional<platform::FileIdentity> FakeFileSystem::identity(const std::string& p) const {
  return real_->identity(p);
}

bool FakeFileSystem::removeFileIf(const std::string& p, const platform::FileIdentity& expected,
                                  std::string* error) {
  if (fails(FileOp::Remove, p, error)) return false;
  std::string e;
  const bool ok = real_->removeFileIf(p, expected, &e);
  if (error) *error = e;
  record(FileOp::Remove, p, ok, &e);
  return ok;
}

std::unique_ptr<platform::FolderLock> FakeFileSystem::lockFolder(const std::string& folder,
                                                                 double waitSeconds,
                                                                 std::string* error, bool* busy) {
  return real_->lockFolder(folder, waitSeconds, error, busy);
}

bool FakeFileSystem::removeFile(const std::string& p, std::string* error) {
  if (fails(FileOp::Remove, p, error)) return false;
  std::string e;
  const bool ok = real_->removeFile(p, &e);
  if (error) *error = e;
  record(FileOp::Remove, p, ok, &e);
  return ok;
}

bool FakeFileSystem::renameFile(const std::string& from, const std::string& to,
                                std::string* error) {
  if (fails(FileOp::Rename, from, error)) return false;
  std::string e;
  const bool ok = real_->renameFile(from, to, &e);
  if (error) *error = e;
  record(FileOp::Rename, from, ok, &e);
  return ok;
}

bool FakeFileSystem::createFolder(const std::string& p, std::string* error) {
  if (fails(FileOp::CreateFolder, p, error)) return false;
  std::string e;
  const bool ok = real_->createFolder(p, &e);
  if (error) *error = e;
  record(FileOp::CreateFolder, p, ok, &e);
  return ok;
}

bool FakeFileSystem::makePrivateFolder(const std::string& p, std::string* error) {
  if (fails(FileOp::CreateFolder, p, error)) return false;
  std::string e;
  const bool ok = real_->makePrivateFolder(p, &e);
  if (error) *error = e;
  record(FileOp::CreateFolder, p, ok, &e);
  return ok;
}

std::optional<std::vector<std::string>> FakeFileSystem::listFiles(const std::string& folder,
                                                                  const std::string& pattern,
                                                                  std::string* error) const {
  if (const std::string e = injected(FileOp::List, folder); !e.empty()) {
    if (error) *error = e;
    return std::nullopt;
  }
  return real_->listFiles(folder, pattern, error);
}

std::optional<std::vector<std::string>> FakeFileSystem::listFolders(const std::string& folder,
                                                                    std::string* error) const {
  if (const std::string e = injected(FileOp::List, folder); !e.empty()) {
    if (error) *error = e;
    return std::nullopt;
  }
  return real_->listFolders(folder, error);
}

// ---- FakeDialogs ----

void FakeDialogs::show(const DialogCall& call) {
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
  if (yesNoAnswers.empty()) return false;
  const bool a = yesNoAnswers.front();
  yesNoAnswers.pop_front();
  return a;
}

namespace {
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
  ++processed;
  now += step;
  if (onProcessEvents) onProcessEvents();
}

// ---- FakeSystemQueries ----

namespace {
char rootLetter(const std::string& root) {
  const bool ok = (root.size() == 2 || (root.size() == 3 && (root[2] == '\\' || root[2] == '/'))) &&
                  root[1] == ':' && std::isalpha(static_cast<unsigned char>(root[0]));
  return ok ? char(std::toupper(static_cast<unsigned char>(root[0]))) : 0;
}
}  // namespace

platform::DriveKind FakeSystemQueries::driveKind(const std::string& root) {
  const auto it = kinds.find(rootLetter(root));
  return it == kinds.end() ? platform::DriveKind::NoRootDir : it->second;
}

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

std::string FakePlatform::mapDriveD() {
  if (!d_) {
    d_ = std::make_unique<TempFolder>();
    files.mapDrive('D', d_->path());
    system.roots = {"C:\\", "D:\\"};
    system.kinds['D'] = platform::DriveKind::Fixed;
  }
  return d_->path();
}

std::string FakePlatform::host(const std::string& winPath) const {
  std::string error;
  auto h = files.real().toHost(winPath, &error);
  if (!h) throw std::runtime_error("not a test path: " + winPath + ": " + error);
  return *h;
}

void FakePlatform::writeFile(const std::string& winPath, const std::string& content) {
  const std::string h = host(winPath);
  makeFolders(parentFolder(h));
  std::ofstream out(h, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + h);
}

std::string FakePlatform::readFile(const std::string& winPath) const {
  std::ifstream in(host(winPath), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool FakePlatform::exists(const std::string& winPath) const {
  std::error_code ec;
  return std::filesystem::exists(host(winPath), ec);
}

void FakePlatform::makeFolder(const std::string& winPath) { makeFolders(host(winPath)); }

std::vector<std::string> FakePlatform::hostNames(const std::string& winFolder) const {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(host(winFolder), ec))
    out.push_back(entry.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::string FakePlatform::addressBookFolder(const std::string& user) {
  const std::string folder =
      "C:\\Documents and Settings\\" + user + "\\Application Data\\Microsoft\\Address Book\\";
  makeFolder(folder);
  return folder;
}

}  // namespace tw::fake
