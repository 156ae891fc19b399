#pragma once

#include "core/platform/url_opener.h"

#include <QList>
#include <QUrl>

// The real opener's rule with the system left out: it records what passed the rule.
class RecordingUrlOpener : public UrlOpener {
public:
    QList<QUrl> opened;
    bool launchSucceeds = true;
    // What reached the platform's default handler (the second try).
    QList<QUrl> openedBySystem;
    bool systemLaunchSucceeds = true;

protected:
    bool launchSystemHandler(const QUrl& url) override
    {
        openedBySystem.append(url);
        return systemLaunchSucceeds;
    }
    bool launch(const QUrl& url) override
    {
        opened.append(url);
        return launchSucceeds;
    }
};
