#pragma once

#include "core/platform/provider_decl.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <stdexcept>

// Thrown by a platform that has no document sharing.
class DocumentSharingUnavailable : public std::runtime_error {
public:
    DocumentSharingUnavailable() : std::runtime_error("document sharing unavailable") {}
};

// Where a generated PDF (a receipt, a signed waiver) goes. The desktop has no document sharing: share() says so, and the
// file is saved in the user's Downloads folder (else Documents).
class ReceiptFileLayer {
public:
    virtual ~ReceiptFileLayer() = default;
    // Throws DocumentSharingUnavailable where there is no sharing.
    virtual QCoro::Task<> share(QByteArray bytes, QString fileName);
    // The Downloads folder when it exists, else Documents (made when missing); throws
    // std::runtime_error when neither can be had.
    virtual QString folder() const;
    // Writes the file under folder() without replacing any: "name.pdf", then "name (2).pdf",
    // ...; returns the full path. Throws std::runtime_error when the file cannot be written.
    QString save(const QByteArray& bytes, const QString& fileName) const;
};

extern const Provider<ReceiptFileLayer> receiptFileLayerProvider;
