#include "engine/CryptoEngine.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/WindowsPath.h"

namespace tw::engine {

namespace {

constexpr std::size_t kEventInterval = 5000;
constexpr const char* kNoMemoryToDecode = "Not enough memory to read and decode the file";

bool sameFileName(const std::string& a, const std::string& b) {
  return tw::platform::samePath(a, b);
}

// A stored extension names a file beside the target; anything that could reach another
// folder or is no valid file-name character is refused.
bool safeExtension(const std::string& ansi) {
  for (char ch : ansi) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 32 || std::strchr("\\/:*?\"<>|", c)) return false;
  }
  return ansi != "." && ansi != "..";
}

}  // namespace

std::string MakeSalt(Cipher& cipher, std::mt19937& random) {
  std::uniform_int_distribution<int> lengthPick(0, 223);
  std::uniform_int_distribution<int> bytePick(0, 255);
  const int length = lengthPick(random) + 32;
  std::string s(static_cast<std::size_t>(length - 1), '\0');
  for (char& c : s) c = static_cast<char>(bytePick(random));
  for (int round = 1; round <= 16; ++round) {
    std::string key(16, '\0');
    for (char& c : key) c = static_cast<char>(bytePick(random));
    cipher.InitCipher(key, {});
    for (char& c : s) {
      const auto v = static_cast<std::uint8_t>(c);
      c = static_cast<char>(round % 3 == 0 ? cipher.DecryptByte(v) : cipher.EncryptByte(v));
    }
  }
  return static_cast<char>(length) + s;
}

CryptoEngine::CryptoEngine(tw::platform::FileSystem& files, ProgressSink* sink)
    : files_(files), meter_(sink), random_(std::random_device{}()) {}

void CryptoEngine::reset() {
  errNum_ = 0;
  errText_.clear();
  fileErrText_.clear();
}

void CryptoEngine::fileError(std::int16_t code, const std::string& description) {
  errNum_ = code;
  fileErrText_ = description;
}

void CryptoEngine::SetErrorText() {
  bool known = false;
  std::string text = ErrorTextFor(errNum_, fileErrText_, &known);
  if (known) errText_ = std::move(text);
}

bool CryptoEngine::FileExists(const std::string& path) const {
  return files_.fileLength(path).has_value();
}

std::int16_t CryptoEngine::GetFileKind(const std::string& path) const {
  tw::platform::Bytes head;
  std::string ignored;
  if (!files_.readPrefix(path, kSignatureSize, head, &ignored)) head.clear();
  head.resize(kSignatureSize, 0);
  if (std::memcmp(head.data(), kSignature, kSignatureSize) == 0) return kProtectedFile;
  if (path.size() >= 4) {
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (tail == ".QEV") return kPlainFileNamedQev;
  }
  return 0;
}

std::int16_t CryptoEngine::entryChecks(const std::string& source, const std::string& key1) {
  if (!KeyIsValid(Utf8ToAnsi(key1))) return kBadKey;
  const auto length = files_.fileLength(source);
  if (!length) return kNoSource;
  if (*length < 1) return kEmptySource;
  return 0;
}

std::string CryptoEngine::CryptoFile(const std::string& source, const std::string& target,
                                     const std::string& key1, const std::string& key2,
                                     const OutputRules& rules) {
  reset();
  std::string result;
  errNum_ = entryChecks(source, key1);
  if (errNum_ == 0) {
    switch (GetFileKind(source)) {
      case kPlainFile:
        result = EncodeFile(source, target, key1, key2, rules);
        break;
      case kProtectedFile:
        result = DecodeFile(source, target, key1, key2, rules);
        break;
      default:
        errNum_ = kNotAProtectedFile;
        break;
    }
  }
  SetErrorText();
  if (errNum_ != 0) result = source;
  return result;
}

namespace {

// Progress stays where it is while a file is checked; events still flow.
class EventsOnly : public ProgressSink {
 public:
  explicit EventsOnly(ProgressSink* inner) : inner_(inner) {}
  void ShowProgress(float) override {}
  void ProcessEvents() override {
    if (inner_) inner_->ProcessEvents();
  }

 private:
  ProgressSink* inner_;
};

// A file made from another keeps its permissions unless it replaces one.
tw::platform::WriteOptions writeOptions(const OutputRules& rules, const std::string& source) {
  tw::platform::WriteOptions options = rules.write;
  if (options.permissionsFrom.empty()) options.permissionsFrom = source;
  return options;
}

bool readAll(tw::platform::FileReader& reader, Bytes& out, std::string& why) {
  const std::int64_t size = reader.size();
  out.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  std::size_t done = 0;
  for (;;) {
    if (done == out.size()) out.resize(done + (std::size_t(1) << 16));
    const std::int64_t n = reader.read(out.data() + done, out.size() - done, &why);
    if (n < 0) return false;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return true;
}

// Whether `reader` yields exactly `expected`.
bool sameBytes(tw::platform::FileReader& reader, const std::uint8_t* expected, std::size_t size,
               std::string& why) {
  std::vector<std::uint8_t> chunk(std::size_t(1) << 16);
  std::size_t at = 0;
  for (;;) {
    const std::int64_t n = reader.read(chunk.data(), chunk.size(), &why);
    if (n < 0) return false;
    if (n == 0) break;
    const auto count = static_cast<std::size_t>(n);
    if (at + count > size || std::memcmp(chunk.data(), expected + at, count) != 0) {
      why = "its bytes differ";
      return false;
    }
    at += count;
  }
  if (at != size) why = "it is shorter";
  return at == size;
}

}  // namespace

bool CryptoEngine::verifyProtected(tw::platform::AtomicWriter& writer, const std::string& source,
                                   const std::string& k1, const std::string& k2, std::string& why) {
  auto back = writer.readBack(&why);
  Bytes b;
  if (!back || !readAll(*back, b, why)) {
    why = "The protected file cannot be read back: " + why;
    return false;
  }
  back.reset();
  if (b.size() < kSignatureSize || std::memcmp(b.data(), kSignature, kSignatureSize) != 0) {
    why = "The protected file read back has no signature";
    return false;
  }
  EventsOnly events(meter_.sink());
  ProgressMeter quiet(&events);
  std::string extension, decodeWhy;
  const std::int16_t code = decodeBuffer(b, k1, k2, quiet, extension, decodeWhy, nullptr);
  if (code != 0) {
    why = "The protected file read back does not decode (error " + std::to_string(code) + ")";
    return false;
  }
  auto plain = files_.openRead(source, &why);
  if (!plain) {
    why = "The source cannot be read again to check the protected file: " + why;
    return false;
  }
  if (!sameBytes(*plain, b.data(), b.size(), why)) {
    why = "The protected file read back does not give the source's bytes (" + why +
          "); the source may have changed meanwhile";
    return false;
  }
  return true;
}

std::string CryptoEngine::EncodeFile(const std::string& source, const std::string& target,
                                     const std::string& key1, const std::string& key2,
                                     const OutputRules& rules) {
  replacedKeptAt_.clear();
  const std::string k1 = Utf8ToAnsi(key1), k2 = Utf8ToAnsi(key2);
  if (k1.empty()) {  // the key schedule cannot run without key 1
    errNum_ = kBadKey;
    SetErrorText();
    return source;
  }
  auto failed = [&](const std::string& why) {
    fileError(kProtectFailed, why);
    SetErrorText();
    meter_.showNow(0);
    return source;
  };
  try {
    const auto read = files_.identity(source);
    Bytes data;
    std::string err;
    if (!files_.readWhole(source, data, &err)) return failed(err);
    if (data.empty()) {  // the file shrank since the entry checks
      errNum_ = kEmptySource;
      SetErrorText();
      return source;
    }
    const std::string output = StripExtension(target) + ".qev";
    if (rules.veto) {
      if (std::string why = rules.veto(output); !why.empty()) return failed(why);
    }
    meter_.reset();
    HuffmanEncode(data, &meter_);

    const std::string salt = MakeSalt(cipher_, random_);
    const std::uint8_t check1 = static_cast<std::uint8_t>(salt[salt.size() - 2]);
    const std::uint8_t check2 = static_cast<std::uint8_t>(salt[salt.size() - 1]);
    std::string header = salt + Utf8ToAnsi(GetExtension(source));
    header += '\0';
    auto* headerBytes = reinterpret_cast<std::uint8_t*>(header.data());

    cipher_.InitCipher(k1, k2);
    cipher_.EncryptBytes(headerBytes, header.size());
    const double last = static_cast<double>(data.size() - 1);
    for (std::size_t i = 0; i < data.size(); i += kEventInterval) {
      meter_.events();
      meter_.show(56.0 + 44.0 * static_cast<double>(i) / last);
      cipher_.EncryptBytes(data.data() + i, std::min(kEventInterval, data.size() - i));
    }
    const std::uint8_t tail[2] = {cipher_.EncryptByte(check1), cipher_.EncryptByte(check2)};

    const bool existed = FileExists(output);
    auto writer = files_.beginWrite(output, &err, writeOptions(rules, source));
    if (!writer || !writer->write(kSignature, kSignatureSize, &err) ||
        !writer->write(headerBytes, header.size(), &err) ||
        !writer->write(data.data(), data.size(), &err) || !writer->write(tail, 2, &err)) {
      return failed(err);
    }
    Bytes().swap(data);
    if (!verifyProtected(*writer, source, k1, k2, err) || !writer->commit(&err)) return failed(err);
    replacedKeptAt_ = writer->replacedKeptAt();
    meter_.showNow(0);
    if (target == source && !replaceSource(source, read, output, existed, err)) return failed(err);
    return output;
  } catch (const std::bad_alloc&) {
    return failed("Out of memory");
  }
}

bool CryptoEngine::replaceSource(const std::string& source,
                                 const std::optional<tw::platform::FileIdentity>& read,
                                 const std::string& output, bool existed, std::string& err) {
  if (sameFileName(output, source) || !FileExists(source)) return true;
  if (read && files_.removeFileIf(source, *read, &err)) return true;
  if (!read) err = "The source cannot be told apart from a file put in its place";
  // Keep the folder as it was: the source stays, the new copy goes.
  std::string ignored;
  if (!existed) files_.removeFile(output, &ignored);
  return false;
}

std::string CryptoEngine::DecodeFile(const std::string& source, const std::string& target,
                                     const std::string& key1, const std::string& key2,
                                     const OutputRules& rules) {
  return decode(source, target, key1, key2, Mode::kWrite, nullptr, rules);
}

bool CryptoEngine::CheckFile(const std::string& path, const std::string& key1,
                             const std::string& key2, CheckResult& result) {
  reset();
  result = CheckResult{};
  errNum_ = entryChecks(path, key1);
  if (errNum_ == kNoError && GetFileKind(path) != kProtectedFile) errNum_ = kNotAProtectedFile;
  if (errNum_ == 0) decode(path, path, key1, key2, Mode::kCheck, &result, {});
  SetErrorText();
  return errNum_ == 0;
}

std::int16_t CryptoEngine::decodeBuffer(Bytes& b, const std::string& k1, const std::string& k2,
                                        ProgressMeter& meter, std::string& extension,
                                        std::string& why, CheckResult* check) {
  const std::size_t size = b.size();
  if (check) check->protectedSize = size;
  if (size <= kSignatureSize) {
    why = "The file ends before its salt";
    return kUnprotectFailed;
  }
  cipher_.InitCipher(k1, k2);
  const unsigned saltLength = cipher_.DecryptByte(b[27]);
  if (27 + saltLength > size - 1) return kWrongKeys;
  std::uint8_t expected1 = 0, expected2 = 0;
  for (unsigned k = 2; k <= saltLength; ++k) {
    const std::uint8_t v = cipher_.DecryptByte(b[26 + k]);
    if (k == saltLength - 1) expected1 = v;
    if (k == saltLength) expected2 = v;
  }
  extension.clear();
  std::size_t pos = 27 + saltLength;
  for (;;) {
    if (pos >= size) {
      why = "The file ends inside its header";
      return kUnprotectFailed;
    }
    const std::uint8_t v = cipher_.DecryptByte(b[pos++]);
    if (v == 0) break;
    extension += static_cast<char>(v);
  }

  // The body moves to the front of the array as it is deciphered.
  const std::size_t start = pos;
  const std::size_t bodySize = size >= start + 2 ? size - start - 2 : 0;
  const double last = bodySize > 1 ? static_cast<double>(bodySize - 1) : 0.0;
  meter.reset();
  for (std::size_t i = 0; i < bodySize; i += kEventInterval) {
    meter.events();
    meter.show(last > 0 ? 50.0 * static_cast<double>(i) / last : 0.0);
    cipher_.DecryptBytes(b.data() + start + i, b.data() + i,
                         std::min(kEventInterval, bodySize - i));
  }
  const std::uint8_t check1 = cipher_.DecryptByte(b[size - 2]);
  const std::uint8_t check2 = cipher_.DecryptByte(b[size - 1]);
  if (check1 != expected1 || check2 != expected2) return kWrongKeys;

  b.resize(bodySize);
  if (check) {
    check->compressedSize = bodySize;
    check->stored = bodySize >= 4 && b[0] == 72 && b[1] == 69 && b[2] == 48 && b[3] == 13;
  }
  switch (HuffmanDecode(b, &meter, &why)) {
    case DecodeStatus::kOk:
      break;
    case DecodeStatus::kChecksum:
      return kBadChecksum;
    default:
      return kUnprotectFailed;
  }
  if (!safeExtension(extension)) {
    why = "The stored extension is not a valid file-name extension";
    return kUnprotectFailed;
  }
  if (check) {
    check->extension = AnsiToUtf8(extension);
    check->plainSize = b.size();
  }
  return 0;
}

std::string CryptoEngine::decode(const std::string& source, const std::string& target,
                                 const std::string& key1, const std::string& key2, Mode mode,
                                 CheckResult* check, const OutputRules& rules) {
  replacedKeptAt_.clear();
  const std::string k1 = Utf8ToAnsi(key1), k2 = Utf8ToAnsi(key2);
  if (k1.empty()) {
    errNum_ = kBadKey;
    SetErrorText();
    return source;
  }
  auto failed = [&](std::int16_t code, const std::string& why) {
    if (code == kUnprotectFailed)
      fileError(kUnprotectFailed, why);
    else
      errNum_ = code;
    SetErrorText();
    meter_.showNow(0);
    return source;
  };
  try {
    const auto read = files_.identity(source);
    Bytes b;
    std::string err;
    if (!files_.readWhole(source, b, &err)) return failed(kUnprotectFailed, err);
    std::string extension;
    if (const std::int16_t code = decodeBuffer(b, k1, k2, meter_, extension, err, check); code != 0)
      return failed(code, err);
    if (mode == Mode::kCheck) {
      meter_.showNow(0);
      return source;
    }

    const std::string dotted = extension.empty() ? "" : "." + AnsiToUtf8(extension);
    const std::string output = StripExtension(target) + dotted;
    // A stored extension that names the protected file itself would put the plain bytes
    // in its place.
    if (tw::platform::samePath(output, source))
      return failed(kUnprotectFailed,
                    "The stored extension would write the plain file over the protected one");
    if (rules.veto) {
      if (std::string why = rules.veto(output); !why.empty()) return failed(kUnprotectFailed, why);
    }
    const bool existed = FileExists(output);
    auto writer = files_.beginWrite(output, &err, writeOptions(rules, source));
    if (!writer || !writer->write(b.data(), b.size(), &err)) return failed(kUnprotectFailed, err);
    auto back = writer->readBack(&err);
    if (!back) return failed(kUnprotectFailed, "The file written cannot be read back: " + err);
    if (!sameBytes(*back, b.data(), b.size(), err))
      return failed(kUnprotectFailed, "The file written reads back differently (" + err + ")");
    back.reset();
    if (!writer->commit(&err)) return failed(kUnprotectFailed, err);
    replacedKeptAt_ = writer->replacedKeptAt();
    if (target == source && !replaceSource(source, read, output, existed, err))
      return failed(kUnprotectFailed, err);
    meter_.showNow(0);
    return output;
  } catch (const std::bad_alloc&) {  // a file larger than the memory left
    return failed(kUnprotectFailed, kNoMemoryToDecode);
  } catch (const std::length_error&) {
    return failed(kUnprotectFailed, kNoMemoryToDecode);
  }
}

}  // namespace tw::engine
