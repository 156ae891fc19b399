#pragma once

#include "features/payments/ledger/ledger_format.h"

class QColor;
class QPainter;
class QRectF;
class QString;

// The ledger's painted pieces, shared by its rows and its receipt sheet.
// A small icon per source, drawn in a square.
void paintLedgerSourceIcon(QPainter& p, const QRectF& box, ledger::SourceIcon icon, const QColor& color);
// A tinted chip; returns its width.
int paintLedgerChip(QPainter& p, int x, int centreY, const QString& text, const QColor& color);
