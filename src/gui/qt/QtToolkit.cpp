#include "gui/qt/Views.h"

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

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

QColor fromBgr(unsigned bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

window::Rect rectOf(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

const QScreen* screenOf(const QWidget& w) {
  return w.screen() ? w.screen() : QGuiApplication::primaryScreen();
}

// Deletes a view's widget once control is back in the event loop: a view is closed from
// inside its own widget's handlers (a button's click, the loss of the focus).
template <typename W>
void dispose(QPointer<W>& widget) {
  if (!widget) return;
  widget->detached = true;
  widget->hide();
  widget->deleteLater();
}

// The bar picture (290 x 16 pixels) under the progress window's cover.
QPixmap progressBarPicture() {
  QPixmap bar(290, 16);
  bar.fill(Qt::white);
  QPainter p(&bar);
  QLinearGradient g(0, 0, 0, 16);
  g.setColorAt(0.0, QColor(0x9c, 0xc8, 0xf5));
  g.setColorAt(0.5, QColor(0x1f, 0x6f, 0xd1));
  g.setColorAt(1.0, QColor(0x0c, 0x3f, 0x8c));
  for (int x = 1; x < 289; x += 9) p.fillRect(x, 2, 8, 12, g);  // blocks with a gap
  p.setPen(QColor(0x80, 0x80, 0x80));
  p.drawRect(0, 0, 289, 15);
  return bar;
}

}  // namespace

QtTimer::QtTimer(std::function<void()> tick) {
  QObject::connect(&timer_, &QTimer::timeout, [tick = std::move(tick)] { tick(); });
}

// ---- The tray menu ----------------------------------------------------------------

TrayMenuWidget::TrayMenuWidget(window::TrayMenu& logic)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint),
      logic_(logic) {
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowTitle(QLatin1String(texts::kMenuTitle));
  setFixedSize(pixelsFromTwips(window::TrayMenu::kWidthTwips),
               pixelsFromTwips(window::TrayMenu::kHeightTwips));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  setPalette(pal);
  setAutoFillBackground(true);
  for (int i = 0; i < 6; ++i) {
    auto* b = new QPushButton(QLatin1String(texts::kMenuCaptions[i]), this);
    b->setObjectName(QStringLiteral("menuButton%1").arg(i));
    // Neighbours overlap by a pixel.
    const window::Rect r = window::layout::menuButton(i);
    b->setGeometry(r.x, r.y, r.width, r.height);
    // Tab, Shift+Tab and the arrows move between them, Space and Enter press one.
    b->setFocusPolicy(Qt::TabFocus);
    b->setAutoDefault(true);
    connect(b, &QPushButton::clicked, this, [this, i] {
      if (!detached) logic_.choose(i);
    });
    buttons_[static_cast<std::size_t>(i)] = b;
    setButton(i, true, window::kButtonStartBgr);
  }
}

void TrayMenuWidget::setButton(int index, bool enabled, unsigned bgr) {
  QPushButton* b = button(index);
  colours_[static_cast<std::size_t>(index)] = bgr;
  b->setEnabled(enabled);
  b->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: black; border: 1px "
                                  "solid #6f6f6f; padding: 0px; font-size: 11px; }"
                                  "QPushButton:disabled { color: #8c8c8c; }"
                                  "QPushButton:pressed { border: 1px inset #303030; }"
                                  "QPushButton:focus { border: 2px solid #f0a030; }")
                       .arg(fromBgr(bgr).name()));
}

bool TrayMenuWidget::event(QEvent* e) {
  if (e->type() == QEvent::WindowDeactivate && !detached) logic_.lostFocus();
  return QWidget::event(e);
}

void TrayMenuWidget::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Escape:  // closed, as a click elsewhere closes it
      if (!detached) logic_.lostFocus();
      return;
    case Qt::Key_Down:
      focusNextPrevChild(true);
      return;
    case Qt::Key_Up:
      focusNextPrevChild(false);
      return;
    default:
      QWidget::keyPressEvent(e);
  }
}

namespace {

class TrayMenuViewImpl : public window::TrayMenuView {
 public:
  explicit TrayMenuViewImpl(window::TrayMenu& logic) : w_(new TrayMenuWidget(logic)) {}
  ~TrayMenuViewImpl() override { dispose(w_); }
  window::Rect screen() override { return rectOf(screenOf(*w_)->geometry()); }
  void popUpAt(window::Point topLeft) override {
    w_->move(topLeft.x, topLeft.y);
    w_->show();
    w_->raise();
    w_->activateWindow();
    w_->setFocus();  // Tab or Down goes to the first enabled button
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  }
  void setButton(int index, bool enabled, unsigned bgr) override {
    w_->setButton(index, enabled, bgr);
  }

 private:
  QPointer<TrayMenuWidget> w_;
};

}  // namespace

// ---- The progress window ------------------------------------------------------------

ProgressWidget::ProgressWidget()
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint) {
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowTitle(QLatin1String(texts::kProgressTitle));
  setFixedSize(window::layout::progressWindow().width, window::layout::progressWindow().height);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  auto* title = new QLabel(q(texts::progressLine()), this);
  title->setGeometry(0, 0, width(), window::layout::progressBarTop());
  title->setAlignment(Qt::AlignCenter);
  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("progressPicture"));
  picture->setGeometry(0, window::layout::progressBarTop(), kBarWidthPx, pixelsFromTwips(255));
  picture->setPixmap(progressBarPicture());
  picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  progressCover = new QFrame(picture);
  progressCover->setObjectName(QStringLiteral("progressCover"));
  // As wide as the bar, so that no sliver of it shows while it is covered.
  progressCover->setGeometry(0, 0, kBarWidthPx + 4, pixelsFromTwips(585));
  progressCover->setAutoFillBackground(true);
  progressCover->setPalette(pal);
}

namespace {

// Tells the logic where the program's modal dialogs are: every one passes through here when
// it shows, moves or hides.
class ModalWatch : public QObject {
 public:
  explicit ModalWatch(window::ProgressWindow& logic) : logic_(logic) {
    qApp->installEventFilter(this);
  }
  static void report(window::ProgressWindow& logic, const QWidget& dialog) {
    logic.dialogAt(rectOf(dialog.frameGeometry()), rectOf(screenOf(dialog)->availableGeometry()));
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto type = event->type();
    if ((type != QEvent::Show && type != QEvent::Hide && type != QEvent::Move &&
         type != QEvent::Resize) ||
        !watched->isWidgetType())
      return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!w->isWindow() || !w->isModal() || qobject_cast<ProgressWidget*>(w)) return false;
    // A dialog counts as gone only once its hide is complete: the next turn of the loop.
    if (type == QEvent::Hide)
      QTimer::singleShot(0, this, [this] {
        if (QWidget* other = QApplication::activeModalWidget(); other && other->isVisible())
          report(logic_, *other);
        else
          logic_.dialogGone();
      });
    else if (type == QEvent::Show || w->isVisible())
      report(logic_, *w);
    return false;
  }

 private:
  window::ProgressWindow& logic_;
};

class ProgressViewImpl : public window::ProgressView {
 public:
  explicit ProgressViewImpl(window::ProgressWindow& logic)
      : w_(new ProgressWidget), watch_(logic) {}
  ~ProgressViewImpl() override {
    if (!w_) return;
    w_->hide();
    w_->deleteLater();
  }
  window::Size size() override { return {w_->width(), w_->height()}; }
  void setProgress(double fraction) override {
    w_->fraction = fraction;
    w_->progressCover->move(static_cast<int>(std::lround(ProgressWidget::kBarWidthPx * fraction)),
                            0);
  }
  void showAt(window::Point topLeft) override {
    w_->move(topLeft.x, topLeft.y);
    w_->show();
  }
  void hide() override { w_->hide(); }

 private:
  QPointer<ProgressWidget> w_;
  ModalWatch watch_;
};

}  // namespace

// ---- The restore dialog -------------------------------------------------------------

RestoreDialogWidget::RestoreDialogWidget(window::RestoreDialog& logic, platform::Platform& p)
    : QDialog(nullptr), logic_(logic) {
  setWindowTitle(QLatin1String(texts::kRestoreTitle));
  setWindowIcon(QIcon(QStringLiteral(":/tarnward/tarnward.svg")));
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
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);
  resize(520, 320);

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
    if (row >= 0 && !detached) logic_.fileClicked();
  });
  connect(fileList, &QListWidget::itemDoubleClicked, this, [this] {
    if (!detached) logic_.fileDoubleClicked();
  });
  connect(folderList, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    if (item && !detached) logic_.folderChosen(item->data(Qt::UserRole).toString().toStdString());
  });
  connect(driveList, &QComboBox::currentIndexChanged, this, [this] {
    if (!syncingDrive && !detached) logic_.driveChosen(driveList->currentText().toStdString());
  });
}

void RestoreDialogWidget::reject() {
  if (!detached) logic_.cancel();  // closes this dialog through its view
  QDialog::reject();
}

namespace {

class RestoreViewImpl : public window::RestoreView {
 public:
  RestoreViewImpl(window::RestoreDialog& logic, platform::Platform& p)
      : p_(p), w_(new RestoreDialogWidget(logic, p)) {}
  ~RestoreViewImpl() override { dispose(w_); }
  void show() override { w_->show(); }
  void bringToFront() override {
    w_->raise();
    w_->activateWindow();
  }
  void showDrive(const std::string& drive) override {
    w_->syncingDrive = true;
    w_->driveList->setCurrentIndex(w_->driveList->findText(q(drive), Qt::MatchFixedString));
    w_->syncingDrive = false;
  }
  bool listFolder(const std::string& folder) override {
    const auto entries = window::folderEntries(*p_.files, folder);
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
    if (!names) return std::nullopt;
    const QSignalBlocker block(w_->fileList);
    w_->fileList->clear();
    for (const auto& n : *names) w_->fileList->addItem(q(n));
    return static_cast<int>(names->size());
  }
  void selectFile(int index) override {
    const QSignalBlocker block(w_->fileList);
    w_->fileList->setCurrentRow(index);
  }
  std::string selectedFile() override {
    const auto* item = w_->fileList->currentItem();
    return item ? item->text().toStdString() : std::string();
  }
  void setOkEnabled(bool enabled) override { w_->okButton->setEnabled(enabled); }
  void setInfo(const std::string& text) override { w_->fileDateLabel->setText(q(text)); }
  std::string dateTimeText(const platform::FileTime& t) override {
    const QDateTime when(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
    if (!when.isValid()) return window::RestoreView::dateTimeText(t);
    return QLocale::system().toString(when, QLocale::ShortFormat).toStdString();
  }

 private:
  platform::Platform& p_;
  QPointer<RestoreDialogWidget> w_;
};

template <typename W>
W* openOne() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* w = qobject_cast<W*>(top); w && !w->detached && w->isVisible()) return w;
  return nullptr;
}

}  // namespace

// ---- The toolkit ----------------------------------------------------------------------

std::unique_ptr<window::MainView> QtToolkit::makeMainView(window::MainWindow& window) {
  return std::make_unique<MainWindowView>(window, p_);
}

std::unique_ptr<window::Timer> QtToolkit::makeTimer(std::function<void()> tick) {
  return std::make_unique<QtTimer>(std::move(tick));
}

std::unique_ptr<window::TrayMenuView> QtToolkit::makeTrayMenuView(window::TrayMenu& menu) {
  return std::make_unique<TrayMenuViewImpl>(menu);
}

std::unique_ptr<window::ProgressView> QtToolkit::makeProgressView(window::ProgressWindow& window) {
  // A modal dialog may be up already: the window opens beside it.
  if (QWidget* dialog = QApplication::activeModalWidget(); dialog && dialog->isVisible())
    ModalWatch::report(window, *dialog);
  return std::make_unique<ProgressViewImpl>(window);
}

std::unique_ptr<window::RestoreView> QtToolkit::makeRestoreView(window::RestoreDialog& dialog) {
  return std::make_unique<RestoreViewImpl>(dialog, p_);
}

TrayMenuWidget* openTrayMenu() { return openOne<TrayMenuWidget>(); }

ProgressWidget* openProgressWindow() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* w = qobject_cast<ProgressWidget*>(top); w && w->isVisible()) return w;
  return nullptr;
}

RestoreDialogWidget* openRestoreDialog() { return openOne<RestoreDialogWidget>(); }

}  // namespace tw::gui
