#pragma once

#include <QObject>
#include <QString>

namespace td {

// The help file and the user's browser, behind an interface so that tests see what was asked
// for instead of a browser opening.
class HelpSystem {
 public:
  virtual ~HelpSystem() = default;
  virtual void showContents() = 0;
  virtual void showTopic(int helpContext) = 0;
  // Opens an address with the desktop's default handler.
  virtual void openUrl(const QString& url) = 0;
};

inline constexpr int kHelpContextDownloaded = 27;
inline constexpr int kHelpContextUnreachable = 48;
inline constexpr int kHelpContextProxy = 52;
inline constexpr const char* kHelpFileName = "tandrel-keys-help.html";
// Where an installed program keeps the help file, relative to the executable's folder
// ("../share/tandrel-keys"), so that a moved install tree still finds it.
extern const char* const kInstalledHelpDirectory;

// The help file beside the executable in `executableDirectory` (the build tree), else the
// installed one; the path beside the executable when neither exists.
QString findHelpFile(const QString& executableDirectory);

// The HTML help file shipped with the executable, opened in the user's browser: the contents
// page at "#contents", each topic at "#context-<number>". The desktop's opener (xdg-open)
// starts the browser; when there is none, or it finds no browser, a box says so and names
// the help file, so the user can open it by hand.
class BrowserHelp : public QObject, public HelpSystem {
  Q_OBJECT

 public:
  // The running executable's help file (findHelpFile).
  BrowserHelp();
  explicit BrowserHelp(QString helpFilePath) : helpFilePath_(std::move(helpFilePath)) {}

  void showContents() override;
  void showTopic(int helpContext) override;
  void openUrl(const QString& url) override;

  QString contentsUrl() const;
  QString topicUrl(int helpContext) const;
  const QString& helpFilePath() const { return helpFilePath_; }

 private:
  // Opens the address; failureText is shown when no browser could be started.
  void open(const QString& url, const QString& failureText);
  void reportFailure(const QString& text);
  QString helpFailureText() const;

  QString helpFilePath_;
};

}  // namespace td
