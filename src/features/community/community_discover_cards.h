#pragma once

#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// "Personal Trainer", "Nutrizionista", else "Atleta".
QString discoverRoleLabel(const QString& role);
// The pill after a found user's name: none for a client, "Trainer", "Nutrizionista", else the
// role as it comes.
QString discoverResultPill(const QString& role);
// "?" for no username, its first character for one, else its first two, upper-cased.
QString discoverInitials(const QString& username);
// The accent of a username's avatar: the same for the same name in every run.
QColor discoverAccent(const QString& username);

// A suggested person of the carousel: the avatar (opens the profile when the person has an
// id), the name, the role, the followers and a "Segui" that only says it is coming.
class DiscoverPersonCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 150;
    DiscoverPersonCard(const QJsonObject& person, std::function<void(const QString& id)> openProfile,
                       std::function<void()> follow, QWidget* parent = nullptr);
    // "name\nrole\nfollowers".
    QString summary() const { return m_summary; }
    QPushButton* avatarButton() const { return m_avatar; }
    QPushButton* followButton() const { return m_follow; }

private:
    QString m_summary;
    QPushButton* m_avatar;
    QPushButton* m_follow;
};

// A row of the search results, a user or a gym: its picture or logo, the lines of the design
// and a chevron; a click opens the profile when the record has an id.
class DiscoverResultCard : public QWidget {
    Q_OBJECT
public:
    enum class Kind { user, gym };
    DiscoverResultCard(Kind kind, const QJsonObject& record, QWidget* parent = nullptr);
    Kind kind() const { return m_kind; }
    QString id() const { return m_id; }
    // The name line as shown.
    QString title() const { return m_title; }
    QStringList lines() const;

Q_SIGNALS:
    void opened(const QString& id);

protected:
    void mouseReleaseEvent(class QMouseEvent* event) override;

private:
    Kind m_kind;
    QString m_id;
    QString m_title;
};
