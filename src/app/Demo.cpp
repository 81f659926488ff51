#include "app/Demo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

namespace tw::app {
namespace {

// Contact-like records followed by filler, deterministic per name: enough bytes for the
// progress bar to move, and compressible like a real book.
QByteArray sampleBook(const QString& owner, int records) {
  static const char* const names[] = {"Ada Marsh",   "Bram Oakes",  "Cleo Varga", "Dov Ellery",
                                      "Esme Quill",  "Finn Harrow", "Greta Lund", "Hugo Penn",
                                      "Iris Calder", "Jonas Reeve"};
  QByteArray out("SAMPLE ADDRESS BOOK\x1a", 20);
  out += owner.toUtf8();
  out += '\0';
  std::uint32_t seed = 2166136261u;
  for (QChar c : owner) seed = (seed ^ c.unicode()) * 16777619u;
  for (int i = 0; i < records; ++i) {
    const char* n = names[(seed + i) % 10];
    out += QByteArray(n) + ";" + QByteArray(n).toLower().replace(' ', '.') +
           "@example.org;+44 20 7946 " + QByteArray::number(1000 + (seed >> 8) % 9000) + '\n';
    for (int k = 0; k < 64; ++k) {
      seed = seed * 1664525u + 1013904223u;
      out += static_cast<char>(seed >> 24);
    }
  }
  return out;
}

}  // namespace

bool makeDemoSandbox(const std::string& user, const std::string& parent, DemoSandbox& out,
                     std::string* error) {
  const QString base = parent.empty() ? QDir::tempPath() : QString::fromStdString(parent);
  QTemporaryDir dir(QDir(base).filePath(QStringLiteral("tarnward-demo-XXXXXX")));
  if (!dir.isValid()) {
    if (error)
      *error = "cannot create a folder in " + base.toStdString() + ": " +
               dir.errorString().toStdString();
    return false;
  }
  dir.setAutoRemove(false);  // the user may want to look at the files afterwards
  const QString driveC = QDir(dir.path()).filePath(QStringLiteral("drive_c"));
  const QString u = QString::fromStdString(user);
  const QString books =
      driveC + "/Documents and Settings/" + u + "/Application Data/Microsoft/Address Book";
  if (!QDir().mkpath(books) || !QDir().mkpath(driveC + "/WINDOWS")) {
    if (error) *error = "cannot create " + books.toStdString();
    return false;
  }
  out.driveC = driveC.toStdString();
  out.addressBooks = books.toStdString();
  out.books.clear();
  const std::pair<QString, int> samples[] = {
      {u, 900}, {QStringLiteral("Family"), 300}, {QStringLiteral("Work Contacts"), 1500}};
  for (const auto& [name, records] : samples) {
    QFile f(books + "/" + name + ".wab");
    if (!f.open(QIODevice::WriteOnly) || f.write(sampleBook(name, records)) < 0) {
      if (error) *error = "cannot write " + f.fileName().toStdString();
      return false;
    }
    out.books.push_back((name + ".wab").toStdString());
  }
  return true;
}

}  // namespace tw::app
