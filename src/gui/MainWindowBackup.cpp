// Backup and restore members of the main window: thin window-side wrappers around the
// sequences in Workflows, which tarnward-cli drives as well.
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "gui/MainWindow.h"
#include "gui/MainWindowTrayParts.h"
#include "gui/RestoreDialog.h"
#include "platform/Opener.h"
#include "workflows/BackupRestore.h"

namespace tw::gui {

struct MainWindow::BackupParts : workflows::BackupHost, workflows::ProgressBar {
  explicit BackupParts(MainWindow& window) : w(window), flows(*this) {}
  // An open restore dialog must not outlive the window it restores into.
  ~BackupParts() override { delete form2.data(); }

  MainWindow& w;
  workflows::BackupRestore flows;
  QPointer<gui::RestoreDialog> form2;
  bool busy = false;  // a backup or restore sequence is under way

  // workflows::BackupHost
  platform::Platform& platform() override { return w.platform(); }
  workflows::ProgressBar& progressBar() override { return *this; }
  discovery::ProtectionState protectionState() override { return w.protection; }
  void runBooks(workflows::Direction direction) override { w.runBooks(direction); }
  void setBusy(bool busy) override {
    if (busy) {
      w.setCommandsEnabled(false);
      w.showBusyPointer();
    } else {
      w.normalPointer();
    }
  }
  void showWorking() override {
    w.statusLabel->setText(QString::fromLatin1(workflows::kWorkingText));
  }
  void refreshState() override {
    w.refreshState();
    w.showState();
  }
  // The keyboard focus leaves the buttons before the picker opens.
  std::string askFolder() override {
    if (w.pickerFocus) w.pickerFocus->setFocus();
    return workflows::askFolder(*w.platform().dialogs, "");
  }
  void hideProgress() override {
    if (w.trayParts) w.trayParts->closeProgressWindow();
  }
  std::string userName() override { return w.userName; }
  std::string bookFolder() override { return w.addressBookFolder; }
  std::string programFolder() override {
    auto& pf = w.platform();
    std::string f = pf.environment ? pf.environment->programFolder()
                    : pf.opener
                        ? pf.opener->programFolder()
                        : pf.files->toWindows(QCoreApplication::applicationDirPath().toStdString());
    if (f.size() > 3 && f.back() == '\\') f.pop_back();
    return f;
  }
  double lockWaitSeconds() override { return 0; }
  // Where the restore dialog's lists open: the process's current folder.
  std::string currentFolder() {
    auto& pf = w.platform();
    return pf.opener ? pf.opener->currentFolder()
                     : pf.files->toWindows(QDir::currentPath().toStdString());
  }

  // ProgressBar: the main window's bar, mirrored on the small progress window while the
  // program works from the tray.
  float width() const override { return w.progressBarWidth(); }
  void setFrameLeft(float left) override {
    w.setProgressCoverLeft(left);
    if (w.workingFromTray) w.mirrorProgressInTrayWindow(left);
  }
};

void MainWindow::BackupPartsDeleter::operator()(BackupParts* p) const { delete p; }

bool MainWindow::backupSequenceBusy() const { return backupParts && backupParts->busy; }

namespace {

MainWindow::BackupParts& parts(MainWindow& w) {
  if (!w.backupParts) w.backupParts.reset(new MainWindow::BackupParts(w));
  return *w.backupParts;
}

// Runs one backup or restore sequence; a click that arrives while one is under way (the
// pauses process events) is ignored rather than nested inside it.
// The watch timer stays off for the whole sequence and comes back only after its last
// message has been answered.
template <typename F>
void exclusive(MainWindow& w, F&& f) {
  auto& p = parts(w);
  if (p.busy) return;
  p.busy = true;
  w.watchTimer.stop();
  f(p);
  p.busy = false;
  w.startWatchTimer();
}

}  // namespace

void MainWindow::backup() {
  exclusive(*this, [](BackupParts& p) { p.flows.backup(); });
  normalPointer();
}

void MainWindow::backupFromTray() {
  setVisible(true);
  setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
  exclusive(*this, [](BackupParts& p) { p.flows.backup(); });
  // The busy pointer of the copy must not outlive the command.
  normalPointer();
}

std::string MainWindow::askBackupFolder() { return parts(*this).flows.askBackupFolder(); }

const std::string& MainWindow::backupFolder() { return parts(*this).flows.backupFolder; }

bool MainWindow::restoreStartedSafe() { return parts(*this).flows.restoreWasSafe; }

void MainWindow::backupBooks() {
  workflows::Outcome ignored;
  parts(*this).flows.backupBooks(ignored);
}

void MainWindow::copyFixedBooks() { parts(*this).flows.copyFixedBooks(); }

void MainWindow::restore() {
  auto& p = parts(*this);
  if (p.form2) {  // already open (the tray can ask again): bring it forward
    p.form2->raise();
    p.form2->activateWindow();
    return;
  }
  if (p.busy) return;
  if (pickerFocus) pickerFocus->setFocus();
  WaitSeconds(0.01);
  p.flows.noteRestoreState();
  auto* dialog = new gui::RestoreDialog(platform(), this, p.currentFolder(), p.programFolder());
  p.form2 = dialog;
  dialog->onRestore = [this](const std::string& source, const std::string&) {
    restoreBook(source);
  };
  dialog->present();
}

void MainWindow::restoreFromTray() {
  setVisible(true);
  restore();
  setVisible(false);
}

void MainWindow::restoreBook(const std::string& source) {
  exclusive(*this, [&](BackupParts& p) {
    p.flows.restoreBook(source, [&p] {
      if (p.form2) p.form2->closeAfterRestore();
    });
  });
}

}  // namespace tw::gui
