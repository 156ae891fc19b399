#pragma once

#include <QDateTime>

#include "support/standin_backend.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace standin {

struct DemoState;
class StandinRealtime;

// One sign-in of the demo data: what the user types and what the login answers.
struct DemoAccount {
    QString password;
    QJsonObject user; // the sign-in answer: user_id, username, role, access_token, gyms, ...

    QString username() const { return user.value(QLatin1String("username")).toString(); }
    QString email() const { return user.value(QLatin1String("email")).toString(); }
    QString role() const { return user.value(QLatin1String("role")).toString(); }
    QString accessToken() const { return user.value(QLatin1String("access_token")).toString(); }
};

// Relative dates in demo files, so the demo never goes stale. A JSON string that is exactly
//   "@now", "@now-3h", "@now+15m", "@now-2d", "@now-1w"   -> UTC "yyyy-MM-ddTHH:mm:ssZ"
//   "@today", "@today-2d", "@today+1w"                    -> local "yyyy-MM-dd"
//   "@today+1dT18:30"                                      -> local "yyyy-MM-ddT18:30:00"
//   "@epoch-5d"                                            -> seconds since 1970, a number
// is replaced; any other text stays as it is. nowUtc is the moment the answer is made.
QByteArray expandDemoDates(const QByteArray& text, const QDateTime& nowUtc);

// The answer of the route file for request under DIR/routes/<role>/ or DIR/routes/common/;
// nullopt when there is none. *anyLast, when given, tells whether a "_.json" answered.
std::optional<Reply> demoRouteFile(const QString& dataDir, const QString& role, const RecordedRequest& request,
                                   bool* anyLast = nullptr);

// The demo's routes over a data folder (see demo/README.md): login and logout, a bearer token
// on every /api/ route, /health, and JSON files looked up per role with a common fallback. The
// reads are a DemoStore seeded from the files: a write changes the resource its path (or the
// folder's store.json) names, and a few (a note, a plan change, a check-in, a meal, a post)
// have code of their own; the next read returns what they changed, for the run. Copies share
// that memory.
class DemoBackend {
public:
    explicit DemoBackend(QString dataDir);

    // Reads DIR/accounts.json; throws std::runtime_error when it is missing or malformed.
    void load();
    // Installs one catch-all route (a copy of this object) on the server; call load() first.
    void install(StandInBackend& server) const;
    // The answer to one request, as install() serves it.
    Reply answer(const RecordedRequest& request) const;

    // The server whose websockets ("/ws/...?token=") carry the live frames of the users'
    // sessions (a message sent to them); install() attaches its server.
    void attachServer(StandInBackend& server) const;
    // The realtime endpoint told of every message sent (an insert into "messages"), as the
    // hosted database tells the chats that listen to it.
    void attachRealtime(StandinRealtime& realtime) const;

    QString dataDir() const { return m_dataDir; }
    const QList<DemoAccount>& accounts() const { return m_accounts; }
    // The account with that username; nullptr when there is none.
    const DemoAccount* accountNamed(const QString& username) const;

private:
    Reply login(const RecordedRequest& request) const;
    Reply signUp(const RecordedRequest& request) const;
    const DemoAccount* accountForToken(const RecordedRequest& request) const;
    // The JSON file for the path under routes/<role>/ or routes/common/; nullopt when none.
    std::optional<Reply> staticFile(const QString& role, const RecordedRequest& request) const;
    // A write kept in memory, answered as the backend would; nullopt for any other request.
    std::optional<Reply> keptWrite(const DemoAccount& account, const RecordedRequest& request) const;
    // A message sent or a conversation read, on both sides of the conversation; nullopt for
    // any other request.
    std::optional<Reply> chatWrite(const DemoAccount& account,
                                   const RecordedRequest& request) const;
    Reply sendMessage(const DemoAccount& sender, const QJsonObject& body) const;
    Reply readConversation(const DemoAccount& reader, const QString& conversationId) const;
    // Sends a live frame to the sockets that account's session opened.
    void pushTo(const DemoAccount& account, const QJsonObject& frame) const;
    // The account with that user id; nullptr when none.
    const DemoAccount* accountWithId(const QString& userId) const;
    // What a GET of the path answers the role now (the kept answer or the file); Null when none.
    QJsonValue currentRead(const QString& role, const QString& path) const;
    void keepRead(const QString& role, const QString& path, const QJsonValue& value) const;
    // A member whose plan the desk changed: in the bucket of the new plan in the desk's and the
    // owner's lists, with the days his new period leaves.
    void regroupMember(const struct DemoMemberPlan& plan, const QDate& today) const;

    QString m_dataDir;
    QList<DemoAccount> m_accounts;
    std::shared_ptr<DemoState> m_state;
};

} // namespace standin
