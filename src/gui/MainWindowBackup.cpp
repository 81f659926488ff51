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
  explicit BackupParts(MainWindow& window)
      : w(window), flows(*this, w.backupFolder, w.restoreWasSafe) {}
  // An open restore dialog must not outlive the window it restores into.
  ~BackupParts() override { delete form2.data(); }

  MainWindow& w;
  workflows::BackupRestore flows;
  QPointer<gui::RestoreDialog> form2;
  bool busy = false;  // a backup or restore sequence is under way

  // Host
  platform::Platform& platform() override { return w.platform(); }
  workflows::ProgressBar& progressBar() override { return *this; }
  bool showsDecrypt() override {
    return w.Command1 &&
           w.Command1->text().compare(QStringLiteral("Decrypt"), Qt::CaseInsensitive) == 0;
  }
  void runCommand1() override { w.toggleProtection(); }
  void runProtect() override { w.protectRun(); }
  void disall() override { w.disall(); }
  void setStatus(const std::string& text) override {
    w.Label1->setText(QString::fromStdString(text));
  }
  void getmodeSetmode() override {
    w.refreshState();
    w.showState();
  }
  void showBusyPointer() override { w.showBusyPointer(); }
  void defaultPointer() override { w.normalPointer(); }
  void focusText5() override {
    if (w.Text5) w.Text5->setFocus();
  }
  std::string userName() override { return w.userName; }
  std::string addressBookFolder() override { return w.addressBookFolder; }
  std::string programFolder() override {
    auto& pf = w.platform();
    std::string f = pf.environment ? pf.environment->programFolder()
                    : pf.opener
                        ? pf.opener->programFolder()
                        : pf.files->toWindows(QCoreApplication::applicationDirPath().toStdString());
    if (f.size() > 3 && f.back() == '\\') f.pop_back();
    return f;
  }
  // Where the restore dialog's lists open: the process's current folder.
  std::string currentFolder() {
    auto& pf = w.platform();
    return pf.opener ? pf.opener->currentFolder()
                     : pf.files->toWindows(QDir::currentPath().toStdString());
  }
  void closeProgressWindow() override {
    if (w.trayParts) w.trayParts->closeForm4();
  }

  // ProgressBar: the main window's bar, mirrored on the small progress window while the
  // program works from the tray.
  float width() const override { return w.picture1Width(); }
  void setFrameLeft(float left) override {
    w.setFrame1Left(left);
    if (w.systraychk == 1) w.form4SetFrame1Left(left);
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
  w.Timer1.stop();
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

void MainWindow::askBackupFolder(const std::string&, std::string& fldrfnd) {
  fldrfnd = parts(*this).flows.askBackupFolder();
}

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
  if (Text5) Text5->setFocus();
  WaitSeconds(0.01);
  p.flows.noteRestoreState();
  auto* dialog = new gui::RestoreDialog(platform(), this, p.currentFolder(), p.programFolder());
  p.form2 = dialog;
  dialog->onRestore = [this](const std::string& fnam, const std::string& fnamx) {
    restoreBook(fnam, fnamx);
  };
  dialog->Form_Load();
}

void MainWindow::restoreFromTray() {
  setVisible(true);
  restore();
  setVisible(false);
}

void MainWindow::restoreBook(const std::string& fnam, const std::string& fnamx) {
  exclusive(*this, [&](BackupParts& p) {
    p.flows.restoreBook(fnam, fnamx, [&p] {
      if (p.form2) p.form2->closeAfterRestore();
    });
  });
}

}  // namespace tw::gui
