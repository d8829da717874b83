#include "app/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>

#include "app/about_box.h"
#include "app/app_images.h"
#include "app/busy_cursor.h"
#include "app/check_window.h"
#include "app/code_page_text.h"
#include "app/dialogs.h"
#include "app/help_system.h"
#include "app/key_number.h"
#include "app/proxy_dialog.h"
#include "app/ui_font.h"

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

QLabel* valueLabel(const char* name) {
  auto* label = new QLabel(QStringLiteral("0"));
  label->setObjectName(QString::fromLatin1(name));
  label->setAlignment(Qt::AlignCenter);
  label->setFont(uiFont(15, true));
  return label;
}

QGroupBox* groupAround(const char* caption, QWidget* content) {
  auto* group = new QGroupBox(QString::fromLatin1(caption));
  auto* layout = new QVBoxLayout(group);
  layout->setContentsMargins(4, 2, 4, 4);
  layout->addWidget(content);
  return group;
}

// A read-only list in list style: rows flow top to bottom and wrap into columns.
QListWidget* newList(const char* name, int rows, const QFont& font, int columnWidth) {
  auto* list = new QListWidget;
  list->setObjectName(QString::fromLatin1(name));
  list->setFont(font);
  list->setViewMode(QListView::ListMode);
  list->setFlow(QListView::TopToBottom);
  list->setWrapping(true);
  list->setResizeMode(QListView::Adjust);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionMode(QAbstractItemView::NoSelection);
  list->setFocusPolicy(Qt::NoFocus);
  list->setIconSize(QSize(12, 12));
  list->setUniformItemSizes(true);
  if (columnWidth > 0) list->setGridSize(QSize(columnWidth, QFontMetrics(font).height() + 4));
  for (int row = 0; row < rows; ++row) list->addItem(QString());
  return list;
}

QString exceptionText(const std::exception* error) {
  return error ? fromCodePage(error->what()) : QString();
}

}  // namespace

TForm1::TForm1(DesktopServices desktop, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      desktop_(desktop),
      rpcClient_(std::make_unique<TRPCClient>()),
      service_(*rpcClient_),
      reachability_(service_, runner_, desktop.cursor, desktop.dialogs),
      aboutExecutable_(QCoreApplication::applicationFilePath()) {
  applyStartupSettings(*rpcClient_);
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromLatin1(kApplicationTitle));
  setWindowIcon(windowIcon());
  setFont(uiFont(11));

  buildActions();
  buildMenus();
  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(buildTopPanel());
  auto* middle = new QHBoxLayout;
  middle->setSpacing(0);
  QWidget* left = buildFeaturePanel(
      QStringLiteral("Non-Tryout Features"),
      nonTryoutList_ =
          newList("NonTryoutListView", ConfigurationDisplay::kFeatureRows, uiFont(9), 180));
  left->setFixedWidth(292);
  middle->addWidget(left);
  middle->addWidget(
      buildFeaturePanel(QStringLiteral("Tryout Features"),
                        tryoutList_ = newList("TryoutListView", ConfigurationDisplay::kFeatureRows,
                                              uiFont(9), 180)),
      1);
  layout->addLayout(middle, 1);
  layout->addWidget(buildBottomPanel());
  setCentralWidget(central);
  buildStatusBar();

  for (QListWidget* list : {nonTryoutList_, tryoutList_}) setHint(list, kFeatureHint);
  connect(&display_, &ConfigurationDisplay::changed, this, &TForm1::syncLists);
  syncLists();

  proxyDialog_ = new TProxyDlg(this);
  setFixedSize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
  if (const QScreen* primary = QGuiApplication::primaryScreen()) {
    move(primary->availableGeometry().center() - rect().center());
  }
}

TForm1::~TForm1() = default;

void TForm1::buildActions() {
  exitAction_ = new QAction(QStringLiteral("Exit"), this);
  exitAction_->setObjectName(QStringLiteral("Exit"));
  setHint(exitAction_, "Close the program");
  connect(exitAction_, &QAction::triggered, this, &QWidget::close);

  clearAction_ = new QAction(QStringLiteral("Clear"), this);
  clearAction_->setObjectName(QStringLiteral("ClearAction"));
  setHint(clearAction_, "Clear the displayed configuration");
  connect(clearAction_, &QAction::triggered, this, &TForm1::Clear);

  downloadAction_ = new QAction(QStringLiteral("Download"), this);
  downloadAction_->setObjectName(QStringLiteral("DownloadAction"));
  setHint(downloadAction_, "Display Dongle Server configuration for this dongle");
  downloadAction_->setIcon(downloadGlyph());
  downloadAction_->setEnabled(false);
  connect(downloadAction_, &QAction::triggered, this, &TForm1::Download);
}

void TForm1::buildMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
  file->addAction(exitAction_);

  QMenu* proxy = menuBar()->addMenu(QStringLiteral("Proxy"));
  connect(proxy->addAction(QStringLiteral("Set Up Proxy Server Access")), &QAction::triggered, this,
          &TForm1::SetUpProxy);

  QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
  QAction* documentation = help->addAction(QStringLiteral("Documentation"));
  setHint(documentation, "Open the on-line help");
  connect(documentation, &QAction::triggered, this, &TForm1::ShowDocumentation);
  QAction* site = help->addAction(QString::fromLatin1(kSiteCaption));
  setHint(site, "Start your web browser and displays the Tandrel web site");
  connect(site, &QAction::triggered, this, &TForm1::OpenWebSite);
  QAction* about = help->addAction(QStringLiteral("About"));
  setHint(about, "More information about this program");
  connect(about, &QAction::triggered, this, &TForm1::ShowAbout);
}

QWidget* TForm1::buildTopPanel() {
  auto* panel = new QFrame;
  panel->setFixedHeight(113);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  auto* layout = new QHBoxLayout(panel);
  layout->setContentsMargins(4, 2, 4, 4);
  layout->setSpacing(4);

  // Two columns of four rows: the eight editions fit the panel's height without scrolling.
  keyTypeList_ = newList("DongleTypeListView", ConfigurationDisplay::kKeyTypeRows, uiFont(11), 94);
  keyTypeList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* keyType = groupAround("Dongle Type", keyTypeList_);
  keyType->setObjectName(QStringLiteral("KeyTypeGroupBox4"));
  keyType->setFixedWidth(200);
  layout->addWidget(keyType);

  tdVersionLabel_ = valueLabel("TDVersionLabel");
  auto* version = groupAround("TD Version", tdVersionLabel_);
  setHint(version, "Highest version supported");
  version->setFixedWidth(66);
  layout->addWidget(version);

  auto* licenses = new QGroupBox(QStringLiteral("Licenses"));
  auto* grid = new QGridLayout(licenses);
  grid->setContentsMargins(4, 2, 4, 4);
  hardLicense_ = valueLabel("HardLicense");
  softLicense_ = valueLabel("SoftLicense");
  grid->addWidget(new QLabel(QStringLiteral("Hard")), 0, 0);
  grid->addWidget(hardLicense_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Soft")), 1, 0);
  grid->addWidget(softLicense_, 1, 1);
  licenses->setFixedWidth(78);
  layout->addWidget(licenses);

  tryoutCountLabel_ = valueLabel("TryoutCountLabel");
  auto* tryout = groupAround("Try Out Count", tryoutCountLabel_);
  setHint(tryout, "Number of Uses Left for Tryout Features");
  tryout->setFixedWidth(76);
  layout->addWidget(tryout);

  visitorLicenseLabel_ = valueLabel("VisitorLicenseLabel");
  auto* visitors = groupAround("Visitor Licenses", visitorLicenseLabel_);
  setHint(visitors, "Number of Visitor Licenses");
  visitors->setFixedWidth(84);
  layout->addWidget(visitors);

  auto* clearPanel = new QFrame;
  clearPanel->setFixedWidth(55);
  clearPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* clearLayout = new QVBoxLayout(clearPanel);
  clearLayout->setContentsMargins(3, 3, 3, 3);
  auto* clearButton = new QPushButton;
  clearButton->setObjectName(QStringLiteral("ClearButton"));
  clearButton->setText(clearAction_->text());
  clearButton->setStatusTip(clearAction_->statusTip());
  clearButton->setToolTip(clearAction_->toolTip());
  connect(clearButton, &QPushButton::clicked, clearAction_, &QAction::trigger);
  clearLayout->addWidget(clearButton);
  layout->addWidget(clearPanel, 0, Qt::AlignVCenter);
  return panel;
}

QWidget* TForm1::buildFeaturePanel(const QString& caption, QListWidget* list) {
  auto* panel = new QWidget;
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(2);
  auto* title = new QLabel(caption);
  title->setFont(uiFont(11, true));
  layout->addWidget(title);
  layout->addWidget(list, 1);
  return panel;
}

QWidget* TForm1::buildBottomPanel() {
  auto* panel = new QFrame;
  panel->setFixedHeight(77);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  auto* layout = new QHBoxLayout(panel);
  layout->setContentsMargins(12, 4, 12, 4);

  auto* caption = new QLabel(QStringLiteral("Dongle number"));
  keyNumberEdit_ = new QLineEdit;
  keyNumberEdit_->setObjectName(QStringLiteral("KeyNumberEdit"));
  keyNumberEdit_->setFixedWidth(90);
  keyNumberEdit_->setMaxLength(10);
  setHint(keyNumberEdit_, "Type the number of your dongle and press Enter");
  caption->setBuddy(keyNumberEdit_);
  connect(keyNumberEdit_, &QLineEdit::returnPressed, this, &TForm1::ObtainKeyNumber);
  layout->addWidget(caption);
  layout->addWidget(keyNumberEdit_);
  layout->addStretch(1);

  downloadButton_ = new QPushButton;
  downloadButton_->setObjectName(QStringLiteral("DownloadButton"));
  downloadButton_->setFixedSize(161, 65);
  downloadButton_->setFont(uiFont(13, true));
  downloadButton_->setIcon(downloadAction_->icon());
  downloadButton_->setIconSize(QSize(32, 32));
  downloadButton_->setText(downloadAction_->text());
  downloadButton_->setStatusTip(downloadAction_->statusTip());
  downloadButton_->setToolTip(downloadAction_->toolTip());
  downloadButton_->setEnabled(downloadAction_->isEnabled());
  connect(downloadButton_, &QPushButton::clicked, downloadAction_, &QAction::trigger);
  connect(downloadAction_, &QAction::changed, downloadButton_,
          [this] { downloadButton_->setEnabled(downloadAction_->isEnabled()); });
  layout->addWidget(downloadButton_);
  layout->addStretch(1);
  return panel;
}

void TForm1::buildStatusBar() {
  // Panel 0 is the status bar's message area, where hints show; 1 and 2 stay beside it.
  serverPanel_ = new QLabel(QStringLiteral("Cannot reach Dongle Server"));
  serverPanel_->setObjectName(QStringLiteral("StatusPanel1"));
  serverPanel_->setFixedWidth(150);
  keyPanel_ = new QLabel;
  keyPanel_->setObjectName(QStringLiteral("StatusPanel2"));
  keyPanel_->setMinimumWidth(
      QFontMetrics(font()).horizontalAdvance(QStringLiteral("Dongle #65535")) + 12);
  statusBar()->setObjectName(QStringLiteral("StatusBar1"));
  statusBar()->addPermanentWidget(serverPanel_);
  statusBar()->addPermanentWidget(keyPanel_);
}

QString TForm1::statusPanelText(int panel) const {
  switch (panel) {
    case 0:
      return statusBar()->currentMessage();
    case 1:
      return serverPanel_->text();
    case 2:
      return keyPanel_->text();
    default:
      return QString();
  }
}

void TForm1::syncLists() {
  const QIcon mark = checkMarkImage();
  auto sync = [&](QListWidget* list, int rows, auto rowAt) {
    for (int row = 0; row < rows; ++row) {
      const ConfigurationDisplay::Row& shown = rowAt(row);
      QListWidgetItem* item = list->item(row);
      item->setText(shown.caption);
      item->setIcon(shown.marked ? mark : QIcon());
      item->setData(Qt::UserRole, shown.marked);
    }
  };
  sync(
      keyTypeList_, ConfigurationDisplay::kKeyTypeRows, [&](int row) -> const auto& {
        return display_.keyTypeRow(row);
      });
  sync(
      nonTryoutList_, ConfigurationDisplay::kFeatureRows, [&](int row) -> const auto& {
        return display_.featureRow(FeatureList::NonTryout, row);
      });
  sync(
      tryoutList_, ConfigurationDisplay::kFeatureRows, [&](int row) -> const auto& {
        return display_.featureRow(FeatureList::Tryout, row);
      });
  tdVersionLabel_->setText(display_.tdVersion());
  hardLicense_->setText(display_.hardLimit());
  softLicense_->setText(display_.softLimit());
  tryoutCountLabel_->setText(display_.tryoutCount());
  visitorLicenseLabel_->setText(display_.visitorLicenses());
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
  closing_ = true;
  QMainWindow::closeEvent(event);
}

void TForm1::FormShow() {
  runReachabilityCheck();
  if (closing_) return;
  if (serverReachable_) loadCatalogues();
  if (closing_) return;
  display_.replaceUndefinedCaptions();
  startupChecked_ = true;
  emit startupCheckFinished();
}

void TForm1::runReachabilityCheck() {
  bool passed = false;
  {
    TInternetCheck check(this);
    check.show();
    check.repaint();
    passed = reachability_.probe();
    if (closing_) return;
    check.showVerdict(passed);
    CallRunner::pause(verdictPauseMs_);
  }
  if (closing_) return;
  serverReachable_ = passed;
  if (passed) {
    serverPanel_->setText(QStringLiteral("Dongle Server Available"));
    applyDownloadRule();
    return;
  }
  serverPanel_->setText(QStringLiteral("Dongle Server Unavailable"));
  reachability_.resetProbe();
  desktop_.dialogs.showWithHelp(Dialogs::Kind::Error, ReachabilityCheck::unreachableMessage(),
                                kHelpContextUnreachable);
}

void TForm1::loadCatalogues() {
  try {
    BusyCursor busy(desktop_.cursor);
    RpcStructPtr tryout = runner_.run([this] { return service_.getTryoutFeaturesList(); });
    currentRecord_ = tryout;
    display_.setFeatureCaptions(*tryout, FeatureList::Tryout);
    RpcStructPtr nonTryout = runner_.run([this] { return service_.getNonTryoutFeaturesList(); });
    currentRecord_ = nonTryout;
    display_.setFeatureCaptions(*nonTryout, FeatureList::NonTryout);
  } catch (const std::exception& error) {
    if (!closing_) desktop_.dialogs.showMessage(QStringLiteral("Error"), exceptionText(&error));
  } catch (...) {
    if (!closing_) desktop_.dialogs.showMessage(QStringLiteral("Error"), QString());
  }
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
  // Nothing disables Download again once it is on.
  if (serverReachable_ && keyNumberObtained_) downloadAction_->setEnabled(true);
}

void TForm1::Download() {
  if (!ObtainKeyNumber()) return;
  const auto keyNumber = static_cast<std::uint16_t>(currentKeyNumber_);
  try {
    BusyCursor busy(desktop_.cursor);
    RpcStructPtr record = runner_.run([&] { return service_.getDongleRecord(keyNumber); });
    currentRecord_ = record;
    KeyService::refuseErrorMember(*record);
    display_.showRecord(*record);
  } catch (const std::exception& error) {
    showError(&error);
    return;
  } catch (...) {
    showError(nullptr);
    return;
  }
  if (closing_) return;
  applyDownloadRule();
  desktop_.dialogs.showWithHelp(Dialogs::Kind::Information, QString::fromLatin1(kDownloadedMessage),
                                kHelpContextDownloaded);
}

void TForm1::showError(const std::exception* error) {
  if (!closing_) desktop_.dialogs.showError(exceptionText(error));
}

void TForm1::Clear() {
  display_.clear();
}

void TForm1::SetUpProxy() {
  if (desktop_.dialogs.runModal(*proxyDialog_) != QDialog::Accepted) return;
  try {
    applyProxySettings(proxyDialog_->settings(), *rpcClient_);
  } catch (const std::exception& error) {
    showError(&error);
    return;
  }
  reachability_.resetProbe();
  FormShow();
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
