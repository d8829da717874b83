#pragma once

namespace td {

// Tells assistive tools about the program's own widgets what Qt's interfaces cannot: the
// lists' rows as checkable, read-only items; the main window's busy state; the reachability
// check window as an alert. Installs its factory once; later calls do nothing.
void installAccessibleInterfaces();

}  // namespace td
