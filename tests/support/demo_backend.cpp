#include "support/demo_backend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <stdexcept>

namespace standin {

namespace {

Reply detail(const QString& text, int status)
{
    return Reply::json(QJsonObject{{QStringLiteral("detail"), text}}, status);
}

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
        const qsizetype eq = pair.indexOf('=');
        const QByteArray key = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        fields.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return fields;
}

// The request path as a relative file path, or "" when it could leave the data folder.
QString relativeFilePath(const QString& decodedPath)
{
    QStringList parts = decodedPath.split(QLatin1Char('/'));
    while (!parts.isEmpty() && parts.first().isEmpty())
        parts.removeFirst();
    while (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    if (parts.isEmpty())
        return {};
    for (const QString& part : std::as_const(parts)) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") ||
            part.contains(QLatin1Char('\\')) || part.contains(QChar(0)))
            return {};
    }
    return parts.join(QLatin1Char('/'));
}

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

QByteArray expandDemoDates(const QByteArray& text, const QDateTime& nowUtc)
{
    if (!text.contains("\"@"))
        return text;
    static const QRegularExpression token(
        QStringLiteral(R"("@(now|today)(?:([+-])(\d{1,4})([mhdw]))?(?:T([01]\d|2[0-3]):([0-5]\d))?")"));
    const QString source = QString::fromUtf8(text);
    QString out;
    out.reserve(source.size());
    qsizetype last = 0;
    for (auto it = token.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const bool today = m.captured(1) == QLatin1String("today");
        const QChar unit = m.captured(4).isEmpty() ? QChar() : m.captured(4).at(0);
        const qint64 amount = (m.captured(2) == QLatin1String("-") ? -1 : 1) * m.captured(3).toLongLong();
        const bool hasTime = !m.captured(5).isEmpty();
        QString value;
        if (today) {
            if (unit == QLatin1Char('m') || unit == QLatin1Char('h'))
                continue; // a date moves by days or weeks only
            QDate day = nowUtc.toLocalTime().date();
            if (!unit.isNull())
                day = day.addDays(unit == QLatin1Char('w') ? amount * 7 : amount);
            value = day.toString(Qt::ISODate);
            if (hasTime)
                value += QLatin1Char('T') + m.captured(5) + QLatin1Char(':') + m.captured(6) + QStringLiteral(":00");
        } else {
            if (hasTime)
                continue;
            static const QHash<QChar, qint64> seconds{
                {QLatin1Char('m'), 60}, {QLatin1Char('h'), 3600}, {QLatin1Char('d'), 86400}, {QLatin1Char('w'), 604800}};
            const QDateTime at = unit.isNull() ? nowUtc : nowUtc.addSecs(amount * seconds.value(unit));
            value = at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
        }
        out += QStringView(source).mid(last, m.capturedStart() - last);
        out += QLatin1Char('"') + value + QLatin1Char('"');
        last = m.capturedEnd();
    }
    out += QStringView(source).mid(last);
    return out.toUtf8();
}

DemoBackend::DemoBackend(QString dataDir)
    : m_dataDir(std::move(dataDir))
{
}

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
}

void DemoBackend::install(StandInBackend& server) const
{
    // A copy, so the route does not depend on this object's lifetime.
    server.on(QStringLiteral("*"), QStringLiteral("*"),
              [demo = *this](const RecordedRequest& request) { return demo.answer(request); });
}

Reply DemoBackend::answer(const RecordedRequest& request) const
{
    const QString path = request.decodedPath();
    const QString method = request.method;
    if (method == QLatin1String("GET") && path == QLatin1String("/health"))
        return Reply::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
    if (method == QLatin1String("POST") && path == QLatin1String("/api/auth/login"))
        return login(request);

    const DemoAccount* account = nullptr;
    if (path == QLatin1String("/api") || path.startsWith(QLatin1String("/api/"))) {
        account = accountForToken(request);
        if (!account)
            return detail(QStringLiteral("Not authenticated"), 401);
    }
    // Files come first so that a data folder can override the built-in answers below.
    if (auto file = staticFile(account ? account->role() : QString(), request))
        return *file;
    if (account && method == QLatin1String("POST") && path == QLatin1String("/api/auth/logout"))
        return Reply::json(QJsonObject{});
    if (account && method == QLatin1String("GET") &&
        path == QLatin1String("/api/notifications/unread-count"))
        return Reply::json(QJsonObject{{QStringLiteral("count"), 0}});
    return detail(QStringLiteral("Not Found"), 404);
}

Reply DemoBackend::login(const RecordedRequest& request) const
{
    const QMap<QString, QString> form = parseForm(request.body);
    const QString username = form.value(QStringLiteral("username"));
    const QString password = form.value(QStringLiteral("password"));
    if (username.isEmpty() || password.isEmpty())
        return detail(QStringLiteral("Dati mancanti"), 422);
    for (const DemoAccount& account : m_accounts) {
        const bool nameOk = username.compare(account.username(), Qt::CaseInsensitive) == 0 ||
                            (!account.email().isEmpty() &&
                             username.compare(account.email(), Qt::CaseInsensitive) == 0);
        if (nameOk && password == account.password)
            return Reply::json(account.user);
    }
    return detail(QStringLiteral("Credenziali non valide"), 401);
}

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
    const QString token = header.mid(7).trimmed();
    for (const DemoAccount& account : m_accounts) {
        if (!token.isEmpty() && token == account.accessToken())
            return &account;
    }
    return nullptr;
}

std::optional<Reply> DemoBackend::staticFile(const QString& role,
                                             const RecordedRequest& request) const
{
    const QString relative = relativeFilePath(request.decodedPath());
    if (relative.isEmpty())
        return std::nullopt;
    QStringList folders;
    if (!role.isEmpty())
        folders << role;
    folders << QStringLiteral("common");
    const QDir routes(QDir(m_dataDir).filePath(QStringLiteral("routes")));
    for (const QString& folder : std::as_const(folders)) {
        const QString base = folder + QLatin1Char('/') + request.method + QLatin1Char('/');
        QFile file(routes.filePath(base + relative + QStringLiteral(".json")));
        if (!QFileInfo(file).isFile()) {
            // "_.json" answers any last segment without a file of its own (a date, an id).
            const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
            if (slash < 0)
                continue;
            file.setFileName(routes.filePath(base + relative.left(slash) + QStringLiteral("/_.json")));
            if (!QFileInfo(file).isFile())
                continue;
        }
        if (!file.open(QIODevice::ReadOnly))
            return detail(QStringLiteral("File demo illeggibile: %1").arg(file.fileName()), 500);
        const QByteArray text = file.readAll();
        QJsonParseError error;
        QJsonDocument::fromJson(text, &error);
        if (error.error != QJsonParseError::NoError)
            return detail(QStringLiteral("File demo non valido: %1").arg(file.fileName()), 500);
        return Reply::jsonText(expandDemoDates(text, QDateTime::currentDateTimeUtc()));
    }
    return std::nullopt;
}

} // namespace standin
