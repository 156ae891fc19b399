#pragma once

#include "bench_programs.h"

// The stand-in backend as a program of its own (corvanta_standin), for the figures that must
// not share their process with the server. Its data folder is made here: one account whose
// token every request carries, and the answers the figure asks for.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <stdexcept>

namespace benchstandin {

inline const QString kToken = QStringLiteral("bench-token");

class Process {
public:
    // answers: "METHOD /path" -> the JSON answered with 200. settingsIni: a client INI that
    // the stand-in points at itself (empty: none). plain: only these files answer (the demo's
    // own handling of writes, a message send looking up its receiver among the demo's people,
    // stays out).
    explicit Process(const QMap<QString, QJsonValue>& answers, const QString& settingsIni = {},
                     bool plain = false)
    {
        const QJsonObject user{{"user_id", "u-bench"}, {"username", "bench"}, {"role", "client"},
                               {"access_token", kToken}, {"gyms", QJsonArray{}}};
        write(QStringLiteral("accounts.json"),
              QJsonDocument(QJsonArray{QJsonObject{{"password", "bench1234"}, {"user", user}}})
                  .toJson());
        for (auto it = answers.constBegin(); it != answers.constEnd(); ++it) {
            const QString method = it.key().section(QLatin1Char(' '), 0, 0);
            const QString path = it.key().section(QLatin1Char(' '), 1).mid(1);
            const QJsonValue v = it.value();
            write(QStringLiteral("routes/common/") + method + QLatin1Char('/') + path +
                      QStringLiteral(".json"),
                  v.isObject() ? QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)
                               : QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
        }
        QStringList args{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                         m_dir.path()};
        if (plain)
            args << QStringLiteral("--plain");
        if (!settingsIni.isEmpty())
            args << QStringLiteral("--settings") << settingsIni;
        // One line per request goes to its error output: dropped.
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(standinProgram(), args);
        QByteArray out;
        while (!out.contains("realtime endpoint") && m_process.waitForReadyRead(15000))
            out += m_process.readAllStandardOutput();
        const int at = out.indexOf("listening on ");
        if (at < 0)
            throw std::runtime_error("corvanta_standin did not start");
        m_baseUrl = QString::fromUtf8(out.mid(at + 13, out.indexOf('\n', at) - at - 13)).trimmed();
    }
    ~Process()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    QString baseUrl() const { return m_baseUrl; }

private:
    void write(const QString& relative, const QByteArray& bytes)
    {
        const QString file = m_dir.filePath(relative);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write the stand-in's data");
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_baseUrl;
};

} // namespace benchstandin
