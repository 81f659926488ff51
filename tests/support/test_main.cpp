#include <gtest/gtest.h>
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv) {
  // Private XDG folders: tests may write settings, data and trash, never the user's own.
  // Removed byte for byte at the end: QDir cannot name files whose names are not UTF-8,
  // which some tests make on purpose.
  QTemporaryDir home;
  if (!home.isValid()) return 2;
  home.setAutoRemove(false);
  const QString base = home.path();
  for (const char* sub : {"runtime", "config", "data", "cache"}) QDir(base).mkpath(sub);
  QFile::setPermissions(base + "/runtime",
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", (base + "/runtime").toUtf8());
  qputenv("XDG_CONFIG_HOME", (base + "/config").toUtf8());
  qputenv("XDG_DATA_HOME", (base + "/data").toUtf8());
  qputenv("XDG_CACHE_HOME", (base + "/cache").toUtf8());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

  ::testing::InitGoogleTest(&argc, argv);
  int status = 0;
  {
    QApplication app(argc, argv);
    status = RUN_ALL_TESTS();
  }
  std::error_code ec;
  std::filesystem::remove_all(QFile::encodeName(base).toStdString(), ec);
  return status;
}
