#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QWidget>

class QPainter;
class QAbstractItemView;

// Paints a named icon of the lists ("notifications", "search_off", "person", "payments", ...)
// centred in box: the app's glyph where it has one, a symbol otherwise; "_off" names are
// crossed out.
void paintChatListIcon(QPainter& p, const QRectF& box, const QString& name, const QColor& color);

// The round avatars of painted rows: the picture from the image cache once loaded (a repaint
// of the view follows), the person icon on the primary gradient when there is none.
class ChatListAvatars {
public:
    explicit ChatListAvatars(QAbstractItemView* view) : m_view(view) {}
    void paint(QPainter& p, const QRectF& box, const QString& url);
    // Loads a 96 x 96 rendition into the image cache ahead of display, once per URL.
    void precache(const QString& url);

private:
    QAbstractItemView* m_view;
    QSet<QString> m_requested;
    QSet<QString> m_precached;
    QSet<QString> m_failed;
};

// The centred empty-list block: a dimmed 48 px icon over a dimmed text.
class ChatListEmptyState : public QWidget {
    Q_OBJECT
public:
    ChatListEmptyState(QString icon, QString text, QWidget* parent = nullptr);
    void set(const QString& icon, const QString& text);
    QString text() const { return m_text; }
    QString icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_icon;
    QString m_text;
};
