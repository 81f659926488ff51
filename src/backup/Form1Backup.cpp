// Backup and restore members of the main window. Stubs until the backup side lands.
#include "mainwindow/Form1.h"

namespace tw::mainwindow {

struct Form1::BackupParts {};
void Form1::BackupPartsDeleter::operator()(BackupParts* p) const { delete p; }

void Form1::Command7_Click() {}
void Form1::Command8_Click() {}
void Form1::backuptray() {}
void Form1::restoretray() {}
void Form1::getbrwsfldr(const std::string&, std::string& fldrfnd) { fldrfnd.clear(); }
void Form1::bkup() {}
void Form1::retrfrm(const std::string&, const std::string&) {}
void Form1::Command4_Click() {}

}  // namespace tw::mainwindow
