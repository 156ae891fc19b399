/*
 * Helpers that build or draw small pieces of the social sheets, read loosely typed JSON and hand a
 * member over to the chat sheet. The widget builders return objects owned by the parent given to
 * them, while the painted avatar works on the caller's painter and picture store. The JSON readers
 * never fail: a value of the wrong kind gives the fallback. The functions don't call one another,
 * and the only state kept between calls is a font cache.
 */
#include "workspaces/client/social_sheet_parts.h"

#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "features/chat/chat_list_paint.h"
#include "features/live/intent_sheets.h"
#include "kit/net_avatar.h"
#include "workspaces/client/member_profile_sheet.h"

#include <QDebug>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPushButton>

#include <cmath>

namespace social {

QPushButton* button(const QString& text, const QColor& fg, const QColor& fill, const QColor& border,
                    QWidget* parent, int radius)
{
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(40);
    b->setFont(AppTheme::font(14, 600));
    // HexArgb keeps the alpha of the colours, so a transparent fill or border stays transparent in
    // the style sheet. The three names fill %1 to %3, and the radius then takes %4.
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                                    " border-radius: %4px; padding: 0 12px; }")
                         .arg(fg.name(QColor::HexArgb), fill.name(QColor::HexArgb),
                              border.name(QColor::HexArgb))
                         .arg(radius));
    return b;
}

QWidget* avatar(const std::optional<QString>& url, qreal radius, const QString& name, bool large,
                QWidget* parent)
{
    NetAvatarParams params;
    params.url = url;
    params.radius = radius;
    params.size = large ? NetImageSize::avatarMd : NetImageSize::avatarSm;
    params.backgroundColor = AppColors::white(0.10);
    params.fallback = NetAvatar::initialFallback(name, radius);
    return new NetAvatar(params, parent);
}

void paintAvatar(QPainter& p, const QRectF& box, const QString& url, const QString& name,
                 ChatListAvatars& avatars)
{
    // With a URL the store does all the drawing; the initial below is only for members without
    // one.
    if (!url.isEmpty()) {
        avatars.paint(p, box, url);
        return;
    }
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::white(0.10));
    p.drawEllipse(box);
    p.setPen(AppColors::text);
    // One font per pixel size, kept for the life of the program so that repainting rows doesn't
    // build it again. A 40 px box gives size 16.
    static QHash<int, QFont> fonts;
    const int px = int(box.height() * 0.4);
    if (!fonts.contains(px))
        fonts.insert(px, AppTheme::font(px, 700));
    p.setFont(fonts.value(px));
    p.drawText(box, Qt::AlignCenter, memberInitial(name));
    p.restore();
}

QString text(const QJsonObject& o, const char* key, const QString& fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // 3.0 becomes "3" and 2.5 stays "2.5". An empty string was already returned as it is
        // above; null, missing, array and object values reach the fallback.
        return d == std::floor(d) ? QString::number(qint64(d)) : QString::number(d);
    }
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return fallback;
}

int integer(const QJsonObject& o, const char* key, int fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // Cuts the decimals off, so 2.9 gives 2. A number stored as text, such as "5", gives the
    // fallback.
    return v.isDouble() ? int(v.toDouble()) : fallback;
}

void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Deleted later, so a widget in the layout may be the one whose signal led here.
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
}

void openChatWith(QWidget* context, ProviderContainer& ref, const QString& userId, const QString& name,
                  const QJsonValue& picture)
{
    const auto sheets = ref.read(intentSheetsProvider);
    // The id is empty because no conversation is known, so the other user's id is what identifies
    // the chat. A picture that isn't text is sent as an explicit null.
    QJsonObject conversation{{"id", ""}, {"other_user_id", userId}, {"other_user_name", name}};
    conversation.insert(QStringLiteral("other_user_profile_picture"),
                        picture.isString() ? picture : QJsonValue(QJsonValue::Null));
    if (sheets->chat && context)
        sheets->chat(context, conversation);
    else
        qDebug().noquote() << "[Social] no chat sheet installed";
}

} // namespace social
