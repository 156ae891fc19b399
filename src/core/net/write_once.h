#pragma once

#include "core/net/api_client.h"
#include "core/utils/ordered_json.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <exception>
#include <optional>

// Writes that must happen once (a purchase, a subscription, a renewal, a refund, a check-in)
// carry an Idempotency-Key. Every retry of the same intent sends the same key, so the backend
// applies it once however many of its requests arrive.
namespace writeonce {

inline constexpr const char* kHeader = "Idempotency-Key";

// The text shown when such a write got no answer: it may or may not have been applied.
QString unknownOutcomeText();

// The request may have reached the backend and no answer came (a time-out, a connection lost
// on the way): whether the write was applied is not known.
bool isUnknownOutcome(const ApiError& error);
bool isUnknownOutcome(const std::exception_ptr& error);

// A new random key.
QString newKey();

// A POST carrying key (a new one when key is empty) in the Idempotency-Key header.
QCoro::Task<ApiResponse> post(ApiClient& api, QString path, std::optional<OJson> body, QString key);

} // namespace writeonce

// The key of the intent a screen is carrying out. The intent is a text naming what is being
// done ("subscribe|m-7|11"): while it stays the same every write gets the same key; another
// intent gets a new one. A write whose outcome is known (done, or refused by the backend)
// settles the intent, so that doing it again later is a new write.
class WriteIntent {
public:
    // The key for intent: the one held when it is the intent held, else a new one.
    QString keyFor(const QString& intent);
    // Starts intent afresh (a new key even when it is the one held).
    QString restart(const QString& intent);
    void settle();
    // Settles unless error leaves the outcome unknown (then the key stays for the retry).
    void settleAfter(const std::exception_ptr& error);

    bool isHeld() const { return !m_key.isEmpty(); }
    QString intent() const { return m_intent; }
    QString key() const { return m_key; }

private:
    QString m_intent;
    QString m_key;
};

// Intents several screens share, each by its text (the check-in of one member from the desk,
// his sheet or the QR reader): while one's outcome is unknown, every screen sends its key.
class WriteIntents {
public:
    QString keyFor(const QString& intent);
    void settle(const QString& intent) { m_keys.remove(intent); }
    void settleAfter(const QString& intent, const std::exception_ptr& error);
    bool isHeld(const QString& intent) const { return m_keys.contains(intent); }

private:
    QHash<QString, QString> m_keys;
};
