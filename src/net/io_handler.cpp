#include "net/io_handler.h"

namespace td {

void TIdIOHandler::ConnectTo(const std::string&, int, const std::string&, int, int, int, int) {}

}  // namespace td
