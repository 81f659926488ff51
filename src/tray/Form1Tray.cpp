// Tray, frame and help members of the main window. Stubs until the tray side lands:
// the tray values stay in the window's fields.
#include "mainwindow/Form1.h"

namespace tw::mainwindow {

struct Form1::TrayParts {};
void Form1::TrayPartsDeleter::operator()(TrayParts* p) const { delete p; }

void Form1::minme() { systraychk = 1; }
void Form1::newicon() {}
void Form1::traystatshid() {}
void Form1::traystatshow() { systraychk = 0; }
void Form1::rfrsh() {}
void Form1::endprog() { emit quitRequested(); }
void Form1::trayencfile() {
  Command1_Click();
  setmode();
}
void Form1::Command12_Click() {}
void Form1::Form_Resize() {}
void Form1::Image5_Click() { emit quitRequested(); }
void Form1::Label11_Click() {}
void Form1::Label15_Click() {}
void Form1::Image3_MouseDown(int, Qt::MouseButton, int, float, float) {}
void Form1::Image3_MouseMove(int, Qt::MouseButtons, int, float, float) {}
void Form1::Image3_MouseUp(int, Qt::MouseButton, int, float, float) {}
void Form1::trayCreate() {
  trayIcon = windowIcon();
  trayTip = QStringLiteral("TARNWARD");
}
void Form1::trayShowIcon() {}
void Form1::trayShowTip() {}
void Form1::trayMenuSetState(int) {}
void Form1::form4SetFrame1Left(float) {}

}  // namespace tw::mainwindow
