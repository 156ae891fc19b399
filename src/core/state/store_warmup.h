#pragma once

// The SQLite driver made ready on a thread of its own while the first page is built: the Qt
// SQL plugin and libsqlite3 loaded, and one open and query of an in-memory database (SQLite's
// own start). The first store opened on the UI thread waits for it and then finds all of that
// done. Stores opened without a warm-up started open as before.
namespace storewarmup {

// Starts the warm-up (once; later calls do nothing). After the application object exists.
void start();
// Waits until a started warm-up has finished; at once when none was started.
void join();
// Whether the warm-up ran to its end and the driver opened its database.
bool driverReady();

} // namespace storewarmup
