/*
 * Builds the Qt restore dialog and the view that the restore logic drives. The widget lays out the
 * drive box, folder list, file list, date line and OK and Cancel buttons, and hands each user
 * action to the logic. Every handler first checks detached, so a dialog whose view has let it go
 * reports nothing more. The view fills the lists from the platform's files through
 * window::folderEntries and window::listMatching. It blocks their signals meanwhile, so changes
 * the program makes do not come back as the user's actions; syncingDrive plays the same part for
 * the drive box. Escape or the close button cancels through the logic, which closes the dialog by
 * destroying its view, and that view disposes of the widget.
 */
#include "gui/qt/QtShared.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "gui/qt/MainWindowView.h"
#include "window/Layout.h"
#include "window/Texts.h"

namespace tw::gui {

namespace texts = window::texts;
using window::pixelsFromTwips;

// ---- The restore dialog -------------------------------------------------------------

RestoreDialogWidget::RestoreDialogWidget(window::RestoreDialog& logic, platform::Platform& p)
    : QDialog(nullptr), logic_(logic) {
  setWindowTitle(QLatin1String(texts::kRestoreTitle));
  setWindowIcon(QIcon(QStringLiteral(":/tarnward/tarnward.svg")));
  // A 32 by 32 drive icon from the current style, shown beside the drive box.
  picture = new QLabel(this);
  picture->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(32, 32));
  cancelButton = new QPushButton(QLatin1String(texts::kCancel), this);
  okButton = new QPushButton(QLatin1String(texts::kOk), this);
  fileList = new QListWidget(this);
  folderList = new QListWidget(this);
  driveList = new QComboBox(this);
  fileDateLabel = new QLabel(QStringLiteral("-"), this);
  okButton->setAutoDefault(false);  // Enter in a list must not also press a button
  cancelButton->setAutoDefault(false);
  fileList->setObjectName(QStringLiteral("fileList"));
  folderList->setObjectName(QStringLiteral("folderList"));
  driveList->setObjectName(QStringLiteral("driveList"));
  fileDateLabel->setObjectName(QStringLiteral("fileDateLabel"));
  okButton->setObjectName(QStringLiteral("okButton"));
  cancelButton->setObjectName(QStringLiteral("cancelButton"));

  // Row 0 holds the icon and drive box, row 1 the folder list across columns 0 and 1, and column 2
  // the file list across rows 0 and 1. The date line takes row 2 and the buttons row 3, each
  // across all three columns.
  auto* grid = new QGridLayout(this);
  grid->addWidget(picture, 0, 0);
  grid->addWidget(driveList, 0, 1);
  grid->addWidget(folderList, 1, 0, 1, 2);
  grid->addWidget(fileList, 0, 2, 2, 1);
  grid->addWidget(fileDateLabel, 2, 0, 1, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(okButton);
  buttons->addWidget(cancelButton);
  grid->addLayout(buttons, 3, 0, 1, 3);
  // Columns 1 and 2 share any extra width equally, while column 0 keeps the icon's width.
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);
  resize(520, 320);

  // Adding the first drive moves the box's current index from -1 to 0 and emits
  // currentIndexChanged. The flag keeps that from reaching the logic as a choice.
  syncingDrive = true;
  for (const auto& d : window::driveNames(p)) driveList->addItem(q(d));
  syncingDrive = false;

  connect(okButton, &QPushButton::clicked, this, [this] {
    if (!detached) logic_.ok();
  });
  connect(cancelButton, &QPushButton::clicked, this, [this] {
    if (!detached) logic_.cancel();
  });
  connect(fileList, &QListWidget::currentRowChanged, this, [this](int row) {
    // Row -1 comes when the list is cleared or loses its current item. It is not reported as a
    // click.
    if (row >= 0 && !detached) logic_.fileClicked();
  });
  connect(fileList, &QListWidget::itemDoubleClicked, this, [this] {
    if (!detached) logic_.fileDoubleClicked();
  });
  connect(folderList, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    // The item's UserRole data holds the folder's path. The visible text is the indented name.
    if (item && !detached) logic_.folderChosen(item->data(Qt::UserRole).toString().toStdString());
  });
  connect(driveList, &QComboBox::currentIndexChanged, this, [this] {
    if (!syncingDrive && !detached) logic_.driveChosen(driveList->currentText().toStdString());
  });
}

void RestoreDialogWidget::reject() {
  if (!detached) logic_.cancel();  // closes this dialog through its view
  // The base class then hides the dialog with a Rejected result.
  QDialog::reject();
}

namespace {

class RestoreViewImpl : public window::RestoreView {
 public:
  RestoreViewImpl(window::RestoreDialog& logic, platform::Platform& p)
      : p_(p), w_(new RestoreDialogWidget(logic, p)) {}
  // dispose marks the widget detached, hides it and deletes it once control is back in the event
  // loop.
  ~RestoreViewImpl() override { dispose(w_); }
  void show() override { w_->show(); }
  void bringToFront() override {
    w_->raise();
    w_->activateWindow();
  }
  void showDrive(const std::string& drive) override {
    w_->syncingDrive = true;
    // MatchFixedString compares without regard to case. If no drive matches, findText gives -1,
    // which leaves the box with no current item. The flag keeps either change from being reported.
    w_->driveList->setCurrentIndex(w_->driveList->findText(q(drive), Qt::MatchFixedString));
    w_->syncingDrive = false;
  }
  bool listFolder(const std::string& folder) override {
    const auto entries = window::folderEntries(*p_.files, folder);
    // If the folder cannot be read, the list keeps its old entries and the caller gets false.
    if (!entries) return false;
    QListWidget* list = w_->folderList;
    const QSignalBlocker block(list);
    list->clear();
    for (const auto& e : *entries) {
      auto* item =
          new QListWidgetItem(QString(static_cast<qsizetype>(e.depth) * 2, ' ') + q(e.name), list);
      item->setData(Qt::UserRole, q(e.path));
      item->setIcon(
          w_->style()->standardIcon(e.open ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon));
      // The current folder is shown in bold and made current. The blocker keeps this from being
      // reported.
      if (e.current) {
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
        list->setCurrentItem(item);
      }
    }
    return true;
  }
  std::optional<int> listFiles(const std::string& folder, const std::string& pattern) override {
    const auto names = window::listMatching(*p_.files, folder, pattern);
    // If the listing fails, the file list is left as it was. Otherwise the count returned is the
    // number of names now shown.
    if (!names) return std::nullopt;
    const QSignalBlocker block(w_->fileList);
    w_->fileList->clear();
    for (const auto& n : *names) w_->fileList->addItem(q(n));
    return static_cast<int>(names->size());
  }
  void selectFile(int index) override {
    // The logic's own choice of a file is not echoed back to it as fileClicked.
    const QSignalBlocker block(w_->fileList);
    w_->fileList->setCurrentRow(index);
  }
  std::string selectedFile() override {
    const auto* item = w_->fileList->currentItem();
    // Gives an empty string when no file is current.
    return item ? item->text().toStdString() : std::string();
  }
  void setOkEnabled(bool enabled) override { w_->okButton->setEnabled(enabled); }
  void setInfo(const std::string& text) override { w_->fileDateLabel->setText(q(text)); }
  std::string dateTimeText(const platform::FileTime& t) override {
    const QDateTime when(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
    // A date that QDateTime rejects, such as month 0, falls back to the base view's text.
    if (!when.isValid()) return window::RestoreView::dateTimeText(t);
    // Uses the system locale's short date and time format.
    return QLocale::system().toString(when, QLocale::ShortFormat).toStdString();
  }

 private:
  platform::Platform& p_;
  QPointer<RestoreDialogWidget> w_;
};

}  // namespace

std::unique_ptr<window::RestoreView> makeQtRestoreView(window::RestoreDialog& logic,
                                                       platform::Platform& p) {
  return std::make_unique<RestoreViewImpl>(logic, p);
}

}  // namespace tw::gui
