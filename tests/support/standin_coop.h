#pragma once

#include "support/standin_backend.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <memory>
#include <optional>

namespace standin {

// How the stand-in's websocket answers the client's "coop_invite" frames.
enum class CoopAnswer { none, accepted, declined, failed };

// Answers every "coop_invite" frame with the frame of *answer: "coop_accepted" carries the
// invited partner_id and the extra keys, the others only the extra keys. The answer can be
// changed between invitations; none leaves the invitation waiting.
class CoopInviteResponder {
public:
    explicit CoopInviteResponder(StandInBackend& backend)
        : m_state(std::make_shared<State>())
    {
        StandInBackend* b = &backend;
        std::shared_ptr<State> state = m_state;
        QObject::connect(&backend, &StandInBackend::webSocketFrameReceived, &backend, [b, state](const QString& text) {
            const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
            if (frame.value(QLatin1String("type")).toString() != QLatin1String("coop_invite") ||
                state->answer == CoopAnswer::none)
                return;
            QJsonObject reply = state->extra;
            if (state->answer == CoopAnswer::accepted) {
                reply.insert(QStringLiteral("type"), QStringLiteral("coop_accepted"));
                if (!reply.contains(QLatin1String("partner_id")))
                    reply.insert(QStringLiteral("partner_id"), frame.value(QLatin1String("partner_id")));
            } else {
                reply.insert(QStringLiteral("type"), state->answer == CoopAnswer::declined
                                                         ? QStringLiteral("coop_declined")
                                                         : QStringLiteral("coop_invite_failed"));
            }
            b->sendWebSocketFrame(QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
        });
    }
    void answerWith(CoopAnswer answer, QJsonObject extra = {})
    {
        m_state->answer = answer;
        m_state->extra = std::move(extra);
    }

private:
    struct State {
        CoopAnswer answer = CoopAnswer::none;
        QJsonObject extra;
    };
    std::shared_ptr<State> m_state;
};

} // namespace standin
