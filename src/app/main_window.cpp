#include "app/main_window.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>

#include "app/about_box.h"
#include "app/accessible_interfaces.h"
#include "app/app_images.h"
#include "app/check_window.h"
#include "app/column_list.h"
#include "app/dialogs.h"
#include "app/fitting_label.h"
#include "app/help_key.h"
#include "app/help_system.h"
#include "app/key_number.h"
#include "app/proxy_dialog.h"
#include "app/proxy_memory.h"
#include "app/ui_font.h"
#include "app/utf8_text.h"

namespace td {
namespace {

constexpr int kClientWidth = 587;
constexpr int kClientHeight = 463;
constexpr const char* kFeatureHint = "Features are active when checked to the left";

void setHint(QWidget* widget, const char* hint) {
  widget->setToolTip(QString::fromLatin1(hint));
  widget->setStatusTip(QString::fromLatin1(hint));
}

void setHint(QAction* action, const char* hint) {
  action->setToolTip(QString::fromLatin1(hint));
  action->setStatusTip(QString::fromLatin1(hint));
}

FittingLabel* valueLabel(const char* name) {
  auto* label = new FittingLabel(QStringLiteral("0"));
  label->setObjectName(QString::fromLatin1(name));
  label->setAlignment(Qt::AlignCenter);
  label->setFont(uiFont(15, true));
  return label;
}

QGroupBox* groupAround(const char* caption, QWidget* content) {
  auto* group = new QGroupBox(QString::fromLatin1(caption));
  auto* layout = new QVBoxLayout(group);
  layout->setContentsMargins(3, 2, 3, 3);
  layout->addWidget(content);
  return group;
}

// The width of a box just wide enough for its title in the font (the style asks for more
// than the title needs).
int titleWidth(const QFont& font, const QString& title) {
  return QFontMetrics(font).horizontalAdvance(title) + 12;
}

// A button that shows an action and follows its enabled state. Enter and Return press it
// when it has the focus, as Space does.
QPushButton* buttonFor(QAction* action, const char* name) {
  auto* button = new QPushButton(action->text());
  button->setObjectName(QString::fromLatin1(name));
  button->setStatusTip(action->statusTip());
  button->setToolTip(action->toolTip());
  button->setAutoDefault(true);
  button->setEnabled(action->isEnabled());
  QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
  QObject::connect(action, &QAction::changed, button,
                   [button, action] { button->setEnabled(action->isEnabled()); });
  return button;
}

QString exceptionText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return fromUtf8(error.what());
  } catch (...) {
    return QString();
  }
}

}  // namespace

TForm1::TForm1(DesktopServices desktop, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      desktop_(desktop),
      rpcClient_(std::make_unique<TRPCClient>()),
      service_(*rpcClient_),
      aboutExecutable_(QCoreApplication::applicationFilePath()) {
  installAccessibleInterfaces();
  applyStartupSettings(*rpcClient_);
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromLatin1(kApplicationTitle));
  setWindowIcon(td::windowIcon());
  setFont(uiFont(11));
  setProperty(kHelpContextProperty, kHelpContextDownloaded);

  buildActions();
  buildMenus();
  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(buildTopPanel());
  auto* middle = new QHBoxLayout;
  middle->setSpacing(0);
  nonTryoutList_ = new ColumnList(ConfigurationDisplay::kFeatureRows, 2);
  tryoutList_ = new ColumnList(ConfigurationDisplay::kFeatureRows, 2);
  QWidget* left = buildFeaturePanel(QStringLiteral("Non-Tryout Features"),
                                    QStringLiteral("NonTryoutListView"), nonTryoutList_);
  left->setMinimumWidth(std::max(292, left->minimumSizeHint().width()));
  middle->addWidget(left);
  middle->addWidget(buildFeaturePanel(QStringLiteral("Tryout Features"),
                                      QStringLiteral("TryoutListView"), tryoutList_),
                    1);
  layout->addLayout(middle, 1);
  layout->addWidget(buildBottomPanel());
  setCentralWidget(central);
  buildStatusBar();

  connect(&display_, &ConfigurationDisplay::changed, this, &TForm1::syncLists);
  syncLists();

  verdictTimer_.setSingleShot(true);
  // The verdict is promised to stay for the whole pause: a coarse timer may end it up to 5 %
  // early.
  verdictTimer_.setTimerType(Qt::PreciseTimer);
  connect(&verdictTimer_, &QTimer::timeout, this, &TForm1::verdictShown);
  connect(&runner_, &CallRunner::finished, this, &TForm1::callFinished);
  new HelpKey(desktop_.help, this);  // F1, for this window and the boxes it opens

  // Typing the dongle number comes first; Download follows it, then what the window shows.
  keyNumberEdit_->setFocus();
  setTabOrder(keyNumberEdit_, downloadButton_);
  setTabOrder(downloadButton_, clearButton_);
  setTabOrder(clearButton_, keyTypeList_);
  setTabOrder(keyTypeList_, nonTryoutList_);
  setTabOrder(nonTryoutList_, tryoutList_);

  proxyDialog_ = new TProxyDlg(this);
  connect(proxyDialog_, &TProxyDlg::forgetRequested, this, &TForm1::ForgetProxySettings);
  if (desktop_.proxyMemory != nullptr) loadRememberedProxy();
  // The design's size at the default font; a larger desktop font makes the window grow so
  // that everything still shows whole.
  setFixedSize(QSize(kClientWidth, kClientHeight + menuBar()->sizeHint().height())
                   .expandedTo(minimumSizeHint()));
  if (const QScreen* primary = QGuiApplication::primaryScreen()) {
    move(primary->availableGeometry().center() - rect().center());
  }
}

TForm1::~TForm1() {
  // A lookup of the system's proxy may be waiting on a PAC server; the worker must not.
  if (desktop_.proxyDiscovery != nullptr) desktop_.proxyDiscovery->abandon();
}

QListWidget* TForm1::DongleTypeListView() const {
  return keyTypeList_;
}

QListWidget* TForm1::NonTryoutListView() const {
  return nonTryoutList_;
}

QListWidget* TForm1::TryoutListView() const {
  return tryoutList_;
}

void TForm1::buildActions() {
  exitAction_ = new QAction(QStringLiteral("E&xit"), this);
  exitAction_->setObjectName(QStringLiteral("Exit"));
  exitAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  setHint(exitAction_, "Close the program");
  connect(exitAction_, &QAction::triggered, this, &QWidget::close);

  clearAction_ = new QAction(QStringLiteral("&Clear"), this);
  clearAction_->setObjectName(QStringLiteral("ClearAction"));
  setHint(clearAction_, "Clear the displayed configuration");
  connect(clearAction_, &QAction::triggered, this, &TForm1::Clear);

  downloadAction_ = new QAction(QStringLiteral("&Download"), this);
  downloadAction_->setObjectName(QStringLiteral("DownloadAction"));
  setHint(downloadAction_, "Display Dongle Server configuration for this dongle");
  downloadAction_->setIcon(downloadGlyph());
  downloadAction_->setEnabled(false);
  connect(downloadAction_, &QAction::triggered, this, &TForm1::Download);
}

void TForm1::buildMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->addAction(exitAction_);

  QMenu* proxy = menuBar()->addMenu(QStringLiteral("&Proxy"));
  proxyAction_ = proxy->addAction(QStringLiteral("&Set Up Proxy Server Access"));
  connect(proxyAction_, &QAction::triggered, this, &TForm1::SetUpProxy);

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  QAction* documentation = help->addAction(QStringLiteral("&Documentation"));
  setHint(documentation, "Open the on-line help");
  connect(documentation, &QAction::triggered, this, &TForm1::ShowDocumentation);
  QAction* site = help->addAction(QStringLiteral("&") + QString::fromLatin1(kSiteCaption));
  setHint(site, "Start your web browser and displays the Tandrel web site");
  connect(site, &QAction::triggered, this, &TForm1::OpenWebSite);
  aboutAction_ = help->addAction(QStringLiteral("&About"));
  setHint(aboutAction_, "More information about this program");
  connect(aboutAction_, &QAction::triggered, this, &TForm1::ShowAbout);

  // Download's letter while Download is off (during the start-up check, say).
  downloadUnavailableKey_ = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_D), this);
  connect(downloadUnavailableKey_, &QShortcut::activated, this, &TForm1::downloadUnavailable);

  // F10 opens the first menu, from where the arrow keys reach every entry.
  auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
  connect(menuKey, &QShortcut::activated, this,
          [this] { menuBar()->setActiveAction(menuBar()->actions().constFirst()); });
}

QWidget* TForm1::buildTopPanel() {
  auto* panel = new QFrame;
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  auto* layout = new QHBoxLayout(panel);
  layout->setContentsMargins(3, 2, 3, 3);
  layout->setSpacing(3);

  // Two columns of four rows fit the panel's height; the columns are as wide as the longest
  // edition name.
  keyTypeList_ = new ColumnList(ConfigurationDisplay::kKeyTypeRows, 2);
  keyTypeList_->setObjectName(QStringLiteral("DongleTypeListView"));
  keyTypeList_->setAccessibleName(QStringLiteral("Dongle Type"));
  keyTypeList_->setFont(uiFont(11));
  QStringList editions;
  for (int row = 0; row < ConfigurationDisplay::kKeyTypeRows; ++row) {
    editions << display_.keyTypeRow(row).caption;
  }
  keyTypeList_->setFixedWidth(keyTypeList_->widthFor(editions));
  auto* keyType = groupAround("Dongle Type", keyTypeList_);
  keyType->setObjectName(QStringLiteral("KeyTypeGroupBox4"));
  keyType->setFixedWidth(std::max(keyTypeList_->width() + 8, keyType->minimumSizeHint().width()));
  layout->addWidget(keyType);

  // The boxes are as wide as their titles; Licenses, with two values beside their captions,
  // takes what is left, and the two single counts share one column. Long values shrink
  // until they fit (FittingLabel).
  tdVersionLabel_ = valueLabel("TDVersionLabel");
  auto* version = groupAround("TD Version", tdVersionLabel_);
  setHint(version, "Highest version supported");
  version->setFixedWidth(
      std::max(titleWidth(font(), version->title()), version->minimumSizeHint().width()));
  layout->addWidget(version);

  auto* licenses = new QGroupBox(QStringLiteral("Licenses"));
  auto* grid = new QGridLayout(licenses);
  grid->setContentsMargins(3, 2, 3, 3);
  grid->setHorizontalSpacing(4);
  hardLicense_ = valueLabel("HardLicense");
  softLicense_ = valueLabel("SoftLicense");
  // Each caption is the label of its value, so a screen reader tells them as one (the value's
  // own name says "Hard licenses" and the count) instead of "Hard" and then the value.
  const std::pair<const char*, FittingLabel*> limits[] = {{"Hard", hardLicense_},
                                                          {"Soft", softLicense_}};
  for (int row = 0; row < 2; ++row) {
    auto* caption = new QLabel(QString::fromLatin1(limits[row].first));
    caption->setBuddy(limits[row].second);
    grid->addWidget(caption, row, 0);
    grid->addWidget(limits[row].second, row, 1);
  }
  grid->setColumnStretch(1, 1);
  layout->addWidget(licenses, 1);

  tryoutCountLabel_ = valueLabel("TryoutCountLabel");
  auto* tryout = groupAround("Try Out Count", tryoutCountLabel_);
  setHint(tryout, "Number of Uses Left for Tryout Features");
  visitorLicenseLabel_ = valueLabel("VisitorLicenseLabel");
  auto* visitors = groupAround("Visitor Licenses", visitorLicenseLabel_);
  setHint(visitors, "Number of Visitor Licenses");
  const int countsWidth =
      std::max({titleWidth(font(), tryout->title()), titleWidth(font(), visitors->title()),
                tryout->minimumSizeHint().width(), visitors->minimumSizeHint().width()});
  auto* counts = new QVBoxLayout;
  counts->setSpacing(3);
  for (QGroupBox* box : {tryout, visitors}) {
    box->setFixedWidth(countsWidth);
    counts->addWidget(box);
  }
  layout->addLayout(counts);

  auto* clearPanel = new QFrame;
  clearPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* clearLayout = new QVBoxLayout(clearPanel);
  clearLayout->setContentsMargins(3, 3, 3, 3);
  clearButton_ = buttonFor(clearAction_, "ClearButton");
  // Narrower than the style's smallest push button, which the top panel has no room for.
  clearButton_->setFixedWidth(
      std::max(47, QFontMetrics(font()).horizontalAdvance(QStringLiteral("Clear")) + 16));
  clearLayout->addWidget(clearButton_);
  layout->addWidget(clearPanel, 0, Qt::AlignVCenter);
  // The design's height at the default font, more when a larger font needs it.
  panel->setMinimumHeight(std::max(113, layout->totalMinimumSize().height()));
  return panel;
}

QWidget* TForm1::buildFeaturePanel(const QString& caption, const QString& name, ColumnList* list) {
  list->setObjectName(name);
  list->setAccessibleName(caption);
  list->setFont(uiFont(9));
  setHint(list, kFeatureHint);
  auto* panel = new QWidget;
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(2);
  auto* title = new QLabel(caption);
  title->setFont(uiFont(11, true));
  title->setBuddy(list);
  layout->addWidget(title);
  layout->addWidget(list, 1);
  return panel;
}

QWidget* TForm1::buildBottomPanel() {
  auto* panel = new QFrame;
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  auto* layout = new QHBoxLayout(panel);
  layout->setContentsMargins(12, 4, 12, 4);

  auto* caption = new QLabel(QStringLiteral("Dongle &number"));
  keyNumberEdit_ = new QLineEdit;
  keyNumberEdit_->setObjectName(QStringLiteral("KeyNumberEdit"));
  keyNumberEdit_->setFixedWidth(
      std::max(90, keyNumberEdit_->fontMetrics().horizontalAdvance(QStringLiteral("0000000000"))));
  keyNumberEdit_->setMaxLength(10);
  setHint(keyNumberEdit_, "Type the number of your dongle and press Enter");
  caption->setBuddy(keyNumberEdit_);
  connect(keyNumberEdit_, &QLineEdit::returnPressed, this, &TForm1::ObtainKeyNumber);
  keyNumberEdit_->installEventFilter(this);
  layout->addWidget(caption);
  layout->addWidget(keyNumberEdit_);
  layout->addStretch(1);

  downloadButton_ = buttonFor(downloadAction_, "DownloadButton");
  downloadButton_->setFont(uiFont(13, true));
  downloadButton_->setIcon(downloadAction_->icon());
  // The arrow is twice as tall as a line of the button's text, and no less than the design's
  // 32 pixels.
  const int arrow = std::max(32, downloadButton_->fontMetrics().height() * 2);
  downloadButton_->setIconSize(QSize(arrow, arrow));
  downloadButton_->setFixedSize(QSize(161, 65).expandedTo(downloadButton_->sizeHint()));
  layout->addWidget(downloadButton_);
  layout->addStretch(1);
  // The design's height at the default font, more when a larger font needs it.
  panel->setMinimumHeight(std::max(77, layout->totalMinimumSize().height()));
  return panel;
}

void TForm1::buildStatusBar() {
  // Panel 0 is the status bar's message area, where hints show; 1 and 2 stay beside it.
  serverPanel_ = new QLabel(QStringLiteral("Cannot reach Dongle Server"));
  serverPanel_->setObjectName(QStringLiteral("StatusPanel1"));
  serverPanel_->setFixedWidth(std::max(150, serverPanel_->fontMetrics().horizontalAdvance(
                                                QStringLiteral("Dongle Server Unavailable")) +
                                                8));
  // What the window is doing, or has just done, in words; it shares panel 0 with the hints.
  activityPanel_ = new QLabel;
  activityPanel_->setObjectName(QStringLiteral("ActivityPanel"));
  statusBar()->addWidget(activityPanel_, 1);
  keyPanel_ = new QLabel;
  keyPanel_->setObjectName(QStringLiteral("StatusPanel2"));
  keyPanel_->setMinimumWidth(
      QFontMetrics(font()).horizontalAdvance(QStringLiteral("Dongle #65535")) + 12);
  statusBar()->setObjectName(QStringLiteral("StatusBar1"));
  statusBar()->setSizeGripEnabled(false);  // the window has a fixed size
  statusBar()->addPermanentWidget(serverPanel_);
  statusBar()->addPermanentWidget(keyPanel_);
}

QString TForm1::statusPanelText(int panel) const {
  switch (panel) {
    case 0:
      return statusBar()->currentMessage().isEmpty() ? activityPanel_->text()
                                                     : statusBar()->currentMessage();
    case 1:
      return serverPanel_->text();
    case 2:
      return keyPanel_->text();
    default:
      return QString();
  }
}

void TForm1::syncLists() {
  for (int row = 0; row < ConfigurationDisplay::kKeyTypeRows; ++row) {
    const ConfigurationDisplay::Row& shown = display_.keyTypeRow(row);
    keyTypeList_->setRow(row, shown.caption, shown.marked);
  }
  for (int row = 0; row < ConfigurationDisplay::kFeatureRows; ++row) {
    const ConfigurationDisplay::Row& nonTryout = display_.featureRow(FeatureList::NonTryout, row);
    nonTryoutList_->setRow(row, nonTryout.caption, nonTryout.marked);
    const ConfigurationDisplay::Row& tryout = display_.featureRow(FeatureList::Tryout, row);
    tryoutList_->setRow(row, tryout.caption, tryout.marked);
  }
  const std::pair<FittingLabel*, QString> labels[] = {
      {tdVersionLabel_, display_.tdVersion()},
      {hardLicense_, display_.hardLimit()},
      {softLicense_, display_.softLimit()},
      {tryoutCountLabel_, display_.tryoutCount()},
      {visitorLicenseLabel_, display_.visitorLicenses()}};
  const QString names[] = {QStringLiteral("TD Version"), QStringLiteral("Hard licenses"),
                           QStringLiteral("Soft licenses"), QStringLiteral("Try Out Count"),
                           QStringLiteral("Visitor Licenses")};
  for (std::size_t index = 0; index < std::size(labels); ++index) {
    const auto& [label, value] = labels[index];
    label->setText(value);
    // A screen reader tells the values apart by name; the number is part of it. Setting a
    // name tells it anew, so only a new one is set.
    const QString name = names[index] + QLatin1Char(' ') + value;
    if (label->accessibleName() != name) label->setAccessibleName(name);
  }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // Alt and a letter is a menu's or a button's; while that button is off, the letter must
  // not end up in the dongle number.
  if (watched == keyNumberEdit_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->modifiers().testFlag(Qt::AltModifier)) {
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Restoring a minimised window shows it again; only the first show checks. The check runs
  // once the window is on screen, not inside the show event.
  if (shownOnce_) return;
  shownOnce_ = true;
  QMetaObject::invokeMethod(this, &TForm1::FormShow, Qt::QueuedConnection);
}

void TForm1::closeEvent(QCloseEvent* event) {
  // Whatever was under way ends here: the call's socket is shut down and its result dropped,
  // and nothing that would have followed it (a box, the next call) happens.
  runner_.abandon();
  if (desktop_.proxyDiscovery != nullptr) desktop_.proxyDiscovery->abandon();
  verdictTimer_.stop();
  checkWindow_.reset();
  endBusyCursor();
  enterStep(Step::Idle);
  setActivity(QString());
  QMainWindow::closeEvent(event);
}

void TForm1::enterStep(Step step) {
  const bool wasBusy = busy();
  if (!wasBusy && step != Step::Idle) keepFocus();
  step_ = step;
  updateActions();
  if (wasBusy != busy()) {
    QAccessible::State changed;
    changed.busy = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
  }
  if (!busy() && wasBusy) restoreFocus();
}

void TForm1::keepFocus() {
  // The buttons switch off while the window is busy, and Qt would pass the focus on to the
  // next control, and again as that one switches off. The focus waits in the dongle number
  // entry, which stays on, and comes back when the window is idle again.
  QWidget* focused = QApplication::focusWidget();
  focusBeforeCall_ = focused && isAncestorOf(focused) ? focused : nullptr;
  if (focused == downloadButton_ || focused == clearButton_) keyNumberEdit_->setFocus();
}

void TForm1::restoreFocus() {
  QWidget* previous = focusBeforeCall_.data();
  if (previous && previous->isEnabled() && previous->isVisible()) previous->setFocus();
}

void TForm1::setActivity(const QString& text) {
  activityPanel_->setText(text);
}

void TForm1::downloadUnavailable() {
  // Download's letter while Download is off: say why, rather than nothing.
  QApplication::beep();
  if (busy()) {
    setActivity(QStringLiteral("Download is possible once the present call has ended"));
  } else {
    setActivity(QStringLiteral("Download needs a reachable Dongle Server and a dongle number"));
  }
}

void TForm1::updateActions() {
  // Exit, the help and the web site stay available while the window is busy; closing it
  // aborts the call in progress.
  const bool idle = step_ == Step::Idle;
  downloadAction_->setEnabled(idle && downloadAllowed_);
  downloadUnavailableKey_->setEnabled(!downloadAction_->isEnabled());
  clearAction_->setEnabled(idle);
  proxyAction_->setEnabled(idle && !memoryBusy_);
  aboutAction_->setEnabled(idle);
}

void TForm1::startCall(Step step, CallRunner::Work work) {
  enterStep(step);
  runner_.start(std::move(work));
}

void TForm1::callFinished(const CallOutcome& outcome) {
  switch (step_) {
    case Step::Probe:
      probeFinished(outcome);
      break;
    case Step::TryoutCatalogue:
      catalogueFinished(FeatureList::Tryout, outcome);
      break;
    case Step::NonTryoutCatalogue:
      catalogueFinished(FeatureList::NonTryout, outcome);
      break;
    case Step::Record:
      recordFinished(outcome);
      break;
    case Step::Idle:
    case Step::Verdict:
      break;
  }
}

void TForm1::endBusyCursor() {
  busyCursor_.reset();
}

void TForm1::FormShow() {
  if (busy()) return;
  if (memoryBusy_) {
    checkAfterMemory_ = true;
    return;
  }
  checkWindow_ = std::make_unique<TInternetCheck>(this);
  checkWindow_->show();
  if (reachability_.probePassed()) {
    setActivity(QStringLiteral("Checking the Dongle Server\u2026"));
    enterStep(Step::Probe);
    probeFinished(CallOutcome{});
    return;
  }
  busyCursor_.emplace(desktop_.cursor);
  setActivity(QStringLiteral("Checking the Dongle Server\u2026"));
  // While no proxy is typed the check, and the calls after it, go the system's way. The
  // lookup runs on the worker with the probe: a PAC file may take its time.
  IProxyDiscovery* discovery = typedProxy_ ? nullptr : desktop_.proxyDiscovery;
  probeProxy_ = std::make_shared<std::optional<SystemProxy>>();
  startCall(Step::Probe, [this, discovery, found = probeProxy_, url = serviceUrlOf(*rpcClient_)] {
    if (discovery != nullptr) {
      *found = chooseSystemProxy(discovery->lookUp(url));
      applySystemProxy(**found, *rpcClient_);
    }
    service_.probe();
    return RpcStructPtr();
  });
}

void TForm1::probeFinished(const CallOutcome& outcome) {
  endBusyCursor();
  if (probeProxy_ && probeProxy_->has_value()) {
    const std::optional<QString> notice = systemProxy_.update(**probeProxy_);
    proxyDialog_->setSystemProxy(systemProxy_.current());
    probeProxy_.reset();
    if (notice) {
      desktop_.dialogs.showMessage(QStringLiteral("Proxy"), *notice);
      if (step_ != Step::Probe) return;  // closed while the box was open
    }
  }
  if (outcome.failure) {
    reachability_.resetProbe();
    desktop_.dialogs.showMessage(QStringLiteral("Error"), exceptionText(outcome.failure));
    if (step_ != Step::Probe) return;  // closed while the box was open
  } else {
    reachability_.setProbePassed(true);
  }
  showVerdict();
}

void TForm1::showVerdict() {
  enterStep(Step::Verdict);
  checkWindow_->showVerdict(reachability_.probePassed());
  // The verdict stays readable for the pause; the window keeps painting meanwhile.
  verdictTimer_.start(verdictPauseMs_);
}

void TForm1::verdictShown() {
  checkWindow_.reset();
  const bool passed = reachability_.probePassed();
  serverReachable_ = passed;
  if (passed) {
    serverPanel_->setText(QStringLiteral("Dongle Server Available"));
    applyDownloadRule();
    startCatalogueLoad();
    return;
  }
  serverPanel_->setText(QStringLiteral("Dongle Server Unavailable"));
  reachability_.resetProbe();
  desktop_.dialogs.showWithHelp(Dialogs::Kind::Error, ReachabilityCheck::unreachableMessage(),
                                kHelpContextUnreachable);
  if (step_ != Step::Verdict) return;  // closed while the box was open
  finishStartupCheck();
}

void TForm1::startCatalogueLoad() {
  busyCursor_.emplace(desktop_.cursor);
  setActivity(QStringLiteral("Loading the feature lists\u2026"));
  startCall(Step::TryoutCatalogue, [this] { return service_.getTryoutFeaturesList(); });
}

void TForm1::catalogueFinished(FeatureList list, const CallOutcome& outcome) {
  const Step step = step_;
  std::optional<QString> failure;
  if (outcome.failure) {
    failure = exceptionText(outcome.failure);
  } else {
    currentRecord_ = outcome.value;
    try {
      display_.setFeatureCaptions(*outcome.value, list);
    } catch (const std::exception& error) {
      failure = fromUtf8(error.what());
    }
  }
  if (!failure && list == FeatureList::Tryout) {
    startCall(Step::NonTryoutCatalogue, [this] { return service_.getNonTryoutFeaturesList(); });
    return;
  }
  endBusyCursor();
  if (failure) {
    desktop_.dialogs.showMessage(QStringLiteral("Error"), *failure);
    if (step_ != step) return;  // closed while the box was open
  }
  finishStartupCheck();
}

void TForm1::finishStartupCheck() {
  display_.replaceUndefinedCaptions();
  startupChecked_ = true;
  setActivity(serverReachable_ ? QStringLiteral("Ready") : QString());
  enterStep(Step::Idle);
  emit startupCheckFinished();
  emit workFinished();
}

bool TForm1::ObtainKeyNumber() {
  const std::optional<std::uint16_t> keyNumber = parseKeyNumber(keyNumberEdit_->text());
  if (!keyNumber) {
    desktop_.dialogs.showError(QString::fromLatin1(kKeyNumberMessage));
    return false;
  }
  currentKeyNumber_ = *keyNumber;
  keyNumberObtained_ = true;
  keyPanel_->setText(QStringLiteral("Dongle #%1").arg(currentKeyNumber_));
  applyDownloadRule();
  return true;
}

void TForm1::presetKeyNumber(std::uint16_t keyNumber) {
  keyNumberEdit_->setText(QString::number(keyNumber));
  ObtainKeyNumber();
}

void TForm1::applyDownloadRule() {
  // Nothing disables Download again once it is on; a busy window only holds it off.
  if (serverReachable_ && keyNumberObtained_) downloadAllowed_ = true;
  updateActions();
}

void TForm1::Download() {
  if (busy() || !ObtainKeyNumber()) return;
  const auto keyNumber = static_cast<std::uint16_t>(currentKeyNumber_);
  busyCursor_.emplace(desktop_.cursor);
  setActivity(QStringLiteral("Downloading dongle #%1\u2026").arg(keyNumber));
  startCall(Step::Record, [this, keyNumber] { return service_.getDongleRecord(keyNumber); });
}

void TForm1::recordFinished(const CallOutcome& outcome) {
  endBusyCursor();
  std::optional<QString> failure;
  if (outcome.failure) {
    failure = exceptionText(outcome.failure);
  } else {
    currentRecord_ = outcome.value;
    try {
      KeyService::refuseErrorMember(*outcome.value);
      display_.showRecord(*outcome.value);
    } catch (const std::exception& error) {
      failure = fromUtf8(error.what());
    }
  }
  setActivity(failure ? QStringLiteral("Download of dongle #%1 failed").arg(currentKeyNumber_)
                      : QStringLiteral("Dongle #%1 downloaded").arg(currentKeyNumber_));
  enterStep(Step::Idle);
  if (failure) {
    showError(*failure);
  } else {
    applyDownloadRule();
    desktop_.dialogs.showWithHelp(Dialogs::Kind::Information,
                                  QString::fromLatin1(kDownloadedMessage), kHelpContextDownloaded);
  }
  restoreFocus();  // a box returns the focus to where it was when the box opened
  emit workFinished();
}

void TForm1::showError(const QString& text) {
  desktop_.dialogs.showError(text);
}

void TForm1::Clear() {
  display_.clear();
}

void TForm1::SetUpProxy() {
  if (busy()) return;
  if (desktop_.dialogs.runModal(*proxyDialog_) != QDialog::Accepted) return;
  const ProxySettings settings = proxyDialog_->settings();
  try {
    applyProxySettings(settings, *rpcClient_);
  } catch (const std::exception& error) {
    showError(fromUtf8(error.what()));
    return;
  }
  typedProxy_ = settings.useProxy;
  reachability_.resetProbe();
  keepOrForgetProxy(settings);
  FormShow();
}

void TForm1::keepOrForgetProxy(const ProxySettings& settings) {
  ProxyMemory* memory = desktop_.proxyMemory;
  // Leaving "Remember" off changes nothing unless settings were remembered before: then
  // the user no longer wants them kept.
  if (memory == nullptr || (!settings.remember && !memory->remembered())) return;
  memoryBusy_ = true;
  updateActions();
  const QPointer<TForm1> self(this);
  const auto finished = [self](bool complete, const QString& note) {
    if (self) self->memoryFinished(complete, note);
  };
  if (settings.remember) {
    memory->remember(settings, finished);
  } else {
    memory->forget(finished);
  }
}

void TForm1::ForgetProxySettings() {
  if (desktop_.proxyMemory == nullptr || memoryBusy_) return;
  memoryBusy_ = true;
  updateActions();
  const QPointer<TForm1> self(this);
  desktop_.proxyMemory->forget([self](bool complete, const QString& note) {
    if (!self) return;
    self->proxyDialog_->RememberCheckBox()->setChecked(false);
    self->memoryFinished(complete, note);
  });
}

void TForm1::memoryFinished(bool complete, const QString& note) {
  memoryBusy_ = false;
  proxyDialog_->setRemembered(desktop_.proxyMemory->remembered());
  proxyDialog_->setMemoryNote(note);
  updateActions();
  // What could not be kept is said once, in a box; the dialog's note keeps saying it.
  if (!complete && !proxyDialog_->isVisible()) {
    desktop_.dialogs.showMessage(QStringLiteral("Proxy Server Settings"), note);
  }
  if (checkAfterMemory_) {
    checkAfterMemory_ = false;
    FormShow();
  }
}

void TForm1::loadRememberedProxy() {
  memoryBusy_ = true;
  updateActions();
  setActivity(QStringLiteral("Reading the remembered proxy settings\u2026"));
  const QPointer<TForm1> self(this);
  desktop_.proxyMemory->load(
      [self](const std::optional<ProxySettings>& settings, const QString& note) {
        if (self) self->rememberedProxyLoaded(settings, note);
      });
}

void TForm1::rememberedProxyLoaded(const std::optional<ProxySettings>& settings,
                                   const QString& note) {
  memoryBusy_ = false;
  QString shown = note;
  if (settings) {
    proxyDialog_->setSettings(*settings);
    proxyDialog_->setRemembered(true);
    try {
      applyProxySettings(*settings, *rpcClient_);
      typedProxy_ = settings->useProxy;
    } catch (const std::exception& error) {
      // A file edited by hand: the dialog shows what is wrong, and the system's way is used.
      applyProxySettings(ProxySettings{}, *rpcClient_);
      shown =
          QStringLiteral("The remembered settings are not used: %1").arg(fromUtf8(error.what()));
    }
  }
  proxyDialog_->setMemoryNote(shown);
  setActivity(QString());
  updateActions();
  if (checkAfterMemory_) {
    checkAfterMemory_ = false;
    FormShow();
  }
}

void TForm1::ShowAbout() {
  TVersionAwareAbout about(this, aboutExecutable_);
  desktop_.dialogs.runModal(about);
}

void TForm1::ShowDocumentation() {
  desktop_.help.showContents();
}

void TForm1::OpenWebSite() {
  desktop_.help.openUrl(QString::fromLatin1(kSiteUrl));
}

}  // namespace td
