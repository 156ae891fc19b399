#pragma once

#include "workspaces/front_desk/documents/staff_documents_rules.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

// What a member's row paints in one mode, in either layout: made on its first paint and kept
// with the list it belongs to, so a keystroke's repaint reads no JSON and formats no date.
struct StaffDocsRowView {
    QString name;
    QString initial;
    // Documents: the desktop's cells and pill; the narrow tile's pill and second line.
    bool hasCertificate = false;
    bool hasWaiver = false;
    staffdocs::Cell file;
    staffdocs::Cell expiry;
    staffdocs::Cell statusPill;
    staffdocs::Cell tileBadge;
    staffdocs::Cell tileLine;
    // Subscriptions.
    QColor bucketColour;
    QString bucketLabel;
    QString plan;
    staffdocs::Cell end;
    QString statusLine;
};
StaffDocsRowView staffDocsRowView(const QJsonObject& row, staffdocs::Mode mode);

// The rows the screen shows, in both layouts and modes: the mode's ordered, filtered members
// and which of them the search leaves.
class StaffDocsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_shown.size());
    }
    QVariant data(const QModelIndex& index, int role) const override;
    // A new list (new data, filter or mode): the rows' views are made again.
    void setRows(QList<staffdocs::SearchEntry> entries, staffdocs::Mode mode, QList<int> shown);
    // The same list, other members shown (places in it).
    void setShown(QList<int> shown);
    const QList<int>& shown() const { return m_shown; }
    const QJsonObject& row(int i) const { return m_entries.at(m_shown.at(i)).row; }
    const StaffDocsRowView& view(int i) const;

private:
    QList<staffdocs::SearchEntry> m_entries;
    QList<int> m_shown;
    staffdocs::Mode m_mode = staffdocs::Mode::documents;
    // By place in m_entries.
    mutable QHash<int, StaffDocsRowView> m_views;
};

// Paints a member: a glass tile (narrow) or a table row of four weighted cells (desktop), in
// the documents or the subscriptions mode; the hovered desktop row lightens.
class StaffDocsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    staffdocs::Mode mode = staffdocs::Mode::documents;
    bool wide = false;
    int hoveredRow = -1;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int kTileHeight = 76;
    static constexpr int kRowHeight = 52;
    // The desktop table's column shares.
    static constexpr int kWeights[4] = {4, 5, 3, 3};

private:
    void paintTile(QPainter* p, const QRect& r, const StaffDocsRowView& row) const;
    void paintRow(QPainter* p, const QRect& r, const StaffDocsRowView& row, bool hovered) const;
};

// The members' list. Given its underlay, it paints what the page and the table's frame show
// beneath it itself and is opaque, so a repaint of the list (one per keystroke) paints none of
// the widgets under it: the frame's fill over its plain part; where the frame's border and
// rounded corners pass under the list, the page's colour and the frame itself.
class StaffDocsList : public QListView {
    Q_OBJECT
public:
    using QListView::QListView;
    void setUnderlay(QWidget* frame, const QColor& fill, const QColor& page, int border,
                     int radius);
    // Transparent again: the widgets beneath paint under it.
    void clearUnderlay();
    bool hasUnderlay() const { return m_frame != nullptr; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // Where the frame's border and rounded corners lie, in the viewport's coordinates.
    QRegion edge() const;

    // The frame's edge as the frame paints it, by place and size: made again when the frame's
    // size or the underlay changes.
    struct EdgeImage {
        QRect rect;
        QPoint origin;
        QSize frameSize;
        QImage::Format format;
        qreal dpr;
        QImage image;
    };
    const QImage& edgeImage(const QRect& r, QImage::Format format, qreal dpr);

    QList<EdgeImage> m_edgeImages;
    QPointer<QWidget> m_frame;
    QColor m_fill;
    QColor m_page;
    int m_border = 0;
    int m_radius = 0;
};

// A counter: a 3-pixel bar in its colour, the count and the label; selected, tinted.
class StaffDocsStatTile : public QWidget {
    Q_OBJECT
public:
    StaffDocsStatTile(QString label, int count, QColor colour, bool selected, std::function<void()> tap,
                      QWidget* parent = nullptr);
    QString label() const { return m_label; }
    int count() const { return m_count; }
    bool isSelected() const { return m_selected; }
    QColor colour() const { return m_colour; }
    void click();
    QSize sizeHint() const override { return {160, 72}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(class QMouseEvent* e) override;

private:
    QString m_label;
    int m_count;
    QColor m_colour;
    bool m_selected;
    std::function<void()> m_tap;
};

// A tappable box holding one child (the narrow StatCards and banners).
class StaffDocsTapBox : public QWidget {
    Q_OBJECT
public:
    StaffDocsTapBox(QWidget* child, std::function<void()> tap, QWidget* parent = nullptr);
    void click()
    {
        if (m_tap)
            m_tap();
    }

protected:
    void mouseReleaseEvent(class QMouseEvent* e) override;

private:
    std::function<void()> m_tap;
};
