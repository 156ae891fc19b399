#pragma once

#include <QColor>
#include <QJsonObject>
#include <QString>
#include <QWidget>

class QPushButton;
class QLabel;

// The sheet a client of the CRM lists opens: initials, name, status pill, streak, health
// score and trainer tiles, the plan, last workout and e-mail box, "Dettagli" and "Apri Chat".
class CrmClientDetailSheet : public QWidget {
    Q_OBJECT
public:
    explicit CrmClientDetailSheet(const QJsonObject& client, QWidget* parent = nullptr);

    const QJsonObject& client() const { return m_client; }
    QString displayName() const { return m_name; }
    QString initials() const;
    QString pillText() const;
    // "Piano", "Ultimo allenamento" and, with an e-mail, "Email": label and value.
    QList<QPair<QString, QString>> infoRows() const { return m_info; }
    // The three tiles' values: streak, health score, trainer.
    QStringList statValues() const { return m_stats; }
    QPushButton* detailsButton() const { return m_details; }
    QPushButton* chatButton() const { return m_chat; }

Q_SIGNALS:
    void detailsRequested(const QString& clientId);
    void chatRequested(const QJsonObject& client);

private:
    QJsonObject m_client;
    QString m_name;
    QList<QPair<QString, QString>> m_info;
    QStringList m_stats;
    QPushButton* m_details;
    QPushButton* m_chat;
};
