/*
 * Answers the application's HTTP requests from a folder of files plus the changes that earlier
 * requests made. load() reads the accounts and builds the store over the route files, install()
 * gives the server a copy of this object, and answer() then takes each request through a fixed
 * order: open paths, the token, writes with wide effects, computed reads, the store's general
 * writes, the files and a few built-in answers. Copies share one state, so a value kept by a write
 * is what later reads see. load() has to succeed first, since it creates the store that those
 * steps use.
 */
#include "support/demo_backend.h"
#include "support/demo_community.h"
#include "support/demo_buckets.h"
#include "support/demo_card_register.h"
#include "support/demo_owner_figures.h"
#include "support/demo_state.h"
#include "support/demo_store.h"
#include "support/demo_trainer_workouts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <functional>
#include <stdexcept>

namespace standin {

namespace {

// The desk's new member: the answer names whom the form registered, not the file's example.
Reply registeredMember(const Reply& file, const RecordedRequest& request)
{
    QJsonObject answer = QJsonDocument::fromJson(file.body).object();
    const QJsonObject form = request.json().toObject();
    const QString username = form.value(QLatin1String("username")).toString().trimmed();
    // The outer trim matters when only one of the two names was typed: an empty first name and
    // "Rossi" give " Rossi" and then "Rossi".
    const QString name =
        (form.value(QLatin1String("first_name")).toString().trimmed() + QLatin1Char(' ') +
         form.value(QLatin1String("last_name")).toString().trimmed())
            .trimmed();
    // An empty field leaves the file's sample value in place, so the answer still has a username
    // and a name if the file gives them.
    if (!username.isEmpty())
        answer.insert(QStringLiteral("username"), username);
    if (!name.isEmpty())
        answer.insert(QStringLiteral("name"), name);
    return Reply::json(answer);
}

// The error answers built in this file all have this shape: one object with the reason under
// "detail".
Reply detail(const QString& text, int status)
{
    return Reply::json(QJsonObject{{QStringLiteral("detail"), text}}, status);
}

// Only builds the exception; throwing it is left to the caller.
std::runtime_error loadError(const QString& text)
{
    return std::runtime_error(text.toStdString());
}

// Splits an URL-encoded form; '+' stays a '+' because the client encodes spaces as %20.
QMap<QString, QString> parseForm(const QByteArray& body)
{
    QMap<QString, QString> fields;
    for (const QByteArray& pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        // Only the first equals sign splits, so "a=b=c" gives the key "a" and the value "b=c". A
        // pair without one becomes a key with an empty value.
        const qsizetype eq = pair.indexOf('=');
        const QByteArray key = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // Decoding comes after the splitting, so an encoded & or = stays inside its key or value.
        // When a key is repeated, the last value replaces the earlier ones.
        fields.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return fields;
}

// The request path as a relative file path, or "" when it could leave the data folder.
QString relativeFilePath(const QString& decodedPath)
{
    QStringList parts = decodedPath.split(QLatin1Char('/'));
    // Slashes at both ends fall away, so "/api/users/" ends as "api/users". A path made of slashes
    // alone leaves no part and gives the empty text that means no file.
    while (!parts.isEmpty() && parts.first().isEmpty())
        parts.removeFirst();
    while (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    if (parts.isEmpty())
        return {};
    for (const QString& part : std::as_const(parts)) {
        // One bad part refuses the whole path. That includes an empty part in the middle, as in
        // "a//b", since only the ends were stripped above. The path comes in decoded, so a dot
        // segment that was sent percent-encoded is recognised here as well.
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") ||
            part.contains(QLatin1Char('\\')) || part.contains(QChar(0)))
            return {};
    }
    return parts.join(QLatin1Char('/'));
}

// A list element that is not an object reads as an empty one and fails the same check as a missing
// field. The index in the message counts from 0.
DemoAccount parseAccount(const QJsonValue& value, int index)
{
    const QJsonObject entry = value.toObject();
    DemoAccount account;
    account.password = entry.value(QLatin1String("password")).toString();
    account.user = entry.value(QLatin1String("user")).toObject();
    if (account.password.isEmpty() || account.username().isEmpty() || account.role().isEmpty() ||
        account.accessToken().isEmpty())
        throw loadError(QStringLiteral("accounts.json: entry %1 needs password, user.username, "
                                       "user.role and user.access_token")
                            .arg(index));
    return account;
}

} // namespace

// Replaces quoted tokens such as "@now-2h" or "@today+1dT09:30" by values counted from nowUtc, so
// the demo data keeps its distance from the present. A token has to fill its whole string: "since
// @today" is left as it is. Pieces of the source are copied to the output between the tokens, with
// last marking how far the copy has come.
QByteArray expandDemoDates(const QByteArray& text, const QDateTime& nowUtc)
{
    // A text without a quoted @ holds neither a date token nor the season, so it goes back
    // unchanged without a conversion.
    if (!text.contains("\"@"))
        return text;
    static const QRegularExpression token(QStringLiteral(
        R"("@(now|today|epoch)(?:([+-])(\d{1,4})([mhdw]))?(?:T([01]\d|2[0-3]):([0-5]\d))?")"));
    const QString source = QString::fromUtf8(text);
    QString out;
    out.reserve(source.size());
    qsizetype last = 0;
    for (auto it = token.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const bool today = m.captured(1) == QLatin1String("today");
        const bool epoch = m.captured(1) == QLatin1String("epoch");
        const QChar unit = m.captured(4).isEmpty() ? QChar() : m.captured(4).at(0);
        // Without an offset the empty capture reads as 0, so a plain "@today" moves by nothing;
        // "-3" followed by d gives -3.
        const qint64 amount = (m.captured(2) == QLatin1String("-") ? -1 : 1) * m.captured(3).toLongLong();
        const bool hasTime = !m.captured(5).isEmpty();
        QString value;
        if (today) {
            // Leaving the turn without moving last keeps the token in the text as written: the
            // next copy starts before it.
            if (unit == QLatin1Char('m') || unit == QLatin1Char('h'))
                continue; // a date moves by days or weeks only
            // The day is the local one, not the UTC one: 23:30 UTC on 14 December is already 15
            // December in Rome.
            QDate day = nowUtc.toLocalTime().date();
            // "+2w" moves the day by 2 * 7 = 14 days, "-1d" by one day back.
            if (!unit.isNull())
                day = day.addDays(unit == QLatin1Char('w') ? amount * 7 : amount);
            value = day.toString(Qt::ISODate);
            if (hasTime)
                value += QLatin1Char('T') + m.captured(5) + QLatin1Char(':') + m.captured(6) + QStringLiteral(":00");
        } else {
            // A time of day goes with today only, so "@nowT10:00" stays in the text unreplaced.
            if (hasTime)
                continue;
            static const QHash<QChar, qint64> seconds{
                {QLatin1Char('m'), 60}, {QLatin1Char('h'), 3600}, {QLatin1Char('d'), 86400}, {QLatin1Char('w'), 604800}};
            // "@now-2h" read at 10:30 UTC adds -2 * 3600 = -7200 seconds and gives 08:30. The
            // epoch form is moved in the same way and differs only in how the moment is written.
            const QDateTime at = unit.isNull() ? nowUtc : nowUtc.addSecs(amount * seconds.value(unit));
            value = epoch ? QString::number(at.toSecsSinceEpoch())
                          : at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
                                QLatin1Char('Z');
        }
        out += QStringView(source).mid(last, m.capturedStart() - last);
        // Seconds since 1970 are a number, not a text.
        out += epoch ? value : QLatin1Char('"') + value + QLatin1Char('"');
        last = m.capturedEnd();
    }
    // The rest after the last replaced token, or the whole text when no token was replaced.
    out += QStringView(source).mid(last);
    // The sports season holding today, September to August: "2026/2027".
    const QDate day = nowUtc.toLocalTime().date();
    // From September on the season starts in the current year: October 2026 gives 2026/2027, while
    // March 2026 still gives 2025/2026.
    const int start = day.month() >= 9 ? day.year() : day.year() - 1;
    out.replace(QStringLiteral("\"@season\""),
                QStringLiteral("\"%1/%2\"").arg(start).arg(start + 1));
    return out.toUtf8();
}

DemoBackend::DemoBackend(QString dataDir)
    : m_dataDir(std::move(dataDir))
    , m_state(std::make_shared<DemoState>())
{
}

// Throws on the first problem. The new accounts are gathered in a local list and taken over only
// when the whole list has passed, so a bad entry leaves m_accounts as it was. store.json is
// checked after that point, so a failure there comes with the accounts already replaced.
void DemoBackend::load()
{
    QFile file(QDir(m_dataDir).filePath(QStringLiteral("accounts.json")));
    if (!file.open(QIODevice::ReadOnly))
        throw loadError(
            QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        throw loadError(
            QStringLiteral("%1 is not a JSON list: %2").arg(file.fileName(), error.errorString()));
    QList<DemoAccount> accounts;
    QSet<QString> tokens;
    const QJsonArray list = doc.array();
    for (qsizetype i = 0; i < list.size(); ++i) {
        accounts.append(parseAccount(list.at(i), int(i)));
        // The token is how a request finds its account, so two accounts cannot share one.
        if (tokens.contains(accounts.last().accessToken()))
            throw loadError(
                QStringLiteral("accounts.json: entry %1 repeats an access token").arg(i));
        tokens.insert(accounts.last().accessToken());
    }
    m_accounts = accounts;

    // How the writes change the reads beyond what their paths say: DIR/store.json, if any.
    QJsonObject description;
    QFile storeFile(QDir(m_dataDir).filePath(QStringLiteral("store.json")));
    // No file leaves the description an empty object, which is allowed. A file that exists but
    // cannot be read, or does not hold a JSON object, stops the loading.
    if (storeFile.exists()) {
        if (!storeFile.open(QIODevice::ReadOnly))
            throw loadError(QStringLiteral("cannot read %1: %2").arg(storeFile.fileName(), storeFile.errorString()));
        const QJsonDocument storeDoc = QJsonDocument::fromJson(storeFile.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !storeDoc.isObject())
            throw loadError(QStringLiteral("%1 is not a JSON object: %2").arg(storeFile.fileName(), error.errorString()));
        description = storeDoc.object();
    }
    // Each role is listed once however many accounts have it. What a write keeps is filed under
    // the role, so accounts of one role see the same data.
    QStringList roles;
    for (const DemoAccount& a : std::as_const(m_accounts))
        if (!roles.contains(a.role()))
            roles << a.role();
    const QString dir = m_dataDir;
    // Gives a role's starting value for a path by putting a made-up GET to the route files. It
    // holds a copy of the folder name and not this object, so it does not depend on the object's
    // lifetime. A missing file or a status other than 200 gives a null value, not an error.
    auto seed = [dir](const QString& role, const QString& path) {
        RecordedRequest read;
        read.method = QStringLiteral("GET");
        read.path = path;
        const std::optional<Reply> reply = demoRouteFile(dir, role, read);
        if (!reply || reply->status != 200)
            return QJsonValue();
        const QJsonDocument doc = QJsonDocument::fromJson(reply->body);
        return doc.isArray() ? QJsonValue(doc.array()) : doc.isObject() ? QJsonValue(doc.object()) : QJsonValue();
    };
    try {
        m_state->store = std::make_unique<DemoStore>(seed, description, roles);
    } catch (const std::runtime_error& e) {
        throw loadError(QString::fromUtf8(e.what()));
    }
}

// The accounts are copied into the route as they are at this moment, so load() has to come before;
// a later load() on this object would not change the accounts the server knows.
void DemoBackend::install(StandInBackend& server) const
{
    attachServer(server);
    // A copy, so the route does not depend on this object's lifetime.
    server.on(QStringLiteral("*"), QStringLiteral("*"),
              [demo = *this](const RecordedRequest& request) { return demo.answer(request); });
}

// The first branch that returns decides the answer, so the order matters: the special rules stand
// before the general store and file lookups, which would otherwise answer for them. Past the token
// check, account is null only for paths outside /api, which is why the later branches still test
// it.
Reply DemoBackend::answer(const RecordedRequest& request) const
{
    const QString path = request.decodedPath();
    const QString method = request.method;
    if (method == QLatin1String("GET") && path == QLatin1String("/health"))
        return Reply::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
    if (method == QLatin1String("POST") && path == QLatin1String("/api/auth/login"))
        return login(request);
    if (method == QLatin1String("POST") && path == QLatin1String("/api/auth/register"))
        return signUp(request);

    // A storage path that demoStorageAnswer does not take goes on down the method, without an
    // account, as it is not under /api.
    if (path.startsWith(QLatin1String("/storage/")))
        if (auto stored = demoStorageAnswer(request))
            return *stored;
    // A shared post is readable signed out.
    static const QRegularExpression publicPost(QStringLiteral("^/api/community/posts/[^/]+/public$"));
    // The empty role has no folder of its own, so the common files answer, or the copy that
    // keptWrite keeps under the empty role for a newly created post.
    if (method == QLatin1String("GET") && publicPost.match(path).hasMatch())
        if (auto file = staticFile(QString(), request))
            return *file;
    const DemoAccount* account = nullptr;
    // The prefix is tested with its slash, so a path such as "/apix" does not count as one that
    // needs a token.
    if (path == QLatin1String("/api") || path.startsWith(QLatin1String("/api/"))) {
        account = accountForToken(request);
        if (!account) {
            // Recovering a password or a username is asked signed out: its common file answers.
            if (path.startsWith(QLatin1String("/api/auth/")))
                if (auto file = staticFile(QString(), request))
                    return *file;
            return detail(QStringLiteral("Not authenticated"), 401);
        }
    }
    // These writes touch more than the resource in their path, so they go before the general write
    // below. No value means that the request goes on, which is also how a follow ends after its
    // changes are kept.
    if (account) {
        if (auto kept = keptWrite(*account, request))
            return *kept;
    }
    static const QRegularExpression recordPath(QStringLiteral("^/api/clients/[^/]+/full-details$"));
    // The flag is worked out for each read and not kept: the record is filed by role, but whose
    // note it is depends on the username. A note without an author compares an empty text and is
    // marked as not his own.
    if (account && method == QLatin1String("GET") && recordPath.match(path).hasMatch()) {
        // A client's record: the reader's own notes are the ones he may edit.
        QJsonObject record = currentRead(account->role(), path).toObject();
        // An empty object means that no record was found. The request then goes on to the general
        // lookup instead of getting an invented record; the computed reads below do the same.
        if (!record.isEmpty()) {
            QJsonArray notes;
            for (const QJsonValue& v : record.value(QLatin1String("notes")).toArray()) {
                QJsonObject n = v.toObject();
                n.insert(QStringLiteral("is_own"), n.value(QLatin1String("author_username")).toString() == account->username());
                notes.append(n);
            }
            record.insert(QStringLiteral("notes"), notes);
            return Reply::json(record);
        }
    }
    // The owner's subscription figures are counted from the desk's members as they are now.
    if (account && method == QLatin1String("GET") && account->role() == QLatin1String("owner") &&
        path == QLatin1String("/api/owner/dashboard-bundle")) {
        // The members are read as the staff role, one record each, because the desk's writes are
        // kept there. The owner's own bundle supplies the rest of the answer, and the merged
        // result is not kept, so the next read counts again.
        const QJsonObject bundle = currentRead(account->role(), path).toObject();
        if (!bundle.isEmpty()) {
            QList<QJsonObject> members;
            const QString staff = QStringLiteral("staff");
            for (const QJsonValue& v :
                 currentRead(staff, QStringLiteral("/api/staff/members")).toArray())
                members << currentRead(staff,
                                       QStringLiteral("/api/staff/member/") +
                                           demoIdText(v.toObject().value(QLatin1String("id"))))
                               .toObject();
            return Reply::json(demoOwnerFigures(bundle, members));
        }
    }
    // The owner's card register counts the cards the members' records hold now.
    if (account && method == QLatin1String("GET") && account->role() == QLatin1String("owner") &&
        path == QLatin1String("/api/staff/members/tesseramento")) {
        const QJsonObject answer = currentRead(account->role(), path).toObject();
        if (!answer.isEmpty()) {
            QHash<QString, QJsonArray> cards;
            // Cards are gathered by member id from the records as the owner reads them. A member
            // whose record is missing gets no entry, while one with a record but no cards gets an
            // empty list.
            for (const QJsonValue& v : answer.value(QLatin1String("members")).toArray()) {
                const QString id = demoIdText(v.toObject().value(QLatin1String("id")));
                const QJsonValue record = currentRead(
                    account->role(), QStringLiteral("/api/clients/") + id + QStringLiteral("/full-details"));
                if (record.isObject())
                    cards.insert(id, record.toObject().value(QLatin1String("tessere")).toArray());
            }
            return Reply::json(demoCardRegister(answer, cards, QDate::currentDate()));
        }
    }
    // The gym's page counts the members the desk lists.
    if (account && method == QLatin1String("GET") &&
        path == QLatin1String("/api/gyms/d21252e6-595d-4a30-a91c-bfb48d66800d/profile")) {
        QJsonObject page = currentRead(account->role(), path).toObject();
        if (!page.isEmpty()) {
            // The count is taken from the staff role's list whatever role is reading, so every
            // reader sees the same number.
            page.insert(
                QStringLiteral("member_count"),
                int(currentRead(QStringLiteral("staff"), QStringLiteral("/api/staff/members"))
                        .toArray()
                        .size()));
            return Reply::json(page);
        }
    }
    // The gym's card over the community feed counts the desk's members and today's check-ins.
    if (account && method == QLatin1String("GET") && path == QLatin1String("/api/community/pinned")) {
        QJsonObject answer = currentRead(account->role(), path).toObject();
        QJsonObject gym = answer.value(QLatin1String("gym")).toObject();
        if (!gym.isEmpty()) {
            const QString staff = QStringLiteral("staff");
            gym.insert(QStringLiteral("member_count"),
                       int(currentRead(staff, QStringLiteral("/api/staff/members")).toArray().size()));
            // A missing check-in answer reads as 0, so the card still gets a number. The count is
            // the one that the check-in branch of keptWrite raises.
            gym.insert(QStringLiteral("checkins_today"),
                       currentRead(staff, QStringLiteral("/api/staff/checkins/today"))
                           .toObject()
                           .value(QLatin1String("count"))
                           .toInt());
            answer.insert(QStringLiteral("gym"), gym);
            return Reply::json(answer);
        }
    }
    // The search for someone to invite matches a whole username or e-mail, as typed in any case.
    if (account && method == QLatin1String("GET") && account->role() == QLatin1String("staff") &&
        path == QLatin1String("/api/staff/search-users-to-invite")) {
        QJsonObject answer = currentRead(account->role(), path).toObject();
        if (!answer.isEmpty()) {
            // The file's results serve as the people to search in, and only whole matches stay:
            // "DEMO" finds the username "demo" but not "demo2". An empty search gives an empty
            // list, not everybody.
            const QString typed = request.queryItem(QStringLiteral("q")).trimmed().toLower();
            QJsonArray found;
            for (const QJsonValue& v : answer.value(QLatin1String("results")).toArray()) {
                const QJsonObject user = v.toObject();
                if (!typed.isEmpty() &&
                    (user.value(QLatin1String("username")).toString().toLower() == typed ||
                     user.value(QLatin1String("email")).toString().toLower() == typed))
                    found.append(user);
            }
            answer.insert(QStringLiteral("results"), found);
            return Reply::json(answer);
        }
    }
    // The desk's new member: the answer names who was typed, not the file's sample.
    if (account && method == QLatin1String("POST") && path == QLatin1String("/api/staff/onboard-client"))
        if (auto file = staticFile(account->role(), request))
            return registeredMember(*file, request);
    // Any other write changes the resource it names, and answers as its file says if it has one.
    if (account && method != QLatin1String("GET")) {
        // Two sources can answer. The store gets the write first, along with the file's JSON if
        // that is a 200. If it has no answer, the file is returned as it is, whatever its status
        // or type, and without a file the request goes on to the logout below or ends as a 404.
        const std::optional<Reply> file = demoRouteFile(m_dataDir, account->role(), request, nullptr);
        std::optional<QJsonValue> fileAnswer;
        if (file && file->status == 200 && file->headers.value(QStringLiteral("Content-Type")) == QLatin1String("application/json")) {
            const QJsonDocument doc = QJsonDocument::fromJson(file->body);
            fileAnswer = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        }
        if (auto stored = m_state->store->write(DemoWrite{account->role(), method, path, request.json(), fileAnswer}))
            return *stored;
        if (file)
            return *file;
    }
    // Files come first so that a data folder can override the built-in answers below.
    if (auto file = staticFile(account ? account->role() : QString(), request))
        return *file;
    if (account && method == QLatin1String("POST") && path == QLatin1String("/api/auth/logout"))
        return Reply::json(QJsonObject{});
    if (account && method == QLatin1String("GET") &&
        path == QLatin1String("/api/notifications/unread-count"))
    {
        // The bell's count: the unread notifications of the role's list (which reads mark).
        int unread = 0;
        // An entry without a "read" field counts as unread, because a missing value reads as
        // false.
        for (const QJsonValue& v : currentRead(account->role(), QStringLiteral("/api/notifications")).toArray())
            if (!v.toObject().value(QLatin1String("read")).toBool())
                ++unread;
        return Reply::json(QJsonObject{{QStringLiteral("unread_count"), unread}});
    }
    // Pictures the demo's answers point at ("/media/<name>"), served from the folder's media/.
    if (method == QLatin1String("GET") && path.startsWith(QLatin1String("/media/"))) {
        // The 7 is the length of "/media/". A name with another slash or a leading dot is passed
        // over, so only files directly in the folder are served, and a name that does not end in
        // .png is sent as JPEG.
        const QString name = path.mid(7);
        QFile picture(QDir(m_dataDir).filePath(QStringLiteral("media/") + name));
        if (!name.contains(QLatin1Char('/')) && !name.startsWith(QLatin1Char('.')) && picture.open(QIODevice::ReadOnly))
            return Reply::bytes(picture.readAll(), name.endsWith(QLatin1String(".png")) ? QStringLiteral("image/png")
                                                                                       : QStringLiteral("image/jpeg"));
    }
    return detail(QStringLiteral("Not Found"), 404);
}

// Missing fields give 422 and a wrong pair 401. On success the answer is the account's whole user
// object, whose access token is what accountForToken looks for in later requests.
Reply DemoBackend::login(const RecordedRequest& request) const
{
    const QMap<QString, QString> form = parseForm(request.body);
    const QString username = form.value(QStringLiteral("username"));
    const QString password = form.value(QStringLiteral("password"));
    if (username.isEmpty() || password.isEmpty())
        return detail(QStringLiteral("Dati mancanti"), 422);
    for (const DemoAccount& account : m_accounts) {
        // The username or the e-mail will do, in any case, but the password has to match exactly.
        const bool nameOk = username.compare(account.username(), Qt::CaseInsensitive) == 0 ||
                            (!account.email().isEmpty() &&
                             username.compare(account.email(), Qt::CaseInsensitive) == 0);
        if (nameOk && password == account.password)
            return Reply::json(account.user);
    }
    return detail(QStringLiteral("Credenziali non valide"), 401);
}

// A sign-up is taken and awaits the gym's approval, as a new account of the real service does:
// no demo account is made, so the data every page shows stays the demo's own.
Reply DemoBackend::signUp(const RecordedRequest& request) const
{
    const QJsonObject body = request.json().toObject();
    const QString username = body.value(QLatin1String("username")).toString().trimmed();
    const QString role = body.value(QLatin1String("role")).toString();
    // Only these roles can sign up; a request for another one, such as owner or staff, is refused
    // like a missing field.
    static const QStringList roles = {QStringLiteral("client"), QStringLiteral("trainer"),
                                      QStringLiteral("nutritionist")};
    if (username.isEmpty() || body.value(QLatin1String("password")).toString().isEmpty() ||
        !roles.contains(role))
        return detail(QStringLiteral("Dati mancanti"), 422);
    if (accountNamed(username) || m_state->registered.contains(username.toLower()))
        return detail(QStringLiteral("Username già in uso"), 409);
    // Names are remembered in lower case in the shared state, so signing up as "Demo" after "demo"
    // gives 409. No entry is added to the accounts, so login() still refuses the new name.
    m_state->registered.insert(username.toLower());
    return Reply::json(QJsonObject{{QStringLiteral("username"), username},
                                   {QStringLiteral("role"), role},
                                   {QStringLiteral("is_approved"), false}});
}

// The pointer leads into m_accounts and is good only until load() replaces the list. Upper and
// lower case count here, and nullptr means that no account has the name.
const DemoAccount* DemoBackend::accountNamed(const QString& username) const
{
    for (const DemoAccount& a : m_accounts)
        if (a.username() == username)
            return &a;
    return nullptr;
}

const DemoAccount* DemoBackend::accountForToken(const RecordedRequest& request) const
{
    const QString header = request.header(QStringLiteral("authorization")).trimmed();
    if (!header.startsWith(QLatin1String("bearer "), Qt::CaseInsensitive))
        return nullptr;
    // The 7 is the length of "bearer " with its space. The header was trimmed before, so the bare
    // word without a token already fails the prefix test above.
    const QString token = header.mid(7).trimmed();
    for (const DemoAccount& account : m_accounts) {
        if (!token.isEmpty() && token == account.accessToken())
            return &account;
    }
    return nullptr;
}

// Searches routes/<role>/<method>/<path> first and then the same place under common. Within a
// folder it tries the byte files, the exact .json file and then "_.json", so a role's "_.json"
// wins over an exact file in common. No value means that no file fits; a file that is there but
// broken gives a 500 answer and does not fall through to the next folder.
std::optional<Reply> demoRouteFile(const QString& dataDir, const QString& role, const RecordedRequest& request,
                                   bool* anyLast)
{
    // Cleared before any return, so the caller can rely on false unless "_.json" really gave the
    // answer.
    if (anyLast)
        *anyLast = false;
    const QString relative = relativeFilePath(request.decodedPath());
    if (relative.isEmpty())
        return std::nullopt;
    QStringList folders;
    if (!role.isEmpty())
        folders << role;
    folders << QStringLiteral("common");
    const QDir routes(QDir(dataDir).filePath(QStringLiteral("routes")));
    for (const QString& folder : std::as_const(folders)) {
        const QString base = folder + QLatin1Char('/') + request.method + QLatin1Char('/');
        // A file that is not JSON (a spreadsheet, a table, a page a browser opens) is served as
        // its bytes.
        static const QList<std::pair<QString, QString>> byteFiles = {
            {QStringLiteral(".xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
            {QStringLiteral(".csv"), QStringLiteral("text/csv")},
            {QStringLiteral(".html"), QStringLiteral("text/html; charset=utf-8")},
        };
        // A byte file wins over a JSON file of the same name: with both export.csv and export.json
        // in the folder, the csv is served. One that cannot be opened is passed over without an
        // error.
        for (const auto& kind : byteFiles) {
            QFile raw(routes.filePath(base + relative + kind.first));
            if (QFileInfo(raw).isFile() && raw.open(QIODevice::ReadOnly)) {
                Reply reply = Reply::bytes(raw.readAll(), kind.second);
                // Its response headers, when it has any: "<file>.headers", a JSON map of texts.
                QFile sidecar(raw.fileName() + QStringLiteral(".headers"));
                if (QFileInfo(sidecar).isFile()) {
                    // A sidecar that cannot be opened gives an empty document and so ends in the
                    // same 500 as one that holds something other than an object.
                    const QJsonDocument headers =
                        sidecar.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(sidecar.readAll()) : QJsonDocument();
                    if (!headers.isObject())
                        return detail(QStringLiteral("File demo non valido: %1").arg(sidecar.fileName()), 500);
                    const QJsonObject map = headers.object();
                    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
                        reply.withHeader(it.key(), it.value().toString());
                }
                return reply;
            }
        }
        QFile file(routes.filePath(base + relative + QStringLiteral(".json")));
        if (!QFileInfo(file).isFile()) {
            // "_.json" answers any last segment without a file of its own (a date, an id).
            const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
            // A path of a single segment has no parent folder in which "_.json" could stand, so
            // the search moves on to the next folder.
            if (slash < 0)
                continue;
            // For api/client/diet-log/2026-12-15 this is api/client/diet-log/_.json. Only the last
            // segment can be replaced in this way, never one in the middle.
            file.setFileName(routes.filePath(base + relative.left(slash) + QStringLiteral("/_.json")));
            if (!QFileInfo(file).isFile())
                continue;
            // Tells the caller that the answer was not written for this very item, so an item
            // added by a write may take its place.
            if (anyLast)
                *anyLast = true;
        }
        if (!file.open(QIODevice::ReadOnly))
            return detail(QStringLiteral("File demo illeggibile: %1").arg(file.fileName()), 500);
        const QByteArray text = file.readAll();
        QJsonParseError error;
        // The parse is only a test. What goes out is the text itself, so its order and its numbers
        // stay as written; the date tokens are still ordinary strings at this point and pass as
        // valid JSON.
        QJsonDocument::fromJson(text, &error);
        if (error.error != QJsonParseError::NoError)
            return detail(QStringLiteral("File demo non valido: %1").arg(file.fileName()), 500);
        // "@origin/..." names this server as the request reached it, so a link the answer gives
        // (a phone's signing page) follows the port the stand-in runs on.
        const QString host = request.header(QStringLiteral("host"));
        // The replaced piece begins with the string's opening quote and ends with a slash, so only
        // a string that starts with the token changes and the rest of its link stays.
        const QByteArray origin =
            "\"http://" + (host.isEmpty() ? QByteArray("127.0.0.1") : host.toUtf8()) + '/';
        return Reply::jsonText(
            expandDemoDates(text, QDateTime::currentDateTimeUtc()).replace("\"@origin/", origin));
    }
    return std::nullopt;
}

// For a GET, a value kept by a write wins over the files, and an exact file wins over the store's
// items, but an item wins over "_.json". If the store has no such item, the "_.json" answer is
// returned after all. Other methods look at the files alone.
std::optional<Reply> DemoBackend::staticFile(const QString& role, const RecordedRequest& request) const
{
    if (request.method == QLatin1String("GET")) {
        const QString path = request.decodedPath();
        if (auto kept = m_state->store->keptRead(role, path))
            return kept;
        bool anyLast = false;
        std::optional<Reply> file = demoRouteFile(m_dataDir, role, request, &anyLast);
        // An item a write added has no file of its own: "_.json" is only the files' answer.
        if (!file || anyLast)
            if (auto item = m_state->store->itemRead(role, path))
                return item;
        return file;
    }
    return demoRouteFile(m_dataDir, role, request, nullptr);
}

// Goes through the store and not the files, so a branch that changes a value builds on earlier
// changes. The store's starting values come from the seed made in load().
QJsonValue DemoBackend::currentRead(const QString& role, const QString& path) const
{
    return m_state->store->read(role, path);
}

// Const although it changes later answers, because the store is reached through the shared state.
// A value is filed under one role and one path, so a change that several roles should see needs a
// call for each.
void DemoBackend::keepRead(const QString& role, const QString& path, const QJsonValue& value) const
{
    m_state->store->keep(role, path, value);
}

// Brings the lists that group members by subscription in line with a new plan. The desk's buckets,
// the CRM bundle and the list of endings are each read, rebuilt and kept under the role that reads
// them, whatever role made the change. If the desk's list has no such member, the bucket helpers
// get an empty row.
void DemoBackend::regroupMember(const DemoMemberPlan& plan, const QDate& today) const
{
    const QString staff = QStringLiteral("staff");
    const QString owner = QStringLiteral("owner");
    QJsonObject row;
    for (const QJsonValue& v : currentRead(staff, QStringLiteral("/api/staff/members")).toArray()) {
        const QJsonValue id = v.toObject().value(QLatin1String("id"));
        // Ids may be numbers or texts in the files, so both are compared as text: 42 and "42" are
        // the same member.
        if ((id.isString() ? id.toString() : QString::number(id.toInteger())) == plan.memberId)
            row = v.toObject();
    }
    const QString deskPath = QStringLiteral("/api/staff/subscription-buckets");
    keepRead(staff, deskPath, demoDeskBuckets(currentRead(staff, deskPath).toObject(), plan, row, today));
    const QString crmPath = QStringLiteral("/api/owner/crm/bundle");
    keepRead(owner, crmPath, demoCrmBuckets(currentRead(owner, crmPath).toObject(), plan, row, today));
    // The CRM's subscriptions about to end: a new period has just begun, so he is not among them.
    const QString pipelinePath = QStringLiteral("/api/owner/crm/subscription-pipeline-clients");
    QJsonArray pipeline;
    for (const QJsonValue& v : currentRead(owner, pipelinePath).toArray()) {
        const QJsonValue id = v.toObject().value(QLatin1String("id"));
        // Everyone else keeps his place in the list; the one with the new plan is simply not
        // copied.
        if ((id.isString() ? id.toString() : QString::number(id.toInteger())) != plan.memberId)
            pipeline.append(v);
    }
    keepRead(owner, pipelinePath, pipeline);
}

namespace {

// An empty object means that no plan has the id. An empty id never matches, since otherwise a
// request without a plan id would pick the first plan that has no id either.
QJsonObject planWithId(const QJsonArray& plans, const QString& id)
{
    for (const QJsonValue& v : plans) {
        const QJsonValue planId = v.toObject().value(QLatin1String("id"));
        const QString text = planId.isDouble() ? QString::number(planId.toInteger()) : planId.toString();
        if (!id.isEmpty() && text == id)
            return v.toObject();
    }
    return {};
}

// A number and its text read alike, so 7 and "7" are equal ids. A missing value gives an empty
// text.
QString jsonIdText(const QJsonValue& v)
{
    return v.isDouble() ? QString::number(v.toInteger()) : v.toString();
}

// The list without the element whose "id" reads id; that element, when asked, in *taken.
QJsonArray withoutId(const QJsonArray& list, const QString& id, QJsonObject* taken = nullptr)
{
    // taken is written only when an element goes, so an object that was empty before and still is
    // means that the id was not in the list. Callers use this as their test for a 404. If the id
    // occurs twice, both elements go and the later one is reported.
    QJsonArray out;
    for (const QJsonValue& v : list) {
        if (jsonIdText(v.toObject().value(QLatin1String("id"))) != id)
            out.append(v);
        else if (taken)
            *taken = v.toObject();
    }
    return out;
}

} // namespace

// Holds the writes whose effect reaches past their own path. A branch typically reads the present
// value, changes its copy and keeps that under each role that should see it. The refusals built
// here return before anything is kept, so a refused request leaves the data as it was. No value
// hands the request back to answer() for its general steps.
std::optional<Reply> DemoBackend::keptWrite(const DemoAccount& account,
                                            const RecordedRequest& request) const
{
    const QString role = account.role();
    const QString path = request.decodedPath();
    const QJsonObject body = request.json().toObject();
    // Taken once, so the date and the time written by one request belong to the same moment. It is
    // local time; where an answer needs UTC it is converted there.
    const QDateTime now = QDateTime::currentDateTime();
    const auto is = [&](const char* method, const char* p) {
        return request.method == QLatin1String(method) && path == QLatin1String(p);
    };
    // The fixed positions used below count from here: in /api/staff/approve-transfer/7 the parts
    // are api, staff, approve-transfer and 7, so the id is at 3. A pattern that matched guarantees
    // the number of parts.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The method, and the path segment by segment against pattern's ("*" takes any one).
    const auto matches = [&](const char* method, const char* pattern) {
        if (request.method != QLatin1String(method))
            return false;
        const QStringList want = QString::fromLatin1(pattern).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (want.size() != parts.size())
            return false;
        for (qsizetype i = 0; i < want.size(); ++i)
            if (want.at(i) != QLatin1String("*") && want.at(i) != parts.at(i))
                return false;
        return true;
    };

    // A measurement Sara records: her client's record as store.json says, and one more entry in
    // the weight history each role reads of him (Giulia's own too).
    if (role == QLatin1String("nutritionist") && is("POST", "/api/nutritionist/client/body-composition")) {
        // The store's general write is made here and not left to answer(), because the histories
        // may grow only after the measurement has been taken.
        const std::optional<Reply> file = demoRouteFile(m_dataDir, role, request, nullptr);
        std::optional<QJsonValue> fileAnswer;
        if (file && file->status == 200)
            fileAnswer = QJsonDocument::fromJson(file->body).object();
        const std::optional<Reply> stored =
            m_state->store->write(DemoWrite{role, request.method, path, body, fileAnswer});
        // Without an accepted write the histories stay as they are. An error of the store is
        // passed on, and no answer at all lets answer() carry on.
        if (!stored || stored->status != 200)
            return stored;
        const QString clientId = jsonIdText(body.value(QLatin1String("client_id")));
        const QString today = now.date().toString(Qt::ISODate);
        QJsonObject measured{{QStringLiteral("date"), today}, {QStringLiteral("weight"), body.value(QLatin1String("weight"))}};
        // Two versions of the entry: the nutritionist's history also takes the body figures, each
        // only if it was sent, while the trainer's gets the date and the weight alone.
        QJsonObject withBody = measured;
        for (const char* key : {"body_fat_pct", "lean_mass"})
            if (body.contains(QLatin1String(key)))
                withBody.insert(QLatin1String(key), body.value(QLatin1String(key)));
        const auto addTo = [&](const QString& reader, const QString& historyPath, const QJsonObject& entry) {
            QJsonObject history = currentRead(reader, historyPath).toObject();
            // A role that has no such history is passed over, so no history is started with this
            // entry alone.
            if (history.isEmpty())
                return;
            QJsonArray data = history.value(QLatin1String("data")).toArray();
            data.append(entry);
            history.insert(QStringLiteral("data"), data);
            keepRead(reader, historyPath, history);
        };
        addTo(role, QStringLiteral("/api/nutritionist/client/") + clientId + QStringLiteral("/weight-history"), withBody);
        addTo(QStringLiteral("trainer"), QStringLiteral("/api/trainer/client/") + clientId + QStringLiteral("/weight-history"),
              measured);
        // The client's own path carries no id, so it is extended only when the measured client is
        // the one this path stands for. Its entries name the day "label" where the others say
        // "date".
        if (clientId == QLatin1String("c-101"))
            addTo(QStringLiteral("client"), QStringLiteral("/api/client/weight-history"),
                  QJsonObject{{QStringLiteral("weight"), body.value(QLatin1String("weight"))}, {QStringLiteral("label"), today}});
        return stored;
    }
    // A weight Giulia logs on her progress page: today's entry of the history she (and her trainer
    // and nutritionist) read, and the weight of her profile.
    if (role == QLatin1String("client") && is("POST", "/api/client/log-weight")) {
        bool ok = false;
        // The weight comes in the query and not in the body. A missing or unreadable number clears
        // ok, and zero or less is refused too.
        const double weight = request.queryItem(QStringLiteral("weight")).toDouble(&ok);
        if (!ok || weight <= 0)
            return detail(QStringLiteral("Peso non valido"), 422);
        const QString today = now.date().toString(Qt::ISODate);
        const auto isToday = [&](const QJsonObject& entry, const char* key) {
            const QString when = entry.value(QLatin1String(key)).toString();
            return when == today || when == QLatin1String("@today");
        };
        // A second weight on one day replaces the first: 62.5 and then 62.1 leave a single entry
        // with 62.1. Only the last entry is compared with today, which relies on the list being in
        // order of date. dateKey names the field that holds the day, as it differs between the
        // histories.
        const auto logTo = [&](const QString& reader, const QString& historyPath, const char* dateKey) {
            QJsonObject history = currentRead(reader, historyPath).toObject();
            if (history.isEmpty())
                return;
            QJsonArray data = history.value(QLatin1String("data")).toArray();
            QJsonObject entry{{QStringLiteral("weight"), weight}, {QLatin1String(dateKey), today}};
            if (!data.isEmpty() && isToday(data.last().toObject(), dateKey)) {
                QJsonObject last = data.last().toObject();
                last.insert(QStringLiteral("weight"), weight);
                data.replace(data.size() - 1, last);
            } else {
                data.append(entry);
            }
            history.insert(QStringLiteral("data"), data);
            keepRead(reader, historyPath, history);
        };
        logTo(role, QStringLiteral("/api/client/weight-history"), "label");
        logTo(QStringLiteral("trainer"), QStringLiteral("/api/trainer/client/c-101/weight-history"), "date");
        logTo(QStringLiteral("nutritionist"), QStringLiteral("/api/nutritionist/client/c-101/weight-history"), "date");
        // The profile carries its own copy of the weight, so it has to be changed as well or the
        // two pages would disagree.
        const QString dataPath = QStringLiteral("/api/client/data");
        QJsonObject data = currentRead(role, dataPath).toObject();
        if (!data.isEmpty()) {
            QJsonObject profile = data.value(QLatin1String("profile")).toObject();
            profile.insert(QStringLiteral("weight"), weight);
            data.insert(QStringLiteral("profile"), profile);
            keepRead(role, dataPath, data);
        }
        return Reply::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("weight"), weight}});
    }
    // The goal she sets there: the goal of the weight answer and of her profile.
    if (role == QLatin1String("client") && is("POST", "/api/client/weight-goal")) {
        bool ok = false;
        const double goal = request.queryItem(QStringLiteral("weight_goal")).toDouble(&ok);
        if (!ok || goal <= 0)
            return detail(QStringLiteral("Obiettivo non valido"), 422);
        // The goal is written to the client's two answers only; the trainer's and the
        // nutritionist's histories are not touched.
        const QString historyPath = QStringLiteral("/api/client/weight-history");
        QJsonObject history = currentRead(role, historyPath).toObject();
        if (!history.isEmpty()) {
            history.insert(QStringLiteral("weight_goal"), goal);
            keepRead(role, historyPath, history);
        }
        const QString dataPath = QStringLiteral("/api/client/data");
        QJsonObject data = currentRead(role, dataPath).toObject();
        if (!data.isEmpty()) {
            QJsonObject profile = data.value(QLatin1String("profile")).toObject();
            profile.insert(QStringLiteral("weight_goal"), goal);
            data.insert(QStringLiteral("profile"), profile);
            keepRead(role, dataPath, data);
        }
        return Reply::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("weight_goal"), goal}});
    }
    if (auto chat = chatWrite(account, request))
        return chat;
    // Reading a notification: the list and the bell's count follow.
    const bool readAll = is("POST", "/api/notifications/read-all");
    // In the pattern for one notification the id is the third part, at 2. An id that is not in the
    // list changes nothing and is still answered with an empty object.
    if (readAll || matches("POST", "*/notifications/*/read")) {
        const QString listPath = QStringLiteral("/api/notifications");
        QJsonArray notifications = currentRead(role, listPath).toArray();
        for (qsizetype i = 0; i < notifications.size(); ++i) {
            QJsonObject n = notifications.at(i).toObject();
            if (readAll || jsonIdText(n.value(QLatin1String("id"))) == parts.at(2))
                n.insert(QStringLiteral("read"), true);
            notifications.replace(i, n);
        }
        // The list is all that has to be kept, because answer() counts the bell's number from it
        // at each read.
        keepRead(role, listPath, notifications);
        return Reply::json(QJsonObject{});
    }

    if (role == QLatin1String("staff")) {
        // Serves the plan change and the renewal, which name the member as client_id. The check-in
        // below sends member_id and builds a path of its own.
        const QString memberPath = QStringLiteral("/api/staff/member/") + jsonIdText(body.value(QLatin1String("client_id")));
        // A plan change: the preview names the plan chosen, the change makes it the member's.
        if (is("POST", "/api/staff/change-subscription/preview") || is("POST", "/api/staff/change-subscription")) {
            // The preview and the change run through the same sums, so the amount shown before is
            // the amount reported after.
            const QJsonObject plan = planWithId(currentRead(role, QStringLiteral("/api/staff/subscription-plans")).toArray(),
                                                jsonIdText(body.value(QLatin1String("plan_id"))));
            if (plan.isEmpty())
                return detail(QStringLiteral("Piano non trovato"), 404);
            QJsonObject member = currentRead(role, memberPath).toObject();
            QJsonObject subscription = member.value(QLatin1String("subscription")).toObject();
            const QString oldName = subscription.value(QLatin1String("plan")).toString();
            // The member's subscription holds the plan's name and no id, so the old plan is looked
            // up by name. If none has that name the price reads as 0 and no credit is given.
            const QJsonObject oldPlan = [&] {
                for (const QJsonValue& v : currentRead(role, QStringLiteral("/api/staff/subscription-plans")).toArray())
                    if (v.toObject().value(QLatin1String("name")).toString() == oldName)
                        return v.toObject();
                return QJsonObject();
            }();
            // Half of the current period is left: its value goes towards the new plan.
            const double credit = qRound(oldPlan.value(QLatin1String("price")).toDouble() * 50) / 100.0;
            const double price = plan.value(QLatin1String("price")).toDouble();
            // Rounded to cents and never below zero. With a credit of 24.95, a plan at 39.90
            // leaves 14.95 to pay and one at 20.00 leaves 0.
            const double due = qMax(0.0, qRound((price - credit) * 100) / 100.0);
            // The preview ends here, before the first line that keeps anything.
            if (request.path.endsWith(QLatin1String("/preview")))
                return Reply::json(QJsonObject{{QStringLiteral("old_plan_name"), oldName},
                                               {QStringLiteral("new_plan_name"), plan.value(QLatin1String("name"))},
                                               {QStringLiteral("new_plan_price"), price},
                                               {QStringLiteral("credit"), credit},
                                               {QStringLiteral("amount_due"), due}});
            if (member.isEmpty())
                return detail(QStringLiteral("Membro non trovato"), 404);
            // The member's plan is the store's: the owner's lists, his records and, for Giulia, her
            // own subscription follow it (store.json). The new plan's period starts today.
            int months = 1;
            // The length is looked up by id in the owner's list of plans. A plan that is not
            // there, or has no length, counts as one month.
            for (const QJsonValue& v :
                 currentRead(role, QStringLiteral("/api/owner/subscription-plans")).toArray())
                if (jsonIdText(v.toObject().value(QLatin1String("id"))) ==
                    jsonIdText(body.value(QLatin1String("plan_id"))))
                    months = v.toObject().value(QLatin1String("duration_months")).toInt(1);
            QJsonObject change = body;
            // The request does not say when the new period ends, so the date is added for the
            // store. addMonths stays inside the month it lands in: 31 January plus one month is
            // the last day of February.
            change.insert(QStringLiteral("period_end"),
                          now.date().addMonths(months).toString(Qt::ISODate));
            m_state->store->write(DemoWrite{role, request.method, path, change, std::nullopt});
            // Comes after the store's write, so the row that regroupMember reads from the desk's
            // list is the present one.
            regroupMember(DemoMemberPlan{jsonIdText(body.value(QLatin1String("client_id"))),
                                         plan.value(QLatin1String("name")).toString(), months,
                                         now.date().addMonths(months)},
                          now.date());
            return Reply::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                                           {QStringLiteral("amount_due"), due}});
        }
        // A renewal at the desk (the renewal wizard of the subscriptions' list): the plan chosen
        // from today for its length, kept as a plan change is (the record, the buckets, the
        // owner's lists).
        if (is("POST", "/api/owner/subscription/renew")) {
            const QJsonObject plan = planWithId(
                currentRead(role, QStringLiteral("/api/owner/subscription-plans")).toArray(),
                jsonIdText(body.value(QLatin1String("plan_id"))));
            if (plan.isEmpty())
                return detail(QStringLiteral("Piano non trovato"), 404);
            // Checked before anything is written, so a renewal for an unknown member changes
            // neither his record nor the buckets.
            if (!currentRead(role, memberPath).isObject())
                return detail(QStringLiteral("Membro non trovato"), 404);
            const int months = plan.value(QLatin1String("duration_months")).toInt(1);
            const QDate end = now.date().addMonths(months);
            QJsonObject change = body;
            change.insert(QStringLiteral("period_end"), end.toString(Qt::ISODate));
            // Written to the store under the path of a plan change, not the path of this request,
            // so that the store's description of a plan change applies to a renewal too.
            m_state->store->write(DemoWrite{role, QStringLiteral("POST"),
                                            QStringLiteral("/api/staff/change-subscription"),
                                            change, std::nullopt});
            regroupMember(DemoMemberPlan{jsonIdText(body.value(QLatin1String("client_id"))),
                                         plan.value(QLatin1String("name")).toString(), months, end},
                          now.date());
            // The answer gives the end as a moment in UTC, while the date kept above is the local
            // day.
            return Reply::json(
                QJsonObject{{QStringLiteral("plan_name"), plan.value(QLatin1String("name"))},
                            {QStringLiteral("current_period_end"),
                             now.addMonths(months).toUTC().toString(Qt::ISODate)},
                            {QStringLiteral("subscription_id"),
                             QStringLiteral("sub_demo_%1").arg(m_state->store->nextId())}});
        }
        // A check-in: today's count and list, and the member's own record.
        if (is("POST", "/api/staff/checkin")) {
            const QString memberId = jsonIdText(body.value(QLatin1String("member_id")));
            QString name;
            for (const QJsonValue& v : currentRead(role, QStringLiteral("/api/staff/members")).toArray())
                if (jsonIdText(v.toObject().value(QLatin1String("id"))) == memberId)
                    name = v.toObject().value(QLatin1String("name")).toString();
            // The name doubles as the test of existence: an id that is not in the desk's list
            // leaves it empty, and nothing is counted.
            if (name.isEmpty())
                return detail(QStringLiteral("Membro non trovato"), 404);
            QJsonObject today = currentRead(role, QStringLiteral("/api/staff/checkins/today")).toObject();
            QJsonArray recent = today.value(QLatin1String("recent")).toArray();
            // Put at the front, so the newest check-in is listed first.
            recent.prepend(QJsonObject{{QStringLiteral("member_id"), memberId},
                                       {QStringLiteral("member_name"), name},
                                       {QStringLiteral("profile_picture"), QJsonValue()},
                                       {QStringLiteral("time"), now.toString(QStringLiteral("HH:mm"))}});
            today.insert(QStringLiteral("recent"), recent);
            today.insert(QStringLiteral("count"), today.value(QLatin1String("count")).toInt() + 1);
            keepRead(role, QStringLiteral("/api/staff/checkins/today"), today);
            const QString ownPath = QStringLiteral("/api/staff/member/") + memberId;
            QJsonObject member = currentRead(role, ownPath).toObject();
            // A member without a record of his own is still counted in today's list; only the
            // three fields of the record are left out.
            if (!member.isEmpty()) {
                member.insert(QStringLiteral("checked_in_today"), true);
                member.insert(QStringLiteral("last_checkin"), now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
                member.insert(QStringLiteral("total_checkins"), member.value(QLatin1String("total_checkins")).toInt() + 1);
                keepRead(role, ownPath, member);
            }
            return Reply::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                                           {QStringLiteral("message"), QStringLiteral("Check-in registrato")}});
        }
        // A transfer approved or refused leaves the pending list.
        if (matches("POST", "*/*/approve-transfer/*") || matches("POST", "*/*/reject-transfer/*")) {
            const QString pendingPath = QStringLiteral("/api/staff/pending-transfers");
            // Comparing the two sizes tells whether the id was waiting. A transfer answered once
            // is gone from the list, so answering it again gives 404.
            const QJsonArray pending = currentRead(role, pendingPath).toArray();
            const QJsonArray left = withoutId(pending, parts.at(3));
            if (left.size() == pending.size())
                return detail(QStringLiteral("Richiesta non trovata"), 404);
            keepRead(role, pendingPath, left);
            return Reply::json(QJsonObject{{QStringLiteral("ok"), true}});
        }
    }

    if (auto upload = path.startsWith(QLatin1String("/api/uploads/")) ? demoStorageAnswer(request) : std::nullopt)
        return upload;
    // A new community post: first in every role's feed, readable by its id and signed out.
    if (is("POST", "/api/community/posts")) {
        // The id is made once, before the loop, so that all the roles and the public path hold the
        // same post under the same id.
        const QString id = QStringLiteral("demo-new-%1").arg(m_state->store->nextId());
        const QJsonObject post = demoCreatedPost(account.user, request, id);
        const QString feedPath = QStringLiteral("/api/community/feed");
        for (const DemoAccount& other : m_accounts) {
            keepRead(other.role(), feedPath, demoFeedWith(currentRead(other.role(), feedPath).toObject(), post));
            keepRead(other.role(), QStringLiteral("/api/community/posts/") + id, post);
        }
        // Kept under the empty role, which is the one answer() uses for a public post before it
        // looks at any token.
        keepRead(QString(), QStringLiteral("/api/community/posts/") + id + QStringLiteral("/public"), post);
        return Reply::json(post);
    }
    if (role == QLatin1String("trainer")) {
        // Lends the helper three calls already bound to the trainer's role. They refer to local
        // variables of this method, so they must not be used after it returns.
        const DemoReads reads{[&](const QString& p) { return currentRead(role, p); },
                              [&](const QString& p, const QJsonValue& v) { keepRead(role, p, v); },
                              [this] { return m_state->store->nextId(); }};
        if (auto kept = demoTrainerWorkoutsWrite(request, reads)) {
            // A split assigned is the programme every role's record of the client names.
            if (is("POST", "/api/trainer/assign_split") && kept->status == 200) {
                const QString client = jsonIdText(body.value(QLatin1String("client_id")));
                // The split's name is read back from the client's assigned split after the write,
                // not taken from the request.
                const QString split =
                    currentRead(
                        role, QStringLiteral("/api/trainer/clients/%1/assigned-split").arg(client))
                        .toObject()
                        .value(QLatin1String("name"))
                        .toString();
                const QString record = QStringLiteral("/api/clients/%1/full-details").arg(client);
                // The records are filed by role, so each role's copy is changed. A role whose
                // record is missing, or has no programme, is passed over and does not get one.
                for (const DemoAccount& other : m_accounts) {
                    QJsonObject r = currentRead(other.role(), record).toObject();
                    QJsonObject program = r.value(QLatin1String("program")).toObject();
                    if (program.isEmpty())
                        continue;
                    program.insert(QStringLiteral("name"), split);
                    // The description and the days per week follow the split of the same name in
                    // the trainer's data. If no split has that name, the programme keeps the old
                    // ones beside the new name.
                    for (const QJsonValue& v :
                         currentRead(role, QStringLiteral("/api/trainer/data"))
                             .toObject()
                             .value(QLatin1String("splits"))
                             .toArray())
                        if (v.toObject().value(QLatin1String("name")).toString() == split)
                            for (const char* key : {"description", "days_per_week"})
                                program.insert(QLatin1String(key),
                                               v.toObject().value(QLatin1String(key)));
                    r.insert(QStringLiteral("program"), program);
                    keepRead(other.role(), record, r);
                }
            }
            return kept;
        }
        // A note on a client: first in the client's notes and in his record; a changed or
        // deleted one follows in both.
        auto recordPath = [](const QString& client) { return QStringLiteral("/api/clients/%1/full-details").arg(client); };
        // Replaces only the notes of the record and keeps its other fields. The edit gets the
        // present list and returns the whole new one; without a record nothing happens.
        auto editRecordNotes = [&](const QString& client, const std::function<QJsonArray(QJsonArray)>& edit) {
            QJsonObject record = currentRead(role, recordPath(client)).toObject();
            if (record.isEmpty())
                return;
            record.insert(QStringLiteral("notes"), edit(record.value(QLatin1String("notes")).toArray()));
            keepRead(role, recordPath(client), record);
        };
        const QString stamp = now.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
        if (matches("POST", "*/*/client/*/notes")) {
            // A missing title becomes "Nota", so a note without content is refused only when its
            // title was sent blank as well.
            const QString title = body.value(QLatin1String("title")).toString(QStringLiteral("Nota"));
            const QString content = body.value(QLatin1String("content")).toString();
            if (content.trimmed().isEmpty() && title.trimmed().isEmpty())
                return detail(QStringLiteral("Nota vuota"), 422);
            QJsonArray notes = currentRead(role, path).toArray();
            QJsonObject note{{QStringLiteral("id"), QStringLiteral("n-demo-%1").arg(m_state->store->nextId())},
                             {QStringLiteral("title"), title},
                             {QStringLiteral("content"), content},
                             {QStringLiteral("updated_at"), stamp}};
            notes.prepend(note);
            keepRead(role, path, notes);
            // The author's fields are added after the client's list has been kept, so only the
            // copy in the record and the answer carry them. The record needs the username, as
            // answer() compares it to mark a reader's own notes.
            note.insert(QStringLiteral("author_name"), account.user.value(QLatin1String("full_name")));
            note.insert(QStringLiteral("author_role"), role);
            note.insert(QStringLiteral("author_username"), account.username());
            editRecordNotes(parts.at(3), [&](QJsonArray list) {
                list.prepend(note);
                return list;
            });
            return Reply::json(note);
        }
        if (matches("DELETE", "*/*/notes/*") || matches("PUT", "*/*/notes/*")) {
            const bool put = request.method == QLatin1String("PUT");
            const QString id = parts.at(3);
            // One pass serves both methods: a DELETE drops the note, a PUT rewrites its title,
            // content and time. The other notes are copied in their order, and saved gets the
            // changed note if there is one.
            auto changed = [&](const QJsonArray& list, QJsonObject* saved) {
                QJsonArray out;
                for (const QJsonValue& v : list) {
                    QJsonObject n = v.toObject();
                    if (jsonIdText(n.value(QLatin1String("id"))) != id) {
                        out.append(n);
                        continue;
                    }
                    if (!put)
                        continue;
                    n.insert(QStringLiteral("title"), body.value(QLatin1String("title")));
                    n.insert(QStringLiteral("content"), body.value(QLatin1String("content")));
                    n.insert(QStringLiteral("updated_at"), stamp);
                    if (saved)
                        *saved = n;
                    out.append(n);
                }
                return out;
            };
            // The request names the note but not its client, so the clients are found from the
            // folders of the trainer's routes and searched one after another.
            const QDir clients(QDir(m_dataDir).filePath(QStringLiteral("routes/trainer/GET/api/trainer/client")));
            for (const QString& client : clients.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                const QString notesPath = QStringLiteral("/api/trainer/client/%1/notes").arg(client);
                const QJsonArray notes = currentRead(role, notesPath).toArray();
                const QJsonArray recordNotes = currentRead(role, recordPath(client)).toObject().value(QLatin1String("notes")).toArray();
                QJsonObject saved;
                const QJsonArray left = changed(notes, &saved);
                // Runs second on purpose of the answer: when both lists hold the note, saved ends
                // as the record's copy, which may carry the author's fields.
                const QJsonArray recordLeft = changed(recordNotes, &saved);
                // Two unchanged lists mean that the note is not this client's, and the search goes
                // on. The first client with a change ends it.
                if (left == notes && recordLeft == recordNotes)
                    continue;
                keepRead(role, notesPath, left);
                // The list was already worked out above, so the edit ignores what it is given and
                // puts that result in.
                editRecordNotes(client, [&](const QJsonArray&) { return recordLeft; });
                return Reply::json(put ? saved : QJsonObject{});
            }
            return detail(QStringLiteral("Nota non trovata"), 404);
        }
    }

    // A daily quest ticked or unticked: the client data's quest and gems follow.
    if (role == QLatin1String("client") && is("POST", "/api/client/quest/toggle")) {
        const QString dataPath = QStringLiteral("/api/client/data");
        QJsonObject data = currentRead(role, dataPath).toObject();
        QJsonArray quests = data.value(QLatin1String("daily_quests")).toArray();
        // A missing index reads as -1 and falls under the refusal below, together with an index
        // past the end of the list.
        const int index = body.value(QLatin1String("quest_index")).toInt(-1);
        if (index < 0 || index >= quests.size() || !body.value(QLatin1String("completed")).isBool())
            return detail(QStringLiteral("Sfida non trovata"), 422);
        QJsonObject quest = quests.at(index).toObject();
        const bool done = body.value(QLatin1String("completed")).toBool();
        // The gems move only when the state really changes. With 100 gems and a quest of 20,
        // ticking gives 120, ticking again leaves 120 and unticking goes back to 100.
        if (quest.value(QLatin1String("completed")).toBool(false) != done) {
            const int xp = quest.value(QLatin1String("xp")).toInt();
            data.insert(QStringLiteral("gems"), data.value(QLatin1String("gems")).toInt() + (done ? xp : -xp));
        }
        quest.insert(QStringLiteral("completed"), done);
        quests.replace(index, quest);
        data.insert(QStringLiteral("daily_quests"), quests);
        keepRead(role, dataPath, data);
        return Reply::json(QJsonObject{{QStringLiteral("ok"), true}});
    }
    // A follow or unfollow: the person's profile and every follow list of the role that shows
    // him; the answer stays the file's.
    if (matches("POST", "*/users/*/follow") || matches("DELETE", "*/users/*/follow")) {
        const QString target = parts.at(2);
        const bool following = request.method == QLatin1String("POST");
        // The people whose lists might show the target are found from the folders of both the role
        // and common. The set holds a person once even if he has a folder in each.
        QSet<QString> users;
        for (const QString& folder : {QStringLiteral("routes/") + role, QStringLiteral("routes/common")}) {
            const QDir dir(QDir(m_dataDir).filePath(folder + QStringLiteral("/GET/api/users")));
            for (const QString& user : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                users.insert(user);
        }
        for (const QString& user : users) {
            for (const char* list : {"followers", "following"}) {
                const QString listPath = QStringLiteral("/api/users/%1/%2").arg(user, QLatin1String(list));
                QJsonObject page = currentRead(role, listPath).toObject();
                QJsonArray items = page.value(QLatin1String("items")).toArray();
                bool changed = false;
                for (qsizetype i = 0; i < items.size(); ++i) {
                    QJsonObject person = items.at(i).toObject();
                    if (jsonIdText(person.value(QLatin1String("id"))) != target)
                        continue;
                    person.insert(QStringLiteral("is_following"), following);
                    items.replace(i, person);
                    changed = true;
                }
                // Only a page that showed the person is kept; the others are left as they were.
                if (changed) {
                    page.insert(QStringLiteral("items"), items);
                    keepRead(role, listPath, page);
                }
            }
        }
        const QString profilePath = QStringLiteral("/api/users/%1/profile").arg(target);
        QJsonObject profile = currentRead(role, profilePath).toObject();
        // Following twice does not count twice, since the number moves only when the flag does. It
        // never falls below zero, even if the file started with 0.
        if (!profile.isEmpty() && profile.value(QLatin1String("is_following")).toBool() != following) {
            profile.insert(QStringLiteral("is_following"), following);
            const int followers = profile.value(QLatin1String("follower_count")).toInt();
            profile.insert(QStringLiteral("follower_count"), std::max(0, followers + (following ? 1 : -1)));
            keepRead(role, profilePath, profile);
        }
        // The changes are kept, but no answer is given here, so answer() goes on to its general
        // write and the file.
        return std::nullopt;
    }
    // A meal logged today, or taken off, moves today's diary and the day's figures the
    // client's data carries (the diet page's calories and macros).
    const QString dayPath = QStringLiteral("/api/client/diet-log/") + now.date().toString(Qt::ISODate);
    // Adds a meal's figures with sign 1 and takes them off with -1. It stops at zero: a current
    // 300 less a meal of 450 gives 0, not -150.
    const auto addToday = [&](int sign, const QJsonObject& meal) {
        const QString dataPath = QStringLiteral("/api/client/data");
        QJsonObject data = currentRead(role, dataPath).toObject();
        QJsonObject progress = data.value(QLatin1String("progress")).toObject();
        QJsonObject macros = progress.value(QLatin1String("macros")).toObject();
        // The meal carries each figure under the macro's own name.
        for (const char* macro : {"calories", "protein", "carbs", "fat"}) {
            QJsonObject m = macros.value(QLatin1String(macro)).toObject();
            const int current = m.value(QLatin1String("current")).toInt();
            m.insert(QStringLiteral("current"), std::max(0, current + sign * meal.value(QLatin1String(macro)).toInt()));
            macros.insert(QLatin1String(macro), m);
        }
        progress.insert(QStringLiteral("macros"), macros);
        data.insert(QStringLiteral("progress"), progress);
        keepRead(role, dataPath, data);
    };
    if (role == QLatin1String("client") && is("POST", "/api/client/diet/log")) {
        QJsonObject day = currentRead(role, dayPath).toObject();
        QJsonArray meals = day.value(QLatin1String("meals")).toArray();
        // The id is a number in the diary and comes back as text in the path of a DELETE;
        // withoutId compares both as text.
        const int id = 9100 + m_state->store->nextId();
        // The form's "name" and "cals" are stored as "meal_name" and "calories". The second
        // matters to addToday, which looks up each figure under the macro's name.
        const QJsonObject meal{{QStringLiteral("id"), id},
                               {QStringLiteral("meal_type"), body.value(QLatin1String("meal_type"))},
                               {QStringLiteral("meal_name"), body.value(QLatin1String("name"))},
                               {QStringLiteral("calories"), body.value(QLatin1String("cals"))},
                               {QStringLiteral("protein"), body.value(QLatin1String("protein"))},
                               {QStringLiteral("carbs"), body.value(QLatin1String("carbs"))},
                               {QStringLiteral("fat"), body.value(QLatin1String("fat"))},
                               {QStringLiteral("time"), now.toString(QStringLiteral("HH:mm"))}};
        meals.append(meal);
        day.insert(QStringLiteral("meals"), meals);
        keepRead(role, dayPath, day);
        addToday(1, meal);
        return Reply::json(QJsonObject{{QStringLiteral("log_id"), id}, {QStringLiteral("status"), QStringLiteral("ok")}});
    }
    // A meal she adds to her week, or takes off it, is in the plan she (and Sara) reads next.
    const QString planPath = QStringLiteral("/api/client/weekly-meal-plan");
    if (role == QLatin1String("client") && is("POST", "/api/client/weekly-meal-plan/add")) {
        const QJsonValue dayValue = body.value(QLatin1String("day_of_week"));
        // The day may come as a text or as a number, "2" or 2. A missing one reads as -1 and is
        // refused with the range check.
        const int weekday = dayValue.isString() ? dayValue.toString().toInt() : dayValue.toInt(-1);
        if (weekday < 0 || weekday > 6 || body.value(QLatin1String("meal_name")).toString().isEmpty())
            return detail(QStringLiteral("Dati mancanti"), 422);
        QJsonObject answer = currentRead(role, planPath).toObject();
        QJsonObject plan = answer.value(QLatin1String("plan")).toObject();
        // The plan is an object whose keys are the day numbers as text, "0" to "6". A day without
        // meals yet reads as an empty list, and the new meal starts it.
        const QString key = QString::number(weekday);
        QJsonArray meals = plan.value(key).toArray();
        const int id = 900 + m_state->store->nextId();
        QJsonObject meal{{QStringLiteral("id"), id}, {QStringLiteral("alternative_index"), 0}};
        for (const char* field : {"meal_type", "meal_name", "description", "calories", "protein", "carbs", "fat"})
            meal.insert(QLatin1String(field), body.value(QLatin1String(field)));
        meals.append(meal);
        plan.insert(key, meals);
        answer.insert(QStringLiteral("plan"), plan);
        keepRead(role, planPath, answer);
        return Reply::json(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("status"), QStringLiteral("added")}});
    }
    if (role == QLatin1String("client") && matches("DELETE", "*/client/weekly-meal-plan/*")) {
        QJsonObject answer = currentRead(role, planPath).toObject();
        QJsonObject plan = answer.value(QLatin1String("plan")).toObject();
        bool found = false;
        // The request gives the meal's id and no day, so every day is searched. keys() returns a
        // list of its own, so changing the plan inside the loop does not disturb the walk.
        for (const QString& key : plan.keys()) {
            QJsonObject removed;
            const QJsonArray kept = withoutId(plan.value(key).toArray(), parts.at(3), &removed);
            if (!removed.isEmpty()) {
                plan.insert(key, kept);
                found = true;
            }
        }
        if (!found)
            return detail(QStringLiteral("Pasto non trovato"), 404);
        answer.insert(QStringLiteral("plan"), plan);
        keepRead(role, planPath, answer);
        return Reply::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("deleted")}});
    }
    if (role == QLatin1String("client") && matches("DELETE", "*/client/diet/log/*")) {
        QJsonObject day = currentRead(role, dayPath).toObject();
        QJsonObject removed;
        // The id is the fifth part of this path, at 4, because "diet" and "log" are separate
        // segments.
        const QJsonArray kept = withoutId(day.value(QLatin1String("meals")).toArray(), parts.at(4), &removed);
        if (removed.isEmpty())
            return detail(QStringLiteral("Pasto non trovato"), 404);
        day.insert(QStringLiteral("meals"), kept);
        keepRead(role, dayPath, day);
        // The figures taken off are those stored with the meal, so they are the same ones that
        // were added when it was logged.
        addToday(-1, removed);
        return Reply::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
    }
    if (role == QLatin1String("trainer") &&
        (matches("POST", "*/trainer/appointments/*/accept") || matches("POST", "*/trainer/appointments/*/decline"))) {
        // An answered request leaves the trainer's pending list; a declined card payment is refunded.
        const QString listPath = QStringLiteral("/api/trainer/appointments/pending");
        // Stays empty if no pending request has the id. That makes a second answer to the same
        // request a 404, as the first one took it off the list.
        QJsonObject answered;
        const QJsonArray kept = withoutId(currentRead(role, listPath).toArray(), parts.at(3), &answered);
        if (answered.isEmpty())
            return detail(QStringLiteral("Richiesta non trovata"), 404);
        keepRead(role, listPath, kept);
        if (parts.at(4) == QLatin1String("accept")) {
            // An accepted session is in the agenda, on its day and at its time.
            const QString dataPath = QStringLiteral("/api/trainer/data");
            QJsonObject data = currentRead(role, dataPath).toObject();
            // Without the trainer's data there is no agenda to extend, and the request is still
            // confirmed.
            if (!data.isEmpty()) {
                const bool consultation =
                    answered.value(QLatin1String("session_type")).toString() == QLatin1String("consultation");
                // The text before the first space of the client's name, used for the title of the
                // entry.
                const QString first =
                    answered.value(QLatin1String("client_name")).toString().section(QLatin1Char(' '), 0, 0);
                QJsonArray schedule = data.value(QLatin1String("schedule")).toArray();
                schedule.append(QJsonObject{
                    {QStringLiteral("id"), QStringLiteral("e-") + parts.at(3)},
                    {QStringLiteral("date"), answered.value(QLatin1String("date"))},
                    {QStringLiteral("time"), answered.value(QLatin1String("time"))},
                    {QStringLiteral("title"),
                     (consultation ? QStringLiteral("Consulenza ") : QStringLiteral("Allenamento con ")) + first},
                    {QStringLiteral("subtitle"), QString()},
                    {QStringLiteral("type"), consultation ? QStringLiteral("consultation") : QStringLiteral("personal")},
                    {QStringLiteral("completed"), false}});
                data.insert(QStringLiteral("schedule"), schedule);
                keepRead(role, dataPath, data);
            }
            return Reply::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("confirmed")}});
        }
        // Only a request marked as paid by card is reported as refunded; any other method, or
        // none, gives false.
        return Reply::json(QJsonObject{
            {QStringLiteral("status"), QStringLiteral("declined")},
            {QStringLiteral("refunded"), answered.value(QLatin1String("payment_method")).toString() == QLatin1String("card")}});
    }
    if (role == QLatin1String("client") && matches("POST", "*/client/gym-invite/*/reject")) {
        // A refused invitation leaves the client's list (the home's card goes with it).
        const QString listPath = QStringLiteral("/api/client/gym-invites");
        QJsonObject list = currentRead(role, listPath).toObject();
        QJsonObject refused;
        // The invitations are one field of the answer, so the list is replaced inside it and its
        // other fields stay.
        const QJsonArray kept = withoutId(list.value(QLatin1String("invites")).toArray(), parts.at(3), &refused);
        if (refused.isEmpty())
            return detail(QStringLiteral("Invito non trovato"), 404);
        list.insert(QStringLiteral("invites"), kept);
        keepRead(role, listPath, list);
        return Reply::json(QJsonObject{});
    }
    // The owner's renewal moves the member inside the CRM bundle itself, where the staff's renewal
    // above goes through the store and regroupMember.
    if (role == QLatin1String("owner") && is("POST", "/api/owner/subscription/renew")) {
        // A renewal at the desk: the plan chosen, its end, and the member out of the lists of
        // subscriptions that need attention (into the bucket of the plan's length, if any).
        const QJsonObject plan = planWithId(currentRead(role, QStringLiteral("/api/owner/subscription-plans")).toArray(),
                                            jsonIdText(body.value(QLatin1String("plan_id"))));
        if (plan.isEmpty())
            return detail(QStringLiteral("Piano non trovato"), 404);
        const int months = plan.value(QLatin1String("duration_months")).toInt(1);
        const QDateTime end = now.addMonths(months);
        const QString endText = end.toUTC().toString(Qt::ISODate);
        const QString clientId = jsonIdText(body.value(QLatin1String("client_id")));
        const QString bundlePath = QStringLiteral("/api/owner/crm/bundle");
        QJsonObject bundle = currentRead(role, bundlePath).toObject();
        QJsonObject member;
        // Takes the client out of a list and remembers his entry in member. Called on three lists,
        // it leaves member as the last entry found, or empty when he is in none of them; then no
        // bucket gains an entry.
        const auto without = [&](const QJsonArray& list) { return withoutId(list, clientId, &member); };
        bundle.insert(QStringLiteral("subscription_attention"),
                      without(bundle.value(QLatin1String("subscription_attention")).toArray()));
        QJsonObject buckets = bundle.value(QLatin1String("subscription_buckets")).toObject();
        for (const char* key : {"expiring", "expired"})
            buckets.insert(QLatin1String(key), without(buckets.value(QLatin1String(key)).toArray()));
        if (!member.isEmpty()) {
            // Plans of 12 months or more go to annual, 6 to 11 to semester and 3 to 5 to
            // trimester. A shorter one has no bucket, so after a renewal for one month he leaves
            // the two lists and joins no other.
            const char* bucket = months >= 12 ? "annual" : months >= 6 ? "semester" : months >= 3 ? "trimester" : nullptr;
            member.insert(QStringLiteral("plan_name"), plan.value(QLatin1String("name")));
            member.insert(QStringLiteral("plan_duration_months"), months);
            member.insert(QStringLiteral("start_date"), now.toUTC().toString(Qt::ISODate));
            member.insert(QStringLiteral("current_period_end"), endText);
            // Counted in whole days between local dates: from 15 December 2026 a plan of 3 months
            // ends on 15 March 2027, which is 90 days.
            member.insert(QStringLiteral("days_remaining"), int(now.date().daysTo(end.date())));
            member.insert(QStringLiteral("subscription_status"), QStringLiteral("active"));
            // A renewed subscription is active again, so the mark of an earlier cancellation must
            // not stay beside that status.
            member.remove(QStringLiteral("canceled_at"));
            if (bucket) {
                member.insert(QStringLiteral("bucket"), QLatin1String(bucket));
                QJsonArray list = buckets.value(QLatin1String(bucket)).toArray();
                list.append(member);
                buckets.insert(QLatin1String(bucket), list);
            }
        }
        bundle.insert(QStringLiteral("subscription_buckets"), buckets);
        QJsonObject counts;
        // Each bucket is counted anew after the move, including those that did not change, so the
        // figures agree with the lists kept in the same bundle.
        for (auto it = buckets.constBegin(); it != buckets.constEnd(); ++it)
            counts.insert(it.key(), int(it.value().toArray().size()));
        bundle.insert(QStringLiteral("subscription_pipeline"), counts);
        keepRead(role, bundlePath, bundle);
        return Reply::json(QJsonObject{{QStringLiteral("plan_name"), plan.value(QLatin1String("name"))},
                                       {QStringLiteral("current_period_end"), endText},
                                       {QStringLiteral("subscription_id"),
                                        QStringLiteral("sub_demo_%1").arg(m_state->store->nextId())}});
    }
    // No rule above took the request, or it is a read; answer() goes on with its own steps.
    return std::nullopt;
}

} // namespace standin
