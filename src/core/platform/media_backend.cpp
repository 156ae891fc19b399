/*
 * A value from the environment is returned unchecked; otherwise the default is written there.
 */
#include "core/platform/media_backend.h"

#include <QtGlobal>

QByteArray chooseMediaBackend()
{
    const QByteArray chosen = qgetenv(kMediaBackendVariable);
    if (!chosen.isEmpty())
        return chosen;
    qputenv(kMediaBackendVariable, kDefaultMediaBackend);
    return kDefaultMediaBackend;
}
