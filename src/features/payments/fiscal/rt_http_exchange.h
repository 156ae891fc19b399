#pragma once

#include "features/payments/fiscal/rt_print_outcome.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

// One request to a printer, each step bounded, on the manager given (its replies must not be
// deleted by it) or else on one of its own.
struct RtHttpResult {
    enum class Kind { answered, timeout, socketError, other };
    Kind kind = Kind::other;
    int status = 0;
    QByteArray body;
    QByteArray server;   // the Server header
    QString error;
};

QCoro::Task<RtHttpResult> rtHttpExchange(QByteArray verb, QUrl url, QByteArray contentType,
                                         QByteArray body, RtPrintBounds bounds,
                                         QNetworkAccessManager* manager = nullptr);

// Requests under way in the process, and the most at once since the last reset (the discovery
// bench reads them). UI thread only.
int rtHttpInFlight();
int rtHttpPeakInFlight();
void resetRtHttpPeakInFlight();
