#pragma once

#include <QColor>
#include <QJsonObject>
#include <QString>

#include <optional>

class ChatListAvatars;
class ProviderContainer;
class QLabel;
class QLayout;
class QPainter;
class QPushButton;
class QRectF;
class QWidget;

// Small pieces the member, friends and co-op sheets and the leaderboard share.
namespace social {

// A rounded button: text colour, fill and border (transparent for none).
QPushButton* button(const QString& text, const QColor& fg, const QColor& fill, const QColor& border,
                    QWidget* parent, int radius = 12);
// A round picture whose fallback is the name's initial drawn here.
QWidget* avatar(const std::optional<QString>& url, qreal radius, const QString& name, bool large,
                QWidget* parent);
// The same for painted rows: the picture once loaded, the initial on a tint before and without.
void paintAvatar(QPainter& p, const QRectF& box, const QString& url, const QString& name,
                 ChatListAvatars& avatars);
// A value as text: texts as they are, whole numbers without decimals; fallback for none.
QString text(const QJsonObject& o, const char* key, const QString& fallback = QString());
int integer(const QJsonObject& o, const char* key, int fallback = 0);
// Removes every item of layout, deleting its widgets later.
void clearLayout(QLayout* layout);
// Opens the chat with a member from context (no conversation known yet).
void openChatWith(QWidget* context, class ProviderContainer& ref, const QString& userId,
                  const QString& name, const QJsonValue& picture);

} // namespace social
