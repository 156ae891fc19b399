#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace testutil {

// A string literal of the application's sources, its escapes (\n, \uXXXX, \UXXXXXXXX) decoded
// and its \x bytes left out; comments are skipped.
struct SourceLiteral {
    QString file; // relative to the checkout
    int line = 0;
    QString text;
};

// Every string literal of the .h and .cpp files under src/ of the checkout.
QList<SourceLiteral> sourceLiterals();

// The literals written inside the parentheses of each call of one of the callees (an
// identifier as written before "(", such as "IconsaxIcon::pixmap"), one entry per call holding
// its literals in order.
struct CallLiterals {
    QString file;
    int line = 0;
    QString callee;
    QStringList literals;
};
QList<CallLiterals> literalsOfCalls(const QStringList& callees);

} // namespace testutil
