#pragma once

#include "core/platform/provider_decl.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

// Tells the user about each offline write the backend refused for good (a like, a comment, a
// chat message, a completed workout): one error snackbar at the end of the queue's pass that
// dropped them, naming each write.
class OfflineWriteNotice : public QObject {
    Q_OBJECT
public:
    explicit OfflineWriteNotice(ProviderContainer& container);

    static constexpr int kSnackMs = 7000;
    // At most this many lines; the rest are counted.
    static constexpr int kMaxLines = 4;

    // "Impossibile inviare il commento "<its start>": <why>." for one dropped item.
    static QString lineFor(const QJsonObject& item, int status, const QString& detail);
    // The write an item carries, as the notice names it (il commento "Forza!").
    static QString writeName(const QJsonObject& item);

private:
    void show();

    QPointer<ProviderContainer> m_container;
    QStringList m_lines;
};

extern const Provider<OfflineWriteNotice> offlineWriteNoticeProvider;
