#pragma once

#include "features/payments/fiscal/rt_print_outcome.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

// One request to a printer on its own network access manager, each step bounded.
struct RtHttpResult {
    enum class Kind { answered, timeout, socketError, other };
    Kind kind = Kind::other;
    int status = 0;
    QByteArray body;
    QByteArray server;   // the Server header
    QString error;
};

QCoro::Task<RtHttpResult> rtHttpExchange(QByteArray verb, QUrl url, QByteArray contentType,
                                         QByteArray body, RtPrintBounds bounds);
