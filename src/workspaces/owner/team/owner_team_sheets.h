#pragma once

#include <QVariantMap>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

// A professional's detail sheet: revenue, due amount, clients, appointments, the breakdown of
// revenue and "Apri Chat". Its values are taken when it is built.
class OwnerTrainerDetailSheet : public QWidget {
    Q_OBJECT
public:
    OwnerTrainerDetailSheet(const QVariantMap& professional, const std::optional<QVariantMap>& commission,
                            QWidget* parent = nullptr);

    QString trainerId() const { return m_id; }
    QString trainerName() const { return m_name; }
    std::optional<QString> picture() const { return m_picture; }
    QPushButton* chatButton() const { return m_chat; }
    // The text of a value label by its object name ("" when none).
    QString valueText(const QString& objectName) const;
    // The whole list's height: the sheet takes what it needs, up to its cap.
    QSize sizeHint() const override;

Q_SIGNALS:
    void chatRequested();

public:
    // The drag handle belongs to the bottom sheet, not to the centred dialog.
    void setHandleVisible(bool visible);

private:
    QWidget* detailCard(const QString& label, const QString& value, const QString& icon,
                        const QColor& colour, const QString& objectName);
    QWidget* breakdownRow(const QString& label, qint64 count, double amount, const QString& objectName);

    QWidget* m_content = nullptr;
    QWidget* m_handle = nullptr;
    QString m_id;
    QString m_name;
    std::optional<QString> m_picture;
    QPushButton* m_chat;
};

// "Gestione Team": pending professionals with approve and reject, the active ones, and the gym
// code to share in a footer that stays put.
class OwnerTeamManageSheet : public QWidget {
    Q_OBJECT
public:
    // codeError: the failed read's text (then no code to copy).
    OwnerTeamManageSheet(const QList<QVariantMap>& pending, const QList<QVariantMap>& trainers,
                         const QString& gymCode, const QString& codeError, QWidget* parent = nullptr);

    QPushButton* copyButton() const { return m_copy; }
    QLabel* codeLabel() const { return m_code; }
    QPushButton* closeButton() const { return m_close; }
    // The approve and reject buttons of the pending rows, in order.
    QList<QPushButton*> approveButtons() const { return m_approve; }
    QList<QPushButton*> rejectButtons() const { return m_reject; }
    // The names shown under "Trainer Attivi" and their badges.
    QStringList activeNames() const;
    QStringList badgeTexts() const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void approveRequested(const QString& id);
    void rejectRequested(const QString& id, const QString& name);
    void codeCopied();
    void closeRequested();

private:
    QWidget* trainerRow(const QVariantMap& professional, bool withActions, QWidget* parent);

    QWidget* m_rows = nullptr;
    QWidget* m_rowsScroll = nullptr;
    QLabel* m_code;
    QPushButton* m_copy;
    QPushButton* m_close;
    QList<QPushButton*> m_approve;
    QList<QPushButton*> m_reject;
};

// The role badge of a role text (a small tinted label).
QLabel* ownerRoleBadgeLabel(const QString& role, QWidget* parent);
