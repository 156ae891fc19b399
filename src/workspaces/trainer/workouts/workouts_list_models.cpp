/*
 * Feeds and draws the trainer's exercise library and the workout and split cards, and lets their
 * rows be tapped or dragged out. Both models keep the full list plus a list of positions into it;
 * setters that change what is shown end in refilter(), which rebuilds those positions inside a
 * model reset. View rows are therefore positions in the filtered list, and must go through
 * exerciseAt(), itemAt() or titleAt() to reach an item. The delegates read the model while
 * painting and ask PayloadListView which row is being dragged, to fade it. The view turns a press
 * into either a tap signal or a drag whose JSON payload comes from a callback.
 */
#include "workspaces/trainer/workouts/workouts_list_models.h"

#include "core/theme/theme.h"
#include "core/theme/trainer_workouts_palette.h"
#include "core/utils/count_text.h"
#include "kit/icons/iconsax_icon.h"
#include "workspaces/trainer/workouts/workouts_rules.h"

#include <QDrag>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace tw = trainerworkouts;

// --- ExerciseLibraryModel

ExerciseLibraryModel::ExerciseLibraryModel(bool desktop, QObject* parent)
    : QAbstractListModel(parent)
    , m_desktop(desktop)
{
}

// Name, muscle and colour are worked out here once per exercise, so painting and searching only
// read them. The current search and muscle stay in force for the new list. Until refilter() runs,
// m_visible still holds positions in the old list, so no row may be read in between.
void ExerciseLibraryModel::setExercises(const QList<QJsonObject>& exercises)
{
    m_entries.clear();
    m_entries.reserve(exercises.size());
    for (const QJsonObject& e : exercises) {
        Entry entry;
        entry.map = e;
        entry.name = e.value(QLatin1String("name")).toString();
        entry.lowerName = entry.name.toLower();
        entry.muscle = tw::muscleOf(e);
        entry.colour = tw::muscleColor(entry.muscle);
        // Only the desktop hides categories; on mobile the flag stays false and these exercises
        // remain in the list.
        entry.hidden = m_desktop && tw::isHiddenCategory(entry.muscle);
        m_entries.append(std::move(entry));
    }
    m_chips = m_desktop ? tw::muscleChips(exercises) : QStringList();
    refilter();
}

void ExerciseLibraryModel::setSearch(const QString& search)
{
    // An unchanged search must not reach refilter(), because a model reset makes views drop their
    // current index and lay out again.
    if (search == m_search)
        return;
    m_search = search;
    refilter();
}

void ExerciseLibraryModel::setMuscle(const QString& muscle)
{
    if (muscle == m_muscle)
        return;
    m_muscle = muscle;
    refilter();
}

void ExerciseLibraryModel::setBuilderMode(bool on)
{
    if (on == m_builder)
        return;
    m_builder = on;
    // The mode changes how rows are drawn, not which rows exist, so a dataChanged is enough and
    // the model is not reset. An empty list is skipped because its last row would be -1, an
    // invalid index.
    if (!m_visible.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_visible.size()) - 1), {builderRole});
}

// Stores positions rather than copies, in the original order. With Squat, Panca and Stacco, none
// hidden and no muscle chosen, the search "st" matches only "stacco", so m_visible becomes [2] and
// view row 0 maps to entry 2.
void ExerciseLibraryModel::refilter()
{
    beginResetModel();
    m_visible.clear();
    const QString lowerSearch = m_search.toLower();
    // The muscle is compared exactly, case included, while the search is a case-blind substring
    // match. On mobile a muscle that was set is stored but has no effect.
    const bool byMuscle = m_desktop && !m_muscle.isEmpty();
    for (int i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries.at(i);
        if (e.hidden)
            continue;
        if (!lowerSearch.isEmpty() && !e.lowerName.contains(lowerSearch))
            continue;
        if (byMuscle && e.muscle != m_muscle)
            continue;
        m_visible.append(i);
    }
    endResetModel();
}

QJsonObject ExerciseLibraryModel::exerciseAt(int row) const
{
    // A row outside the filtered list gives an empty object, which callers can test with
    // isEmpty().
    if (row < 0 || row >= m_visible.size())
        return {};
    return m_entries.at(m_visible.at(row)).map;
}

QStringList ExerciseLibraryModel::visibleNames() const
{
    QStringList out;
    for (int i : m_visible)
        out << m_entries.at(i).name;
    return out;
}

int ExerciseLibraryModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_visible.size());
}

QVariant ExerciseLibraryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_visible.size())
        return {};
    const Entry& e = m_entries.at(m_visible.at(index.row()));
    switch (role) {
    case Qt::DisplayRole:
    case nameRole:
        return e.name;
    case mapRole:
        return e.map;
    case muscleRole:
        return e.muscle;
    case colourRole:
        return e.colour;
    case builderRole:
        return m_builder;
    default:
        return {};
    }
}

// --- painting helpers

namespace {

// Sets the painter's font and pen and leaves them set, so later drawing must choose its own. The
// width is cut to whole pixels: in a box 100.7 wide, a text 101 wide counts as too long and is
// elided to 100.
void wkElided(QPainter* p, const QRectF& r, const QString& text, const QFont& f, const QColor& c,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    p->setFont(f);
    p->setPen(c);
    const QFontMetrics metrics(f);
    // Most texts fit: measured once, laid out again only when they must be cut.
    const bool fits = metrics.horizontalAdvance(text) <= int(r.width());
    p->drawText(r, int(align), fits ? text : metrics.elidedText(text, Qt::ElideRight, int(r.width())));
}

void wkChevron(QPainter* p, const QPointF& centre, const QColor& c)
{
    QPen pen(c, 1.8);
    pen.setCapStyle(Qt::RoundCap);
    p->setPen(pen);
    p->drawLine(centre + QPointF(-2.5, -5), centre + QPointF(2.5, 0));
    p->drawLine(centre + QPointF(2.5, 0), centre + QPointF(-2.5, 5));
}

// Six dots in two columns at x -3 and +3 and three rows at y -6, 0 and +6 around the centre.
void wkHandle(QPainter* p, const QPointF& centre, const QColor& c)
{
    p->setPen(Qt::NoPen);
    p->setBrush(c);
    for (int col = 0; col < 2; ++col)
        for (int row = 0; row < 3; ++row)
            p->drawEllipse(centre + QPointF(col * 6 - 3, row * 6 - 6), 1.6, 1.6);
}

// The space between cards is part of the row itself, taken off its bottom edge. The gap must equal
// what the delegate's sizeHint() adds: a 62 high desktop library row leaves a 56 high card.
QRectF wkCard(const QStyleOptionViewItem& option, int gap)
{
    return QRectF(option.rect).adjusted(0, 0, 0, -gap);
}

// Outside a drag draggedRow() is -1, which matches no valid index. A widget that is not a
// PayloadListView also gets full opacity.
qreal wkOpacityFor(const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const auto* view = qobject_cast<const PayloadListView*>(option.widget);
    return view && view->draggedRow() == index.row() ? 0.3 : 1.0;
}

} // namespace

// --- ExerciseRowDelegate

void ExerciseRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The cast needs the library model itself; behind a proxy model it would give null and the row
    // would take the mobile look.
    const auto* model = qobject_cast<const ExerciseLibraryModel*>(index.model());
    const bool desktop = model && model->isDesktop();
    const QString name = index.data(ExerciseLibraryModel::nameRole).toString();
    const QString muscle = index.data(ExerciseLibraryModel::muscleRole).toString();
    const QColor colour = index.data(ExerciseLibraryModel::colourRole).value<QColor>();
    const bool builder = index.data(ExerciseLibraryModel::builderRole).toBool();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setOpacity(wkOpacityFor(option, index));
    const QRectF card = wkCard(option, 6);
    const bool hover = option.state & QStyle::State_MouseOver;
    p->setPen(Qt::NoPen);
    p->setBrush(AppColors::white(hover ? 0.07 : 0.04));
    p->drawRoundedRect(card, 12, 12);
    qreal x = card.left() + 14;
    if (desktop) {
        p->setBrush(colour);
        p->drawRoundedRect(QRectF(card.left() + 10, card.center().y() - 14, 4, 28), 2, 2);
        x = card.left() + 24;
    }
    // The last 36 pixels are kept for the handle or chevron, centred 18 from the edge. In a card
    // 300 wide starting at 0, the desktop text begins at 24 and is 240 wide.
    const QRectF texts(x, card.top(), card.right() - 36 - x, card.height());
    if (muscle.isEmpty()) {
        wkElided(p, texts, name, AppTheme::font(14, 600), AppColors::text);
    } else {
        // The two boxes meet near the middle, the name aligned to its bottom and the muscle to its
        // top, so they read as a pair. For a 56 high card the name box runs from 8 to 30 and the
        // muscle box from 29 to 48.
        const QRectF top(texts.left(), card.top() + 8, texts.width(), card.height() / 2 - 6);
        const QRectF bottom(texts.left(), card.center().y() + 1, texts.width(), card.height() / 2 - 9);
        wkElided(p, top, name, AppTheme::font(14, 600), AppColors::text, Qt::AlignLeft | Qt::AlignBottom);
        const QColor muscleInk = desktop ? AppColors::withOpacity(colour, 0.85) : TrainerWorkoutsPalette::noMuscle;
        wkElided(p, bottom, muscle, AppTheme::font(12, 500), muscleInk, Qt::AlignLeft | Qt::AlignTop);
    }
    const QPointF end(card.right() - 18, card.center().y());
    if (desktop && builder)
        wkHandle(p, end, AppColors::grey600);
    else
        wkChevron(p, end, AppColors::grey600);
    p->restore();
}

QSize ExerciseRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const ExerciseLibraryModel*>(index.model());
    // The extra 6 is the gap paint() removes through wkCard(); change both together.
    return {option.rect.width(), (model && model->isDesktop() ? kDesktopHeight : kMobileHeight) + 6};
}

// --- PlanCardModel

PlanCardModel::PlanCardModel(Kind kind, QObject* parent)
    : QAbstractListModel(parent)
    , m_kind(kind)
{
}

void PlanCardModel::setItems(const QList<QJsonObject>& items)
{
    m_items = items;
    refilter();
}

void PlanCardModel::setSearch(const QString& search)
{
    if (search == m_search)
        return;
    m_search = search;
    refilter();
}

void PlanCardModel::refilter()
{
    beginResetModel();
    m_visible.clear();
    // Splits ignore the search, so for them m_visible covers the whole list.
    for (int i = 0; i < m_items.size(); ++i)
        if (m_kind == Kind::split || tw::workoutMatches(m_items.at(i), m_search))
            m_visible.append(i);
    endResetModel();
}

QJsonObject PlanCardModel::itemAt(int row) const
{
    if (row < 0 || row >= m_visible.size())
        return {};
    return m_items.at(m_visible.at(row));
}

QString PlanCardModel::titleAt(int row) const
{
    const QJsonObject item = itemAt(row);
    return m_kind == Kind::split ? tw::splitName(item) : tw::valueText(item.value(QLatin1String("title")));
}

int PlanCardModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_visible.size());
}

QVariant PlanCardModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_visible.size())
        return {};
    if (role == Qt::DisplayRole)
        return titleAt(index.row());
    if (role == mapRole)
        return itemAt(index.row());
    return {};
}

// --- PlanCardDelegate

PlanCardDelegate::PlanCardDelegate(bool mobile, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_mobile(mobile)
    , m_titleFont(AppTheme::font(14 * (mobile ? 1.12 : 1.0), 600))
    , m_lineFont(AppTheme::font(12 * (mobile ? 1.12 : 1.0), 400))
    , m_pillFont(AppTheme::font(11 * (mobile ? 1.12 : 1.0), 600))
{
}

void PlanCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Kind and title come from the model object, not from roles, so with another model nothing is
    // drawn.
    const auto* model = qobject_cast<const PlanCardModel*>(index.model());
    if (!model)
        return;
    const bool split = model->kind() == PlanCardModel::Kind::split;
    const QJsonObject item = index.data(PlanCardModel::mapRole).toJsonObject();
    // The constructor applies the same factor to the fonts; the two must agree or the text will
    // not suit its boxes.
    const qreal scale = m_mobile ? 1.12 : 1.0;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setOpacity(wkOpacityFor(option, index));
    const QRectF card = wkCard(option, 8);
    GlassDecoration::paint(*p, card, 16, GlassDecoration::Kind::card);
    if (option.state & QStyle::State_MouseOver) {
        p->setPen(Qt::NoPen);
        p->setBrush(AppColors::white(0.03));
        p->drawRoundedRect(card, 16, 16);
    }
    const QColor accent = split ? TrainerWorkoutsPalette::violet : AppColors::primary;
    const qreal tile = 40 * scale;
    const QRectF tileRect(card.left() + 12, card.center().y() - tile / 2, tile, tile);
    p->setPen(Qt::NoPen);
    p->setBrush(AppColors::withOpacity(accent, split ? 0.15 : 0.12));
    p->drawRoundedRect(tileRect, 10, 10);
    const qreal glyph = 20 * scale;
    IconsaxIcon::paint(*p, tileRect.center() - QPointF(glyph / 2, glyph / 2),
                       split ? QStringLiteral("calendar") : QStringLiteral("dumbbell"), glyph, accent);

    const qreal x = tileRect.right() + 12;
    // The right limit for the text, moved left as the pill or chevron takes its place. In a
    // desktop card 300 wide the text starts at 64 and is 224 wide; a pill 60 wide starts at 228,
    // which moves the limit to 220 and leaves 156.
    qreal right = card.right() - 12;
    std::optional<tw::DifficultyPill> pill;
    if (!split)
        pill = tw::difficultyPill(item.value(QLatin1String("difficulty")));
    if (pill) {
        const QFont& pf = m_pillFont;
        const qreal w = QFontMetricsF(pf).horizontalAdvance(pill->label) + 16;
        const QRectF pr(right - w, card.center().y() - 11 * scale, w, 22 * scale);
        p->setPen(Qt::NoPen);
        p->setBrush(AppColors::withOpacity(pill->colour, 0.12));
        p->drawRoundedRect(pr, pr.height() / 2, pr.height() / 2);
        p->setFont(pf);
        p->setPen(pill->colour);
        p->drawText(pr, Qt::AlignCenter, pill->label);
        right = pr.left() - 8;
    }
    if (split && m_mobile) {
        wkChevron(p, QPointF(right - 6, card.center().y()), AppColors::grey600);
        right -= 20;
    }
    const QString title = model->titleAt(index.row());
    QStringList lines;
    if (split) {
        const QString description = tw::valueText(item.value(QLatin1String("description")));
        if (!description.isEmpty())
            lines << description;
        if (tw::holds(item, QStringLiteral("days_per_week")))
            lines << tw::valueText(item.value(QLatin1String("days_per_week"))) +
                         (m_mobile ? QStringLiteral(" giorni/settimana") : QStringLiteral(" giorni/sett."));
    } else {
        QStringList chips;
        const QString duration = tw::valueText(item.value(QLatin1String("duration")));
        if (!duration.isEmpty())
            chips << QStringLiteral("◷ ") + minutesText(duration);
        const QJsonArray exercises = item.value(QLatin1String("exercises")).toArray();
        if (!exercises.isEmpty())
            chips << QStringLiteral("☰ ") + QString::number(exercises.size()) + QStringLiteral(" es.");
        // Duration and exercise count share one line, so a workout has at most one line under its
        // title and a split at most two.
        if (!chips.isEmpty())
            lines << chips.join(QStringLiteral("    "));
    }
    const qreal width = right - x;
    const qreal titleH = 20 * scale;
    const qreal lineH = 16 * scale;
    // Centres title and lines as one block. In a 68 high desktop card, two lines make 20 + 32 =
    // 52, so the title starts at 8; with no lines it starts at 24.
    qreal y = card.center().y() - (titleH + lines.size() * lineH) / 2;
    wkElided(p, QRectF(x, y, width, titleH), title, m_titleFont, AppColors::text);
    y += titleH;
    for (const QString& line : lines) {
        wkElided(p, QRectF(x, y, width, lineH), line, m_lineFont, AppColors::grey500);
        y += lineH;
    }
    p->restore();
}

QSize PlanCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Must not depend on the row: the list uses uniform item sizes and applies one height
    // throughout. The added 8 is the gap passed to wkCard() in paint().
    return {option.rect.width(), int((m_mobile ? 76 : 68)) + 8};
}

// --- PayloadListView

namespace {

// One starter shared by all lists, created on first use. While it is empty, mouseMoveEvent() runs
// a real QDrag.
PayloadListView::DragStarter& wkDragStarter()
{
    static PayloadListView::DragStarter starter;
    return starter;
}

// The chip under the pointer: 280 wide, the accent at 15% with a 40% border.
QPixmap wkDragChip(const QString& label, const QString& glyph, const QColor& accent, qreal dpr)
{
    // The size is in logical pixels: at a ratio of 2 the pixmap has 560 by 88 real pixels, but
    // drawing still uses 280 by 44.
    const QSizeF size(280, 44);
    QPixmap pm((size * dpr).toSize());
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(0.85);
    // Inset by one pixel so the border stroke is not cut off at the pixmap's edge.
    const QRectF r(QPointF(1, 1), size - QSizeF(2, 2));
    p.setPen(QPen(AppColors::withOpacity(accent, 0.4), 1));
    p.setBrush(AppColors::surface);
    p.drawRoundedRect(r, 12, 12);
    p.setBrush(AppColors::withOpacity(accent, 0.15));
    p.drawRoundedRect(r, 12, 12);
    IconsaxIcon::paint(p, QPointF(12, 12), glyph, 20, accent);
    wkElided(&p, QRectF(40, 0, size.width() - 52, size.height()), label, AppTheme::font(14, 600), AppColors::text);
    return pm;
}

} // namespace

PayloadListView::PayloadListView(QWidget* parent)
    : QListView(parent)
{
    // Tracking delivers moves with no button held too, which is why mouseMoveEvent() checks the
    // left button before starting a drag.
    setMouseTracking(true);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
}

// Applies to the whole program, not to one list; passing an empty function brings back the QDrag
// path.
void PayloadListView::setDragStarter(DragStarter starter)
{
    wkDragStarter() = std::move(starter);
}

void PayloadListView::setDragLook(const QString& glyph, const QColor& accent)
{
    m_dragGlyph = glyph;
    m_dragAccent = accent;
}

// The result has no parent, so the caller must hand it to an owner, as QDrag::setMimeData() does.
QMimeData* PayloadListView::mimeFor(const QJsonObject& payload)
{
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(tw::kPayloadMimeType), QJsonDocument(payload).toJson(QJsonDocument::Compact));
    return data;
}

QJsonObject PayloadListView::payloadOf(const QMimeData* data)
{
    if (!data || !data->hasFormat(QString::fromLatin1(tw::kPayloadMimeType)))
        return {};
    // Bytes that are not a JSON object also end as an empty object, the same answer as for a
    // missing format.
    return QJsonDocument::fromJson(data->data(QString::fromLatin1(tw::kPayloadMimeType))).object();
}

void PayloadListView::mousePressEvent(QMouseEvent* e)
{
    // The base handler is not called, so QListView's own press and click handling does not take
    // part; a tap is reported only by tapped(). Another button, or a press on empty space, gives
    // -1, which rules out both tap and drag.
    m_pressRow = e->button() == Qt::LeftButton ? indexAt(e->position().toPoint()).row() : -1;
    m_pressPos = e->position().toPoint();
    e->accept();
}

void PayloadListView::mouseMoveEvent(QMouseEvent* e)
{
    QListView::mouseMoveEvent(e);
    // A move of a single pixel is enough, with no start distance. With dragging off, the function
    // returns before m_pressRow is cleared, so a release on the same row still counts as a tap.
    if (!m_dragging || m_pressRow < 0 || !(e->buttons() & Qt::LeftButton) ||
        e->position().toPoint() == m_pressPos || !m_payloadOf)
        return;
    const int row = m_pressRow;
    // Spends the press before anything else happens: further moves cannot start a second drag and
    // the release is no tap, even when the row turns out to have no payload.
    m_pressRow = -1;
    const QJsonObject payload = m_payloadOf(row);
    if (payload.isEmpty())
        return;
    QMimeData* data = mimeFor(payload);
    const QString label = model() ? model()->index(row, 0).data(Qt::DisplayRole).toString() : QString();
    m_draggedRow = row;
    viewport()->update();
    // The drag runs its own event loop until the drop, and the list may be destroyed meanwhile.
    // Members may be touched afterwards only if this pointer is still set.
    QPointer<PayloadListView> self = this;
    if (wkDragStarter()) {
        // The data is not deleted here afterwards, so a custom starter takes it over.
        wkDragStarter()(this, data, label);
    } else {
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        drag->setPixmap(wkDragChip(label, m_dragGlyph, m_dragAccent.isValid() ? m_dragAccent : AppColors::primary,
                                   devicePixelRatioF()));
        drag->setHotSpot(QPoint(24, 22));
        // Blocks until the drag ends, whether dropped or cancelled, so the row stays faded for
        // that whole time.
        drag->exec(Qt::CopyAction);
    }
    if (!self)
        return;
    m_draggedRow = -1;
    viewport()->update();
}

void PayloadListView::mouseReleaseEvent(QMouseEvent* e)
{
    const int row = m_pressRow;
    // Cleared whichever button was released, so letting go of another button while the left one is
    // held cancels the tap.
    m_pressRow = -1;
    // The release must land on the pressed row: pressing row 3 and releasing on row 4 emits
    // nothing. The row sent is a position in the filtered list.
    if (e->button() == Qt::LeftButton && row >= 0 &&
        indexAt(e->position().toPoint()).row() == row)
        Q_EMIT tapped(row);
    e->accept();
}
