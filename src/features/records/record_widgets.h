#pragma once

#include "features/records/record_format.h"
#include "features/records/record_lists.h"

#include <QFrame>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace clientrecord {

// Expanded flags of the record's frames and cards by name: they live as long as the sheet, so
// a reload redraws the sections and keeps them.
using ExpandedFlags = std::shared_ptr<QHash<QString, bool>>;

// A small bold pill: the label in colour on its faint fill with a border.
QLabel* badgeLabel(const RecordBadge& badge, QWidget* parent = nullptr);
// A label column and a selectable value beside it.
QWidget* keyValueLine(const QString& label, const QString& value, int labelWidth,
                      QWidget* parent = nullptr);

// A rounded box painted with its fill and border (a style sheet on a container would restyle
// every widget inside it at each build).
class RecordPanel : public QFrame {
    Q_OBJECT
public:
    RecordPanel(QColor fill, QColor border, int radius, QWidget* parent = nullptr);
    void setColors(QColor fill, QColor border);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QColor m_fill;
    QColor m_border;
    int m_radius;
};

// A one-pixel line across a column.
QWidget* recordDivider(QWidget* parent, const QColor& color);
// A scroll area (or list) that lets the sheet's background show through.
void clearBackground(class QAbstractScrollArea* area);

// The rounded card of a section: a header (glyph, bold title) and a column below it.
class RecordCard : public RecordPanel {
    Q_OBJECT
public:
    explicit RecordCard(const QString& glyph, const QString& title, QWidget* parent = nullptr,
                        const QColor& tint = {});
    QVBoxLayout* column() const { return m_column; }
    QHBoxLayout* header() const { return m_header; }

Q_SIGNALS:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QHBoxLayout* m_header;
    QVBoxLayout* m_column;
};

// A tappable line (a history toggle): a chevron and its text.
class RecordTapLine : public QFrame {
    Q_OBJECT
public:
    RecordTapLine(const QString& text, bool expanded, QWidget* parent = nullptr);
    void setExpanded(bool expanded);
    QString text() const { return m_text; }

Q_SIGNALS:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString m_text;
    QLabel* m_label;
};

// Calls show with the flag under key now and after each tap of trigger, which flips it.
template <typename Trigger>
void recordToggle(Trigger* trigger, const ExpandedFlags& flags, const QString& key,
                  std::function<void(bool)> show)
{
    show(flags->value(key, false));
    QObject::connect(trigger, &Trigger::tapped, trigger, [flags, key, show] {
        const bool on = !flags->value(key, false);
        (*flags)[key] = on;
        show(on);
    });
}

// A section of label-value rows: extra rows only while expanded (a tap on the card flips it
// when it has any), "Aggiungi"/"Modifica" when it has an edit action.
class RecordSection : public RecordPanel {
    Q_OBJECT
public:
    RecordSection(QString title, QString glyph, RecordRows rows, RecordRows extraRows,
                  std::function<void()> edit, ExpandedFlags flags, QWidget* parent = nullptr);
    // A frame with no row, no extra row and no edit action shows nothing.
    static bool rendersNothing(const RecordRows& rows, const RecordRows& extra,
                               const std::function<void()>& edit)
    {
        return rows.isEmpty() && extra.isEmpty() && !edit;
    }
    bool isExpanded() const;
    QString title() const { return m_title; }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();

    QString m_title;
    QString m_glyph;
    RecordRows m_rows;
    RecordRows m_extra;
    std::function<void()> m_edit;
    ExpandedFlags m_flags;
    QVBoxLayout* m_column;
};

// A muted notice in place of a section.
class RecordSectionPlaceholder : public RecordPanel {
    Q_OBJECT
public:
    RecordSectionPlaceholder(const QString& title, const QString& glyph, const QString& message,
                             QWidget* parent = nullptr);
};

// The client's picture or initials, name, username, e-mail, phone and engagement badge.
class RecordIdentityHeader : public QWidget {
    Q_OBJECT
public:
    RecordIdentityHeader(const QJsonObject& identity, const QJsonObject* churn,
                         QWidget* parent = nullptr);
};

} // namespace clientrecord
