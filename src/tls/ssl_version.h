#pragma once

namespace td {

// Protocol choices of the TLS transport, in their historical order. Every one of them now
// selects the version-flexible TLS client method: SSL 2 and 3 are gone from the library.
enum TIdSSLVersion : int { sslvSSLv2, sslvSSLv23, sslvSSLv3, sslvTLSv1 };

}  // namespace td
