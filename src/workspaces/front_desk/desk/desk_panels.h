#pragma once

#include "workspaces/front_desk/desk/desk_glyphs.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <optional>

template <typename T> struct AsyncValue;
class QVBoxLayout;

// What the panel's rows call: a check-in (member id, display name), awaited by the row's button,
// and a chat opening (user id, name, picture).
using DeskCheckInAction = std::function<QCoro::Task<>(QString memberId, QString name)>;
using DeskOpenChatAction =
    std::function<void(QString userId, QString name, std::optional<QString> picture)>;

namespace deskpanel {
// The members a check-in query finds: name or username containing it, case-insensitively
// (never the e-mail), the first 8 in list order; nothing under 2 characters.
QList<QJsonObject> checkInMatches(const QJsonArray& members, const QString& query);
// The colour of an appointment's status bar ("scheduled" when absent).
QColor appointmentBarColour(const std::optional<QString>& status);
// "Trainer / Nutrizionista", "Nutrizionista" or "Trainer".
QString trainerRoleLabel(const std::optional<QString>& subRole);
// name, else username, else "?".
QString trainerDisplayName(const QJsonObject& trainer);
} // namespace deskpanel

// "Staff · Prenotazioni & Utenti" across the top.
class PageTitleBar : public QWidget {
    Q_OBJECT
public:
    explicit PageTitleBar(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// "Operazioni".
class SectionTitle : public QLabel {
    Q_OBJECT
public:
    explicit SectionTitle(QWidget* parent = nullptr);
};

// Icon, title and an optional trailing text at the right end.
class PanelHeading : public QWidget {
    Q_OBJECT
public:
    PanelHeading(DeskGlyph glyph, const QColor& colour, const QString& title,
                 const std::optional<QString>& trailing = std::nullopt, QWidget* parent = nullptr);
    void setTrailing(const std::optional<QString>& trailing);
    QString trailing() const;

private:
    QLabel* m_trailing;
};

// A figure with its icon square and label.
class StatTile : public QWidget {
    Q_OBJECT
public:
    StatTile(DeskGlyph glyph, const QColor& colour, const QString& value, const QString& label,
             QWidget* parent = nullptr);
    void setValue(const QString& value);
    QString value() const { return m_value->text(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_value;
};

// The message of an empty block.
class EmptyTile : public QWidget {
    Q_OBJECT
public:
    explicit EmptyTile(const QString& message, QWidget* parent = nullptr);
    QString message() const { return m_message; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_message;
};

// A block that rebuilds its rows from a read state.
class DeskBlock : public QWidget {
    Q_OBJECT
public:
    explicit DeskBlock(QWidget* parent = nullptr);
    // The rows shown (no shimmer, error or empty tile).
    int rowCount() const;

protected:
    void clearRows();
    void showLoading();
    void showError(const QString& error);
    void addRow(QWidget* row);
    QVBoxLayout* m_rows;
    int m_count = 0;
};

// The members a check-in query finds, each with its check-in button.
class CheckInResults : public DeskBlock {
    Q_OBJECT
public:
    explicit CheckInResults(DeskCheckInAction onCheckIn, QWidget* parent = nullptr);
    void setState(const AsyncValue<QJsonArray>& members, const QString& query);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DeskCheckInAction m_onCheckIn;
    bool m_boxed = false;
};

// One of today's appointments: the status bar, the client, the time and the trainer.
class AppointmentRow : public QWidget {
    Q_OBJECT
public:
    explicit AppointmentRow(const QJsonObject& appointment, QWidget* parent = nullptr);
    QColor barColour() const { return m_bar; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_bar;
};

class AppointmentsBlock : public DeskBlock {
    Q_OBJECT
public:
    explicit AppointmentsBlock(QWidget* parent = nullptr);
    void setState(const AsyncValue<QJsonArray>& appointments);
};

class RecentCheckinsBlock : public DeskBlock {
    Q_OBJECT
public:
    explicit RecentCheckinsBlock(DeskOpenChatAction onOpenChat, QWidget* parent = nullptr);
    void setState(const AsyncValue<QJsonObject>& checkins);

private:
    DeskOpenChatAction m_onOpenChat;
};

// A trainer: avatar, name, role label and chevron; the whole row taps.
class TrainerRow : public QWidget {
    Q_OBJECT
public:
    TrainerRow(const QJsonObject& trainer, std::function<void()> onTap, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTap;
};

class TrainersBlock : public DeskBlock {
    Q_OBJECT
public:
    explicit TrainersBlock(DeskOpenChatAction onOpenChat, QWidget* parent = nullptr);
    void setState(const AsyncValue<QJsonArray>& trainers);

private:
    DeskOpenChatAction m_onOpenChat;
};

// A section of the member profile sheet: header row (icon, title, trailing control), a divider,
// then the child rows at full width.
class MemberSectionCard : public QWidget {
    Q_OBJECT
public:
    MemberSectionCard(DeskGlyph glyph, const std::optional<QColor>& iconColour, const QString& title,
                      QWidget* trailing, const QList<QWidget*>& rows, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A figure of the member profile sheet: label over value.
class InfoTile : public QWidget {
    Q_OBJECT
public:
    InfoTile(const QString& label, const QString& value, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
