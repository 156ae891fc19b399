/*
 * Guards against icon names that the painting table does not know. It gathers names from the
 * literals in the source code and from the notification table, paints each one, and compares the
 * result with the picture drawn for a name that cannot exist.
 */
#include "features/chat/chat_list_paint.h"
#include "features/chat/notification_routing.h"
#include "support/source_literals.h"

#include <QImage>
#include <QMap>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

QImage chatListIconImage(const QString& name)
{
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // White on a transparent ground, so that a pixel's alpha alone tells how much was drawn there.
    paintChatListIcon(p, QRectF(0, 0, 48, 48), name, Qt::white);
    p.end();
    return image;
}

int chatListInk(const QImage& image)
{
    int ink = 0;
    // Alpha of 40 or less, such as the faint edge of an antialiased line, does not count as ink.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += qAlpha(image.pixel(x, y)) > 40 ? 1 : 0;
    return ink;
}

} // namespace

// The lists' icons are named in words; a name the table lacks draws a dot, not its icon.
TEST(ChatListGlyphs, EveryIconTheListsNameDrawsItsOwnGlyph)
{
    QMap<QString, QString> named;
    const QList<testutil::CallLiterals> calls = testutil::literalsOfCalls(
        {QStringLiteral("ChatListEmptyState"), QStringLiteral("m_empty->set"),
         QStringLiteral("paintChatListIcon"), QStringLiteral("convIcon"),
         QStringLiteral("convIconButton")});
    // Only the first literal of a call is taken as the icon name, and the first place that uses it
    // is kept for the message.
    for (const testutil::CallLiterals& c : calls)
        if (!c.literals.isEmpty() && !named.contains(c.literals.first()))
            named.insert(c.literals.first(), c.file + QLatin1Char(':') + QString::number(c.line));
    // The notifications' icons, by every type their table names.
    for (const testutil::SourceLiteral& l : testutil::sourceLiterals())
        if (l.file.endsWith(QLatin1String("features/chat/notification_routing.cpp")))
            named.insert(notificationKindOf(l.text).icon, l.file);
    // Without these checks a scan that found nothing would leave the loop below empty and the test
    // would pass.
    ASSERT_TRUE(named.contains(QStringLiteral("people")));
    ASSERT_TRUE(named.contains(QStringLiteral("calendar")));
    ASSERT_GT(named.size(), 10);

    const QImage unknown = chatListIconImage(QStringLiteral("no-such-icon"));
    QStringList faults;
    for (auto it = named.cbegin(); it != named.cend(); ++it) {
        const QImage image = chatListIconImage(it.key());
        if (image == unknown)
            faults << it.key() + QStringLiteral(" (") + it.value() +
                          QStringLiteral("): drawn as the unknown dot");
        else if (chatListInk(image) < 40)
            faults << it.key() + QStringLiteral(" (") + it.value() +
                          QStringLiteral("): hardly any ink");
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}
