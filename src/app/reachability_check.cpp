#include "app/reachability_check.h"

#include "app/busy_cursor.h"
#include "app/call_runner.h"
#include "app/code_page_text.h"
#include "app/dialogs.h"
#include "app/key_service.h"

namespace td {

bool ReachabilityCheck::probe() {
  if (passed_) return true;
  QString failure;
  try {
    BusyCursor busy(cursor_);
    runner_.run([this] { service_.probe(); });
    passed_ = true;
  } catch (const std::exception& error) {
    failure = fromCodePage(error.what());
  } catch (...) {
    failure = QString();
  }
  if (!passed_) dialogs_.showMessage(QStringLiteral("Error"), failure);
  return passed_;
}

QString ReachabilityCheck::unreachableMessage() {
  return QStringLiteral(
      "Unable to connect to Tandrel Dongle Server.\n\nEither you are not connected to the "
      "Internet,\nor you are connected via a proxy server,\nor this software is out-of-date, "
      "or the Dongle\nServer is down temporarily.\n\nIf connected via a Proxy Server, click "
      "the Proxy\nmenu item, set up the proxy values and the Internet\nconnection will be "
      "tried again when you click OK.");
}

}  // namespace td
