#pragma once

#include "core/platform/receipt_file_layer.h"
#include "features/payments/ledger/ledger_format.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>


// One A5 page with the receipt of a ledger row (QPdfWriter at 72 dpi: one unit is one point).
QByteArray buildReceiptPdf(const ledger::ReceiptFigures& receipt);
