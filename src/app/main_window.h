#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/busy_cursor.h"
#include "app/call_runner.h"
#include "app/configuration_display.h"
#include "app/key_service.h"
#include "app/proxy_settings.h"
#include "app/reachability_check.h"
#include "app/system_proxy.h"
#include "xmlrpc/rpc_client.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QShortcut;

namespace td {

class ColumnList;
class Dialogs;
class FittingLabel;
class HelpSystem;
class ProxyMemory;
class TInternetCheck;
class TProxyDlg;

// The parts of the desktop the window uses, given from outside so that tests can stand in.
struct DesktopServices {
  Dialogs& dialogs;
  HelpSystem& help;
  CursorControl& cursor;
  // The system's proxy, followed while no proxy is typed; without one the calls go direct.
  IProxyDiscovery* proxyDiscovery = nullptr;
  // Proxy settings kept between runs; without it nothing is kept.
  ProxyMemory* proxyMemory = nullptr;
};

// The main window: it shows one key's configuration and runs the service calls of its
// actions on a worker, one at a time. While calls run the window is busy: it keeps painting
// and the animation plays, but the actions that would start other calls or change what is
// shown are off until the last result is in; closing it aborts the call in progress. The
// rules of what is shown live in ConfigurationDisplay, the calls in KeyService.
class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr const char* kSiteCaption = "www.tandrel.example";
  static constexpr const char* kSiteUrl = "https://www.tandrel.example/";
  static constexpr const char* kDownloadedMessage =
      "The configuration for your dongle has been retrieved\nfrom the Dongle Server and is "
      "now being displayed.";
  static constexpr const char* kKeyNumberMessage =
      "Enter the number of your dongle, a whole number from 0 to 65535.";
  static constexpr int kDefaultVerdictPauseMs = 2000;

  explicit TForm1(DesktopServices desktop, QWidget* parent = nullptr);
  ~TForm1() override;

  TRPCClient& RPCClient() { return *rpcClient_; }
  ConfigurationDisplay& display() { return display_; }
  TProxyDlg& ProxyDlg() { return *proxyDialog_; }
  const RpcStructPtr& CurrentRecord() const { return currentRecord_; }
  std::uint32_t CurrentKeyNumber() const { return currentKeyNumber_; }
  bool ServerReachable() const { return serverReachable_; }
  ReachabilityCheck& reachability() { return reachability_; }
  QString statusPanelText(int panel) const;
  // True from the start of a group of calls (or of the reachability check) until its
  // outcome has been shown. Assistive tools see it as the window's busy state, and the
  // status bar says what is running.
  bool busy() const { return step_ != Step::Idle; }

  QAction* DownloadAction() const { return downloadAction_; }
  QAction* ClearAction() const { return clearAction_; }
  QAction* ExitAction() const { return exitAction_; }
  QAction* ProxyAction() const { return proxyAction_; }
  QLineEdit* KeyNumberEdit() const { return keyNumberEdit_; }
  QPushButton* DownloadButton() const { return downloadButton_; }
  QListWidget* DongleTypeListView() const;
  QListWidget* NonTryoutListView() const;
  QListWidget* TryoutListView() const;

  // Presets the dongle number entry and obtains it, as if typed and confirmed with Enter.
  void presetKeyNumber(std::uint16_t keyNumber);
  void setVerdictPause(int milliseconds) { verdictPauseMs_ = milliseconds; }
  // The executable whose version information the About box shows; normally this program.
  void setAboutExecutable(const QString& path) { aboutExecutable_ = path; }
  // True once the first show has run its check (and the catalogue load when it passed).
  bool startupChecked() const { return startupChecked_; }
  // The system's proxy as the last check found it.
  const SystemProxyState& systemProxy() const { return systemProxy_; }

 public slots:
  // The show handler: the reachability check, then the catalogue load when it passed. Runs
  // on by itself; startupCheckFinished() says when it is over.
  void FormShow();
  // Starts the record call; workFinished() says when it and its box are over.
  void Download();
  void Clear();
  void SetUpProxy();
  // "Forget" in the proxy dialog: the remembered settings and password are removed.
  void ForgetProxySettings();
  void ShowAbout();
  void ShowDocumentation();
  void OpenWebSite();
  // Reads the dongle number entry; a valid number becomes the current key number.
  bool ObtainKeyNumber();

 signals:
  void startupCheckFinished();
  // The window is idle again after a group of calls and the box that reported it.
  void workFinished();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // What the window is waiting for; every result is taken up by the step that asked for it.
  enum class Step { Idle, Probe, Verdict, TryoutCatalogue, NonTryoutCatalogue, Record };

  void buildActions();
  void buildMenus();
  QWidget* buildTopPanel();
  QWidget* buildFeaturePanel(const QString& caption, const QString& name, ColumnList* list);
  QWidget* buildBottomPanel();
  void buildStatusBar();
  void syncLists();

  void enterStep(Step step);
  void startCall(Step step, CallRunner::Work work);
  void callFinished(const CallOutcome& outcome);
  void probeFinished(const CallOutcome& outcome);
  void showVerdict();
  void verdictShown();
  void startCatalogueLoad();
  void catalogueFinished(FeatureList list, const CallOutcome& outcome);
  void finishStartupCheck();
  void recordFinished(const CallOutcome& outcome);
  void endBusyCursor();
  void applyDownloadRule();
  void updateActions();
  void showError(const QString& text);
  void keepFocus();
  void restoreFocus();
  void setActivity(const QString& text);
  void downloadUnavailable();
  void loadRememberedProxy();
  void rememberedProxyLoaded(const std::optional<ProxySettings>& settings, const QString& note);
  void keepOrForgetProxy(const ProxySettings& settings);
  void memoryFinished(bool complete, const QString& note);

  DesktopServices desktop_;
  std::unique_ptr<TRPCClient> rpcClient_;
  KeyService service_;
  ConfigurationDisplay display_;
  ReachabilityCheck reachability_;
  RpcStructPtr currentRecord_;
  std::uint32_t currentKeyNumber_ = 0;
  bool keyNumberObtained_ = false;
  bool downloadAllowed_ = false;
  bool serverReachable_ = false;
  bool shownOnce_ = false;
  bool startupChecked_ = false;
  int verdictPauseMs_ = kDefaultVerdictPauseMs;
  QString aboutExecutable_;
  // The confirmed (or remembered) settings name a proxy, so the system's is not looked up.
  bool typedProxy_ = false;
  SystemProxyState systemProxy_;
  // What the probe in progress found as the system's proxy, read once it has finished.
  std::shared_ptr<std::optional<SystemProxy>> probeProxy_;
  // Remembered settings are being read, kept or removed; the check waits for them.
  bool memoryBusy_ = false;
  bool checkAfterMemory_ = false;

  Step step_ = Step::Idle;
  std::optional<BusyCursor> busyCursor_;
  std::unique_ptr<TInternetCheck> checkWindow_;
  QTimer verdictTimer_;
  // Declared after the client and the service its work uses, so it is destroyed (and its
  // worker gone) before them.
  CallRunner runner_;

  TProxyDlg* proxyDialog_ = nullptr;
  QAction* exitAction_ = nullptr;
  QAction* clearAction_ = nullptr;
  QAction* downloadAction_ = nullptr;
  QAction* proxyAction_ = nullptr;
  QAction* aboutAction_ = nullptr;
  ColumnList* keyTypeList_ = nullptr;
  ColumnList* nonTryoutList_ = nullptr;
  ColumnList* tryoutList_ = nullptr;
  FittingLabel* tdVersionLabel_ = nullptr;
  FittingLabel* hardLicense_ = nullptr;
  FittingLabel* softLicense_ = nullptr;
  FittingLabel* tryoutCountLabel_ = nullptr;
  FittingLabel* visitorLicenseLabel_ = nullptr;
  QLineEdit* keyNumberEdit_ = nullptr;
  QPushButton* downloadButton_ = nullptr;
  QPushButton* clearButton_ = nullptr;
  QLabel* serverPanel_ = nullptr;
  QLabel* keyPanel_ = nullptr;
  QLabel* activityPanel_ = nullptr;
  QShortcut* downloadUnavailableKey_ = nullptr;
  // The control that had the focus when the present group of calls began.
  QPointer<QWidget> focusBeforeCall_;
};

}  // namespace td
