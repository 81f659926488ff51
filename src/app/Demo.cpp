/*
 * Builds a throwaway drive C: folder tree holding sample .wab files, and deletes it again.
 * makeDemoSandbox gets a freshly created, uniquely named folder from makeUniqueFolder. It then
 * creates the user's address-book path and a WINDOWS folder under drive_c, writes three books
 * generated by sampleBook, and records the paths in a DemoSandbox. removeDemoSandbox goes from
 * that record's driveC back to its parent folder and deletes it only if the folder name has the
 * demo prefix. All paths pass through pathOf and textOf, so non-ASCII names keep their UTF-8
 * bytes.
 */
#include "app/Demo.h"

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <utility>

namespace tw::app {
namespace fs = std::filesystem;
namespace {

// Paths from and to the program's UTF-8 strings, whatever the system's code page.
fs::path pathOf(const std::string& utf8) {
  // Copying the bytes into a u8string makes fs::path read them as UTF-8 rather than in the native
  // narrow encoding.
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}
std::string textOf(const fs::path& path) {
  const std::u8string s = path.u8string();
  return {s.begin(), s.end()};
}

// Contact-like records followed by filler, deterministic per name: enough bytes for the
// progress bar to move, and compressible like a real book.
std::string sampleBook(const std::string& owner, int records) {
  static const char* const names[] = {"Ada Marsh",   "Bram Oakes",  "Cleo Varga", "Dov Ellery",
                                      "Esme Quill",  "Finn Harrow", "Greta Lund", "Hugo Penn",
                                      "Iris Calder", "Jonas Reeve"};
  // The explicit length keeps the trailing 0x1a byte and drops the literal's NUL: 19 letters plus
  // 0x1a make 20 bytes.
  std::string out("SAMPLE ADDRESS BOOK\x1a", 20);
  out += owner;
  out += '\0';
  // FNV-1a hash of the owner's bytes, so the same name always yields the same book.
  std::uint32_t seed = 2166136261u;
  for (unsigned char c : owner) seed = (seed ^ c) * 16777619u;
  for (int i = 0; i < records; ++i) {
    // From the second record on, seed is the value the previous record's filler left behind, so
    // names follow that history; only the first record uses the bare hash.
    const std::string n = names[(seed + static_cast<std::uint32_t>(i)) % 10];
    std::string mail = n;
    // Mail local part from the name, e.g. "Ada Marsh" becomes "ada.marsh".
    for (char& c : mail) c = c == ' ' ? '.' : static_cast<char>(std::tolower(c));
    out += n + ";" + mail + "@example.org;+44 20 7946 " +
           std::to_string(1000 + (seed >> 8) % 9000) + '\n';
    // Each record gets 64 filler bytes, each the top byte of the next linear congruential step.
    for (int k = 0; k < 64; ++k) {
      seed = seed * 1664525u + 1013904223u;
      out += static_cast<char>(seed >> 24);
    }
  }
  return out;
}

// A new folder "tarnward-demo-XXXXXX" under `base`, never one that was there before.
bool makeUniqueFolder(const fs::path& base, fs::path& made, std::string* error) {
  std::random_device device;
  std::mt19937 pick(device());
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::error_code ec;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "tarnward-demo-";
    // sizeof counts the literal's NUL, so the minus one limits the pick to the 36 letters and
    // digits.
    for (int i = 0; i < 6; ++i) name += kLetters[pick() % (sizeof kLetters - 1)];
    made = base / name;
    // create_directory returns false without an error when the name already exists, so the loop
    // retries. Any real error stops the loop at once.
    if (fs::create_directory(made, ec)) return true;
    if (ec) break;
  }
  // After 100 existing names ec is empty, so the message has no reason appended.
  if (error) *error = "cannot create a folder in " + textOf(base) + (ec ? ": " + ec.message() : "");
  return false;
}

}  // namespace

bool makeDemoSandbox(const std::string& user, const std::string& parent, DemoSandbox& out,
                     std::string* error) {
  std::error_code ec;
  // temp_directory_path reports failure through ec instead of throwing.
  const fs::path base = parent.empty() ? fs::temp_directory_path(ec) : pathOf(parent);
  if (ec) {
    if (error) *error = "there is no temporary folder: " + ec.message();
    return false;
  }
  fs::path dir;
  // makeUniqueFolder has already filled `error`.
  if (!makeUniqueFolder(base, dir, error)) return false;
  const fs::path driveC = dir / "drive_c";
  const fs::path books = driveC / "Documents and Settings" / pathOf(user) / "Application Data" /
                         "Microsoft" / "Address Book";
  fs::create_directories(books, ec);
  // WINDOWS is only attempted when the address-book path was created.
  if (!ec) fs::create_directories(driveC / "WINDOWS", ec);
  if (ec) {
    if (error) *error = "cannot create " + textOf(books) + ": " + ec.message();
    return false;
  }
  // These fields are set only once every folder exists.
  out.driveC = textOf(driveC);
  out.addressBooks = textOf(books);
  out.books.clear();
  const std::pair<std::string, int> samples[] = {
      {user, 900}, {"Family", 300}, {"Work Contacts", 1500}};
  for (const auto& [name, records] : samples) {
    const fs::path file = books / pathOf(name + ".wab");
    // The folder is brand new, so trunc always starts an empty file.
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    const std::string bytes = sampleBook(name, records);
    // Checking flush as well catches a write error before the book is listed as written.
    if (!f.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !f.flush()) {
      if (error) *error = "cannot write " + textOf(file);
      return false;
    }
    out.books.push_back(name + ".wab");
  }
  return true;
}

bool removeDemoSandbox(const DemoSandbox& sandbox, std::string* error) {
  // driveC's parent is the folder makeUniqueFolder created.
  const fs::path dir = pathOf(sandbox.driveC).parent_path();
  // Only a folder this program made: a changed path must never remove anything else.
  if (textOf(dir.filename()).rfind("tarnward-demo-", 0) != 0) {
    if (error) *error = textOf(dir) + " is not a demo sandbox";
    return false;
  }
  std::error_code ec;
  // The error_code overload does not throw; ec carries any failure.
  fs::remove_all(dir, ec);
  if (ec && error) *error = ec.message();
  return !ec;
}

}  // namespace tw::app
