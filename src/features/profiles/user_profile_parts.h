#pragma once

#include "features/profiles/user_post_card.h"

#include <QJsonObject>
#include <QString>

#include <functional>

class ProviderContainer;
class QColor;
class QLabel;
class QPushButton;
class QWidget;

// The pieces a public profile is built from.
namespace profileparts {

struct HeaderCounts {
    qint64 posts = 0;
    qint64 followers = 0;
    qint64 following = 0;
};

// Avatar and the three counters ("Post" plain, "Follower" and "Seguiti" shortened and
// tappable), the display name, the bio, the role badge and the gym chip.
QWidget* profileHeader(ProviderContainer& ref, const QJsonObject& profile,
                       const HeaderCounts& counts, std::function<void()> openFollowers,
                       std::function<void()> openFollowing, QWidget* parent);

// The role badge's text for a role, "" for none.
QString roleBadgeText(const QString& role);

enum class ButtonLook { filled, outlined, grey };
// A full-height action button of the profile.
QPushButton* actionButton(const QString& text, ButtonLook look, const QString& objectName, QWidget* parent);
// Disabled with a small spinner in place of its label while busy.
void setButtonBusy(QPushButton* button, bool busy);

// "Hai bloccato @username", the line under it and "Sblocca".
QWidget* blockedNotice(const QString& username, std::function<void()> unblock, QWidget* parent);
// "Silenziato" and "Limitato" as the flags say; nullptr when neither.
QWidget* statePills(const QJsonObject& profile, QWidget* parent);
// The trainer's own statement headed "Guadagni".
QWidget* earningsSection(QWidget* statement, QWidget* parent);
QWidget* divider(QWidget* parent);
QWidget* privateNotice(QWidget* parent);
QWidget* centredNote(const QString& text, const QString& objectName, QWidget* parent);

} // namespace profileparts
