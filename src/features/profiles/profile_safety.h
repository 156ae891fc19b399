#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class ClientCommunityOps;
class QWidget;

namespace profilesafety {

// One item of a profile's overflow menu: its action value ("mute", "unblock"...; "" for the
// divider), its text and whether it is drawn in red.
struct MenuEntry {
    QString action;
    QString label;
    bool red = false;
    bool isDivider() const { return action.isEmpty(); }
};

// The items for a profile's flags: mute or unmute, restrict or unrestrict (neither mute nor
// restrict offered while blocked, their undoing still is), block or unblock, divider, report.
QList<MenuEntry> menuEntries(const QJsonObject& profile);

struct ReportReason {
    QString key;
    QString label;
};
const QList<ReportReason>& reportReasons();

// Follows (or unfollows) the person; false when the request failed.
QCoro::Task<bool> sendFollow(ClientCommunityOps& ops, QString personId, bool follow);

// Sends the request of a mute, unmute, restrict, unrestrict, block or unblock; throws its failure.
QCoro::Task<> sendAction(ClientCommunityOps& ops, QString action, QString userId);

// "Segnala @username": one row per reason; the chosen key, or nothing when closed otherwise.
QCoro::Task<std::optional<QString>> chooseReportReason(QWidget* context, QString username);

// The failure's "detail" when the body is a map holding one, else fallback.
QString detailOr(const std::exception& error, const QString& fallback);

} // namespace profilesafety
