#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QFont>
#include <QJsonObject>
#include <QList>
#include <QListView>
#include <QPoint>
#include <QStyledItemDelegate>

#include <functional>

class QMimeData;

// The exercise library: every exercise of the answer, the rows left by the search (and, on the
// desktop, by the hidden categories and the selected muscle chip). Lower-cased names are
// kept, so a keystroke only walks the list.
class ExerciseLibraryModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { mapRole = Qt::UserRole + 1, nameRole, muscleRole, colourRole, builderRole };
    // desktop: hidden categories left out, the muscle chip applies.
    explicit ExerciseLibraryModel(bool desktop, QObject* parent = nullptr);

    void setExercises(const QList<QJsonObject>& exercises);
    void setSearch(const QString& search);
    void setMuscle(const QString& muscle);
    void setBuilderMode(bool on);
    QString search() const { return m_search; }
    QString muscle() const { return m_muscle; }
    bool builderMode() const { return m_builder; }
    bool isDesktop() const { return m_desktop; }
    // The desktop column's chips after "Tutti".
    const QStringList& chips() const { return m_chips; }
    QJsonObject exerciseAt(int row) const;
    QStringList visibleNames() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Entry {
        QJsonObject map;
        QString name;
        QString lowerName;
        QString muscle;
        QColor colour;
        bool hidden = false;
    };
    void refilter();

    bool m_desktop;
    bool m_builder = false;
    QList<Entry> m_entries;
    QList<int> m_visible;
    QStringList m_chips;
    QString m_search;
    QString m_muscle;
};

// One row of the library: the desktop's muscle bar, name, muscle line and handle or chevron;
// the mobile's name, grey muscle and chevron.
class ExerciseRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kDesktopHeight = 56;
    static constexpr int kMobileHeight = 62;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The trainer's workouts or splits as cards; workouts follow the search.
class PlanCardModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { workout, split };
    enum Role { mapRole = Qt::UserRole + 1 };
    PlanCardModel(Kind kind, QObject* parent = nullptr);

    Kind kind() const { return m_kind; }
    void setItems(const QList<QJsonObject>& items);
    void setSearch(const QString& search);
    QJsonObject itemAt(int row) const;
    // The card's title: the workout's title ("" when missing) or the split's name ("Split").
    QString titleAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void refilter();

    Kind m_kind;
    QList<QJsonObject> m_items;
    QList<int> m_visible;
    QString m_search;
};

// A workout card (dumbbell tile, title, duration and exercise chips, difficulty pill) or a
// split card (week tile, name, description, days line); the mobile ones a little larger.
class PlanCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    PlanCardDelegate(bool mobile, QObject* parent = nullptr);
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool m_mobile;
    // Made once: a font made per paint is resolved again at every text drawn with it.
    QFont m_titleFont;
    QFont m_lineFont;
    QFont m_pillFont;
};

// A list whose rows start a drag as soon as the pointer moves with the button held (while
// dragging is on); a press and release without a move is a tap.
class PayloadListView : public QListView {
    Q_OBJECT
public:
    // Starts the drag of data (the program's QDrag; tests record it instead).
    using DragStarter = std::function<void(QWidget* source, QMimeData* data, const QString& label)>;
    explicit PayloadListView(QWidget* parent = nullptr);

    void setDragging(bool on) { m_dragging = on; }
    bool isDragging() const { return m_dragging; }
    // A press and release on one row without a move is a tap, dragging or not.
    // The payload of a row; rows without one are not dragged.
    void setPayloadOf(std::function<QJsonObject(int row)> payload) { m_payloadOf = std::move(payload); }
    static void setDragStarter(DragStarter starter);
    // The chip under the pointer: its glyph and tint (the dumbbell in the primary colour).
    void setDragLook(const QString& glyph, const QColor& accent);
    // The MIME data of a payload, and back (an empty map for foreign data).
    static QMimeData* mimeFor(const QJsonObject& payload);
    static QJsonObject payloadOf(const QMimeData* data);
    // The row drawn at 30% while it is dragged; -1 otherwise.
    int draggedRow() const { return m_draggedRow; }

Q_SIGNALS:
    void tapped(int row);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool m_dragging = false;
    int m_pressRow = -1;
    int m_draggedRow = -1;
    QPoint m_pressPos;
    std::function<QJsonObject(int)> m_payloadOf;
    QString m_dragGlyph = QStringLiteral("dumbbell");
    QColor m_dragAccent;
};
