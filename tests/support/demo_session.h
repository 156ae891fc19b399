#pragma once

#include "support/demo_backend.h"
#include "support/test_app.h"
#include "support/test_paths.h"

#include <QDebug>

namespace testutil {

// The shipped demo (demo/) served on app's stand-in and username's session restored, as a
// returning user finds it; false when the data, the account or the restore fails.
inline bool serveDemoAs(TestApp& app, const char* username)
{
    standin::DemoBackend demo(testpaths::sourceDir() + QStringLiteral("/demo"));
    try {
        demo.load();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Demo] not loaded:" << e.what();
        return false;
    }
    const standin::DemoAccount* account = demo.accountNamed(QString::fromLatin1(username));
    if (!account)
        return false;
    demo.install(app.backend());
    return app.restoreSessionOf(*account);
}

} // namespace testutil
