/*
 * Supplies the fixed text of the dialog shown when the service cannot be reached; the "\n"s set
 * its line breaks.
 */
#include "app/reachability_check.h"

namespace td {

QString ReachabilityCheck::unreachableMessage() {
  return QStringLiteral(
      "Unable to connect to Tandrel Dongle Server.\n\nEither you are not connected to the "
      "Internet,\nor you are connected via a proxy server,\nor this software is out-of-date, "
      "or the Dongle\nServer is down temporarily.\n\nIf connected via a Proxy Server, click "
      "the Proxy\nmenu item, set up the proxy values and the Internet\nconnection will be "
      "tried again when you click OK.");
}

}  // namespace td
