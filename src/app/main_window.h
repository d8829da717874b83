#pragma once

#include <QMainWindow>
#include <cstdint>
#include <memory>

#include "app/call_runner.h"
#include "app/configuration_display.h"
#include "app/key_service.h"
#include "app/reachability_check.h"
#include "xmlrpc/rpc_client.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace td {

class CursorControl;
class Dialogs;
class HelpSystem;
class TProxyDlg;

// The parts of the desktop the window uses, given from outside so that tests can stand in.
struct DesktopServices {
  Dialogs& dialogs;
  HelpSystem& help;
  CursorControl& cursor;
};

// The main window: it shows one key's configuration, runs the service calls of its actions
// one group at a time (the window keeps painting but takes no input meanwhile) and shows
// every failure in a box. The rules of what is shown live in ConfigurationDisplay, the calls
// in KeyService, the probe in ReachabilityCheck.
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

  QAction* DownloadAction() const { return downloadAction_; }
  QAction* ClearAction() const { return clearAction_; }
  QAction* ExitAction() const { return exitAction_; }
  QLineEdit* KeyNumberEdit() const { return keyNumberEdit_; }
  QListWidget* DongleTypeListView() const { return keyTypeList_; }
  QListWidget* NonTryoutListView() const { return nonTryoutList_; }
  QListWidget* TryoutListView() const { return tryoutList_; }

  // Presets the dongle number entry and obtains it, as if typed and confirmed with Enter.
  void presetKeyNumber(std::uint16_t keyNumber);
  void setVerdictPause(int milliseconds) { verdictPauseMs_ = milliseconds; }
  // The executable whose version information the About box shows; normally this program.
  void setAboutExecutable(const QString& path) { aboutExecutable_ = path; }
  // True once the first show has run its check (and the catalogue load when it passed).
  bool startupChecked() const { return startupChecked_; }

 public slots:
  void FormShow();
  void Download();
  void Clear();
  void SetUpProxy();
  void ShowAbout();
  void ShowDocumentation();
  void OpenWebSite();
  // Reads the dongle number entry; a valid number becomes the current key number.
  bool ObtainKeyNumber();

 signals:
  void startupCheckFinished();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildActions();
  void buildMenus();
  QWidget* buildTopPanel();
  QWidget* buildFeaturePanel(const QString& caption, QListWidget* list);
  QWidget* buildBottomPanel();
  void buildStatusBar();
  void syncLists();
  void runReachabilityCheck();
  void loadCatalogues();
  void applyDownloadRule();
  void showError(const std::exception* error);

  DesktopServices desktop_;
  std::unique_ptr<TRPCClient> rpcClient_;
  KeyService service_;
  CallRunner runner_;
  ConfigurationDisplay display_;
  ReachabilityCheck reachability_;
  RpcStructPtr currentRecord_;
  std::uint32_t currentKeyNumber_ = 0;
  bool keyNumberObtained_ = false;
  bool serverReachable_ = false;
  bool shownOnce_ = false;
  bool startupChecked_ = false;
  bool closing_ = false;
  int verdictPauseMs_ = kDefaultVerdictPauseMs;
  QString aboutExecutable_;

  TProxyDlg* proxyDialog_ = nullptr;
  QAction* exitAction_ = nullptr;
  QAction* clearAction_ = nullptr;
  QAction* downloadAction_ = nullptr;
  QListWidget* keyTypeList_ = nullptr;
  QListWidget* nonTryoutList_ = nullptr;
  QListWidget* tryoutList_ = nullptr;
  QLabel* tdVersionLabel_ = nullptr;
  QLabel* hardLicense_ = nullptr;
  QLabel* softLicense_ = nullptr;
  QLabel* tryoutCountLabel_ = nullptr;
  QLabel* visitorLicenseLabel_ = nullptr;
  QLineEdit* keyNumberEdit_ = nullptr;
  QPushButton* downloadButton_ = nullptr;
  QLabel* serverPanel_ = nullptr;
  QLabel* keyPanel_ = nullptr;
};

}  // namespace td
