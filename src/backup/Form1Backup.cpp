// Backup and restore members of the main window: thin window-side wrappers around the
// sequences in Workflows, which tarnward-cli drives as well.
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "backup/Form2.h"
#include "backup/Workflows.h"
#include "mainwindow/Form1.h"
#include "platform/Opener.h"
#include "tray/Form1TrayParts.h"

namespace tw::mainwindow {

struct Form1::BackupParts : backup::Host, backup::ProgressBar {
  explicit BackupParts(Form1& window) : w(window), flows(*this, w.bfldr, w.restoreWasSafe) {}
  // An open restore dialog must not outlive the window it restores into.
  ~BackupParts() override { delete form2.data(); }

  Form1& w;
  backup::Workflows flows;
  QPointer<backup::Form2> form2;
  bool busy = false;  // a backup or restore sequence is under way

  // Host
  platform::Platform& platform() override { return w.platform(); }
  backup::ProgressBar& progressBar() override { return *this; }
  bool showsDecrypt() override {
    return w.Command1 && w.Command1->text().compare(QStringLiteral("Decrypt"), Qt::CaseInsensitive) == 0;
  }
  void runCommand1() override { w.Command1_Click(); }
  void runProtect() override { w.protectRun(); }
  void disall() override { w.disall(); }
  void setStatus(const std::string& text) override { w.Label1->setText(QString::fromStdString(text)); }
  void getmodeSetmode() override {
    w.getmode();
    w.setmode();
  }
  void mspnt() override { w.mspnt(); }
  void defaultPointer() override { w.normalPointer(); }
  void focusText5() override {
    if (w.Text5) w.Text5->setFocus();
  }
  std::string usrnam() override { return w.usrnam; }
  std::string addressBookFolder() override { return w.addressBookFolder; }
  std::string programFolder() override {
    auto& pf = w.platform();
    std::string f = pf.environment ? pf.environment->programFolder()
                    : pf.opener    ? pf.opener->programFolder()
                                   : pf.files->toWindows(QCoreApplication::applicationDirPath().toStdString());
    if (f.size() > 3 && f.back() == '\\') f.pop_back();
    return f;
  }
  // Where the restore dialog's lists open: the process's current folder.
  std::string currentFolder() {
    auto& pf = w.platform();
    return pf.opener ? pf.opener->currentFolder() : pf.files->toWindows(QDir::currentPath().toStdString());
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

void Form1::BackupPartsDeleter::operator()(BackupParts* p) const { delete p; }

bool Form1::backupSequenceBusy() const { return backupParts && backupParts->busy; }

namespace {

Form1::BackupParts& parts(Form1& w) {
  if (!w.backupParts) w.backupParts.reset(new Form1::BackupParts(w));
  return *w.backupParts;
}

// Runs one backup or restore sequence; a click that arrives while one is under way (the
// pauses process events) is ignored rather than nested inside it.
// The watch timer stays off for the whole sequence and comes back only after its last
// message has been answered.
template <typename F>
void exclusive(Form1& w, F&& f) {
  auto& p = parts(w);
  if (p.busy) return;
  p.busy = true;
  w.Timer1.stop();
  f(p);
  p.busy = false;
  w.startWatchTimer();
}

}  // namespace

void Form1::Command7_Click() {
  exclusive(*this, [](BackupParts& p) { p.flows.backup(); });
  normalPointer();
}

void Form1::backuptray() {
  setVisible(true);
  setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
  exclusive(*this, [](BackupParts& p) { p.flows.backup(); });
  // The busy pointer of the copy must not outlive the command.
  normalPointer();
}

void Form1::getbrwsfldr(const std::string&, std::string& fldrfnd) {
  fldrfnd = parts(*this).flows.getbrwsfldr();
}

void Form1::bkup() {
  backup::Outcome ignored;
  parts(*this).flows.bkup(ignored);
}

void Form1::Command4_Click() { parts(*this).flows.Command4_Click(); }

void Form1::Command8_Click() {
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
  auto* dialog = new backup::Form2(platform(), this, p.currentFolder(), p.programFolder());
  p.form2 = dialog;
  dialog->onRestore = [this](const std::string& fnam, const std::string& fnamx) {
    retrfrm(fnam, fnamx);
  };
  dialog->Form_Load();
}

void Form1::restoretray() {
  setVisible(true);
  Command8_Click();
  setVisible(false);
}

void Form1::retrfrm(const std::string& fnam, const std::string& fnamx) {
  exclusive(*this, [&](BackupParts& p) {
    p.flows.retrfrm(fnam, fnamx, [&p] {
      if (p.form2) p.form2->closeAfterRestore();
    });
  });
}

}  // namespace tw::mainwindow
