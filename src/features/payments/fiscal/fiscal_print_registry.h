#pragma once

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The one record of fiscal prints of a gym, shared by the automatic printing and the ledger's
// manual print: ids in flight (memory), ids printed and confirmed, and numbers printed but not
// yet confirmed (both on disk, one file per gym, kept across sign-outs).
class FiscalPrintRegistry {
public:
    struct Unconfirmed {
        QString receiptNumber;
        QString emittedAt;
        std::optional<QJsonObject> rawResponse;
    };

    // folder: where the gym's file lives; the file is read at once.
    FiscalPrintRegistry(QString folder, QString gymId);

    // Marks the id in flight; false when it is in flight already or printed and confirmed.
    bool tryBegin(const QString& paymentId);
    void end(const QString& paymentId);

    bool isInFlight(const QString& paymentId) const { return m_inFlight.contains(paymentId); }
    bool isConfirmed(const QString& paymentId) const { return m_confirmed.contains(paymentId); }
    std::optional<Unconfirmed> unconfirmed(const QString& paymentId) const;

    // On paper, not yet recorded by the backend: never print this payment again.
    void recordPrinted(const QString& paymentId, const Unconfirmed& receipt);
    void recordConfirmed(const QString& paymentId);

    QString filePath() const { return m_path; }

private:
    void load();
    void save() const;

    QString m_path;
    QSet<QString> m_inFlight;
    QStringList m_confirmedOrder;   // oldest first, bounded
    QSet<QString> m_confirmed;
    QHash<QString, Unconfirmed> m_unconfirmed;
};
