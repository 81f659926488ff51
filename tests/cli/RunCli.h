#pragma once
// Runs tarnward-cli and collects what it said. A run that has not ended after the time
// limit is killed and reported as such, so a hang fails the test instead of stopping it.

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

namespace tw::cli::test {

struct CliRun {
  bool ended = false;    // ended by itself within the limit
  bool crashed = false;  // ended by a signal
  int status = -1;
  QString out, err;
};

inline CliRun runCli(const QStringList& args, const QProcessEnvironment& env, int limitMs = 20000,
                     std::function<void()> inChild = {}) {
  QProcess p;
  p.setProcessEnvironment(env);
  if (inChild) p.setChildProcessModifier(inChild);
  p.start(QStringLiteral(TARNWARD_CLI), args);
  CliRun r;
  r.ended = p.waitForFinished(limitMs);
  if (!r.ended) {
    p.kill();
    p.waitForFinished();
  }
  r.crashed = p.exitStatus() == QProcess::CrashExit;
  r.status = p.exitCode();
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

// Whole-file helpers for the tests' folders.
inline bool putFile(const QString& path, const QByteArray& data) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}
inline QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace tw::cli::test
