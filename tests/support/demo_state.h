#pragma once

#include "support/demo_store.h"
#include "support/standin_backend.h"
#include "support/standin_realtime.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <memory>

namespace standin {

// The run's resources (what the writes changed), the sign-ups it took, and the servers and
// realtime endpoint whose live channels reach the signed-in users.
struct DemoState {
    std::unique_ptr<DemoStore> store;
    QSet<QString> registered; // user names signed up during the run, lower case
    QList<QPointer<StandInBackend>> servers;
    QPointer<StandinRealtime> realtime;
};

} // namespace standin
