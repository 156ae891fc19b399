/*
 * Supplies and paints two vertical lists: courses as cards grouped under type headers, and
 * exercises as picture cards with a filter and a search. Each model works out its rows up front
 * and hands them out by role; the matching delegate casts the index back to that model and draws
 * its texts. For courses, one geometry function serves both painting and hit testing, so a release
 * on a drawn button becomes a row and an action name in a signal. The view reports its width to
 * the course model, because the width decides whether the buttons take one line or two, and so the
 * row height.
 */
#include "workspaces/trainer/courses/courses_list_models.h"

#include "core/theme/theme.h"
#include "core/theme/trainer_courses_palette.h"
#include "core/utils/count_text.h"
#include "core/utils/image_urls.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/net_image_loader.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {

// Empty strip below a card, counted in the row's height instead of being view spacing. Height,
// painting, button placement and hit testing each take it into account, so they must share this
// value.
constexpr int kCourseGap = 10;
constexpr int kCoursePad = 14;
constexpr int kCourseHeader = 36;
constexpr int kCourseActionsH = 32;

// Only a JSON number counts, with its fraction cut off: 45.9 gives "45 min". A missing duration,
// or one stored as text, gives "60 min".
QString metaDuration(const QJsonObject& c)
{
    const QJsonValue d = c.value(QLatin1String("duration"));
    return QString::number(d.isDouble() ? qint64(d.toDouble()) : 60) + QStringLiteral(" min");
}

// The buttons' font; "Modifica" and "Elimina" keep their widths, "Programma Lezione" takes
// the rest of the row while its text fits there, else the three take two rows.
QFont courseActionFont()
{
    QFont f;
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    return f;
}

// Used both for the fit test below and for the button rectangles in actionRect, so the two agree
// on where the row breaks.
constexpr int kCourseDeleteW = 78;
constexpr int kCourseEditW = 84;

// The 16 is the two 8 pixel gaps between three buttons, and the 20 is room around the text. For a
// row 340 wide, inner is 312 and left is 134, so the buttons share one line while the text
// measures at most 114.
bool courseActionsOnOneRow(int rowWidth)
{
    const int inner = rowWidth - 2 * kCoursePad;
    const int left = inner - kCourseDeleteW - kCourseEditW - 16;
    return left >= QFontMetrics(courseActionFont()).horizontalAdvance(QStringLiteral("Programma Lezione")) + 20;
}

// The default border is an invalid QColor, which means no outline. With a border the painter keeps
// the new pen afterwards, so callers set their own pen before drawing text.
void roundedFill(QPainter* p, const QRectF& r, qreal radius, const QColor& fill, const QColor& border = {})
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p->fillPath(path, fill);
    if (border.isValid()) {
        p->setPen(QPen(border, 1));
        p->drawPath(path);
    }
}

} // namespace

// --- CourseListModel

CourseListModel::CourseListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

// The tab flag must be stored before measure(), since only the own tab has three buttons that may
// need a second line. The selected id is left as it was, so a selection outlives a reload of the
// list.
void CourseListModel::setCourses(const QList<QJsonObject>& list, bool ownTab)
{
    beginResetModel();
    m_rows = courses::groupedRows(list);
    m_own = ownTab;
    measure();
    endResetModel();
}

// Fills m_heights with one entry per entry of m_rows, in the same order; heightRole reads it by
// row number. It must run again after a change of rows, tab or width. A width of 0 means no width
// has been reported yet, and one line of buttons is assumed.
void CourseListModel::measure()
{
    // A card's second row of buttons, when its actions do not fit on one.
    const int extra = m_own && m_rowWidth > 0 && !courseActionsOnOneRow(m_rowWidth) ? kCourseActionsH + 8 : 0;
    m_heights.clear();
    m_heights.reserve(m_rows.size());
    // The 58 and 96 are where the meta line starts in paint(), without and with a description. The
    // 80 covers 36 down to the buttons, 32 for the buttons and 12 below them. A card without
    // description is 58 + 80 + 10 = 148 high, or 188 with a second line of buttons.
    for (const courses::CourseRow& r : m_rows)
        m_heights.append(r.header ? kCourseHeader
                                  : (r.course.value(QLatin1String("description")).toString().isEmpty() ? 58 : 96) + 80 +
                                        extra + kCourseGap);
}

// Called on every resize of the view, so it announces a new layout only if a height really
// changed, which happens when the width crosses the point where the buttons stop fitting. Rows
// keep their places, so no persistent index needs updating.
void CourseListModel::setRowWidth(int width)
{
    if (width == m_rowWidth)
        return;
    const QList<int> before = m_heights;
    m_rowWidth = width;
    measure();
    if (m_heights != before) {
        Q_EMIT layoutAboutToBeChanged();
        Q_EMIT layoutChanged();
    }
}

void CourseListModel::setSelectedId(const QString& id)
{
    if (id == m_selected)
        return;
    // The old and the new card both need a repaint. The signal covers the whole range instead of
    // searching for the two rows, and names only selectedRole because no text or height changes.
    m_selected = id;
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {selectedRole});
}

bool CourseListModel::isHeader(int row) const
{
    return row >= 0 && row < m_rows.size() && m_rows.at(row).header;
}

QJsonObject CourseListModel::courseAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).course : QJsonObject();
}

// The order is a contract with CourseCardDelegate::paint, which walks this list with a running
// index. An optional text must be added here under the same condition that paint() tests, or the
// later texts land in the wrong places.
QStringList CourseListModel::textsAt(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    const courses::CourseRow& r = m_rows.at(row);
    if (r.header)
        return {courses::typeOf(r.typeKey).label.toUpper() + QStringLiteral(" (%1)").arg(r.groupSize)};
    const QJsonObject& c = r.course;
    QStringList out{c.value(QLatin1String("name")).toString(), courses::scheduleLine(c)};
    if (c.value(QLatin1String("is_shared")).toBool())
        out << QStringLiteral("CONDIVISO");
    const QString desc = c.value(QLatin1String("description")).toString();
    if (!desc.isEmpty())
        out << desc;
    // These three are present on each card, with 0 counts when the arrays are missing, since
    // paint() pairs them with three fixed icons.
    out << metaDuration(c)
        << quantityText(c.value(QLatin1String("exercises")).toArray().size(),
                        QStringLiteral("esercizio"), QStringLiteral("esercizi"))
        << QString::number(c.value(QLatin1String("music_links")).toArray().size()) +
               QStringLiteral(" playlist");
    if (m_own)
        out << QStringLiteral("Programma Lezione") << QStringLiteral("Modifica") << QStringLiteral("Elimina");
    else
        out << QStringLiteral("Dettagli");
    return out;
}

// A row that is out of range or holds a card is looked up with an empty key, so the caller gets a
// reference in that case too.
const courses::CourseType& CourseListModel::headerTypeAt(int row) const
{
    return courses::typeOf(isHeader(row) ? m_rows.at(row).typeKey : QString());
}

QStringList CourseListModel::headers() const
{
    QStringList out;
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).header)
            out << textsAt(i).first();
    return out;
}

int CourseListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CourseListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const courses::CourseRow& r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return textsAt(index.row()).join(QLatin1Char('\n'));
    case headerRole:
        return r.header;
    case courseRole:
        return r.course;
    case heightRole:
        // value() gives 0 for a row without a measured height instead of failing.
        return m_heights.value(index.row());
    case selectedRole:
        // The check for an empty selection keeps a course without an id from being shown as
        // selected when nothing is.
        return !r.header && !m_selected.isEmpty() && courses::courseId(r.course) == m_selected;
    default:
        return {};
    }
}

// --- CourseCardDelegate

CourseCardDelegate::CourseCardDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
    m_title.setPixelSize(15);
    m_title.setWeight(QFont::Bold);
    m_line.setPixelSize(12);
    m_small.setPixelSize(11);
    m_small.setWeight(QFont::DemiBold);
}

// The height was measured by the model beforehand, so a changed height reaches the view only
// through the model's reset or layout signals.
QSize CourseCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The list stretches each row to its width.
    Q_UNUSED(option);
    return {1, index.data(CourseListModel::heightRole).toInt()};
}

// Works upward from the bottom of the row, so the description's height plays no part. In a row 148
// high starting at 0, bottom() is 147 and the buttons start at 147 - 10 - 12 - 32 + 1 = 94. An
// unknown action gives an empty rectangle, which contains no point.
QRect CourseCardDelegate::actionRect(const QRect& rowRect, const QString& action)
{
    const int top = rowRect.bottom() - kCourseGap - 12 - kCourseActionsH + 1;
    const int left = rowRect.left() + kCoursePad;
    const int right = rowRect.right() - kCoursePad;
    if (action == QLatin1String("details"))
        return QRect(QPoint(left, top), QPoint(right, top + kCourseActionsH - 1));
    const int deleteW = kCourseDeleteW;
    const int editW = kCourseEditW;
    if (!courseActionsOnOneRow(rowRect.width())) {
        // "Programma Lezione" on a row of its own, "Modifica" and "Elimina" sharing the next.
        const int upper = top - 8 - kCourseActionsH;
        // The offsets -5 and +4 leave 8 free pixels between the halves. With left at 14 and right
        // at 285, middle is 150: "Modifica" spans 14 to 145 and "Elimina" 154 to 285, both 132
        // wide.
        const int middle = left + (right - left + 1) / 2;
        if (action == QLatin1String("schedule"))
            return QRect(QPoint(left, upper), QPoint(right, upper + kCourseActionsH - 1));
        if (action == QLatin1String("edit"))
            return QRect(QPoint(left, top), QPoint(middle - 5, top + kCourseActionsH - 1));
        if (action == QLatin1String("delete"))
            return QRect(QPoint(middle + 4, top), QPoint(right, top + kCourseActionsH - 1));
        return {};
    }
    // Placed from the right edge: the fixed widths first, then the schedule button stretches from
    // the left edge to 8 pixels before "Modifica".
    if (action == QLatin1String("delete"))
        return QRect(right - deleteW + 1, top, deleteW, kCourseActionsH);
    if (action == QLatin1String("edit"))
        return QRect(right - deleteW - 8 - editW + 1, top, editW, kCourseActionsH);
    if (action == QLatin1String("schedule"))
        return QRect(QPoint(left, top), QPoint(right - deleteW - editW - 16, top + kCourseActionsH - 1));
    return {};
}

// Tests only the buttons that the given tab shows, so a point over the place of a button from the
// other tab does not report that button.
QString CourseCardDelegate::actionAt(const QRect& rowRect, const QPoint& pos, bool ownTab)
{
    const QStringList actions = ownTab ? QStringList{QStringLiteral("schedule"), QStringLiteral("edit"), QStringLiteral("delete")}
                                       : QStringList{QStringLiteral("details")};
    for (const QString& a : actions)
        if (actionRect(rowRect, a).contains(pos))
            return a;
    return {};
}

void CourseCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // A proxy model between the view and CourseListModel would make this cast fail, and then
    // nothing is painted.
    const auto* model = qobject_cast<const CourseListModel*>(index.model());
    if (!model)
        return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const QStringList texts = model->textsAt(index.row());
    if (model->isHeader(index.row())) {
        const courses::CourseType& t = model->headerTypeAt(index.row());
        IconsaxIcon::paint(*p, QPointF(r.left() + 2, r.top() + 10), t.icon, 16, t.main);
        p->setFont(m_small);
        p->setPen(AppColors::grey500);
        p->drawText(QRect(r.left() + 26, r.top(), r.width() - 26, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                    texts.value(0));
        p->restore();
        return;
    }
    const QJsonObject c = index.data(CourseListModel::courseRole).toJsonObject();
    const bool selected = index.data(CourseListModel::selectedRole).toBool();
    const QRect card = r.adjusted(0, 0, 0, -kCourseGap);
    roundedFill(p, card, 16, AppColors::white(selected ? 0.09 : 0.04), AppColors::white(selected ? 0.22 : 0.06));
    const int left = card.left() + kCoursePad;
    const int width = card.width() - 2 * kCoursePad;
    // Running position in texts; each drawn text moves it on by one, so the drawing order below
    // must follow textsAt().
    int i = 0;
    const bool shared = c.value(QLatin1String("is_shared")).toBool();
    // Name and schedule line give up the badge's width when the course is shared, so that their
    // ellipsis comes before it.
    const int badgeW = shared ? 84 : 0;
    p->setFont(m_title);
    p->setPen(AppColors::text);
    p->drawText(QRect(left, card.top() + 14, width - badgeW, 20), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(m_title).elidedText(texts.value(i++), Qt::ElideRight, width - badgeW));
    p->setFont(m_line);
    p->setPen(AppColors::textSecondary);
    p->drawText(QRect(left, card.top() + 36, width - badgeW, 16), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(m_line).elidedText(texts.value(i++), Qt::ElideRight, width - badgeW));
    if (shared) {
        const QRect badge(card.right() - kCoursePad - badgeW + 1, card.top() + 14, badgeW, 20);
        roundedFill(p, badge, 8, AppColors::withOpacity(AppColors::primary, 0.15));
        p->setFont(m_small);
        p->setPen(AppColors::primary);
        p->drawText(badge, Qt::AlignCenter, texts.value(i++));
    }
    int metaY = card.top() + 58;
    if (!c.value(QLatin1String("description")).toString().isEmpty()) {
        p->setFont(m_line);
        p->setPen(AppColors::grey500);
        const QFontMetrics fm(m_line);
        const QString desc = texts.value(i++);
        // At most two lines, the second cut with an ellipsis.
        QString first = desc;
        int cut = desc.size();
        // Steps back to the previous space until the first line fits, and drops single characters
        // when no space is left to break at. If "Yoga dolce serale" is too wide, cut goes from 17
        // to 10, which leaves "Yoga dolce" and then "serale" once the space is trimmed. The cut
        // shrinks on each pass, so the loop ends.
        while (cut > 0 && fm.horizontalAdvance(desc.left(cut)) > width)
            cut = desc.lastIndexOf(QLatin1Char(' '), cut - 1) > 0 ? desc.lastIndexOf(QLatin1Char(' '), cut - 1) : cut - 1;
        first = desc.left(cut);
        p->drawText(QRect(left, metaY, width, 16), Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(first, Qt::ElideRight, width));
        const QString rest = desc.mid(cut).trimmed();
        if (!rest.isEmpty())
            p->drawText(QRect(left, metaY + 18, width, 16), Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(rest, Qt::ElideRight, width));
        // Moves on by two lines even when the description needed one, because measure() counts 96
        // - 58 = 38 for a description of whatever length.
        metaY += 38;
    }
    p->setFont(m_line);
    // Same order as the duration, exercise and playlist texts from textsAt().
    const QStringList icons = {QStringLiteral("timer"), QStringLiteral("dumbbell"),
                               QStringLiteral("music-note")};
    int x = left;
    for (int k = 0; k < 3; ++k) {
        IconsaxIcon::paint(*p, QPointF(x, metaY + 2), icons.at(k), 13, AppColors::grey500);
        const QString t = texts.value(i++);
        p->setPen(AppColors::grey500);
        const int w = QFontMetrics(m_line).horizontalAdvance(t);
        p->drawText(QRect(x + 17, metaY, w + 2, 18), Qt::AlignLeft | Qt::AlignVCenter, t);
        x += 17 + w + 14;
    }
    p->setPen(QPen(AppColors::white(0.06), 1));
    p->drawLine(left, metaY + 27, left + width, metaY + 27);
    p->setFont(m_small);
    const bool own = model->ownTab();
    // Same order as the button labels that close textsAt(), since the label is taken by position
    // and not by action name.
    const QStringList actions = own ? QStringList{QStringLiteral("schedule"), QStringLiteral("edit"), QStringLiteral("delete")}
                                    : QStringList{QStringLiteral("details")};
    for (const QString& a : actions) {
        // Takes the whole row and not the card, because actionRect subtracts the gap itself. The
        // mouse handler passes the same row rectangle, so the drawn and the tappable areas
        // coincide.
        const QRect b = CourseCardDelegate::actionRect(r, a);
        QColor fg = AppColors::primary;
        QColor bg = AppColors::withOpacity(AppColors::primary, 0.12);
        if (a == QLatin1String("edit")) {
            fg = AppColors::grey300;
            bg = AppColors::white(0.06);
        } else if (a == QLatin1String("delete")) {
            fg = CourseColors::deleteText;
            bg = AppColors::withOpacity(CourseColors::deleteText, 0.12);
        }
        roundedFill(p, b, 10, bg);
        p->setPen(fg);
        p->drawText(b, Qt::AlignCenter, texts.value(i++));
    }
    p->restore();
}

// --- CourseListView

CourseListView::CourseListView(QWidget* parent)
    : QListView(parent)
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The selected card is drawn from the model's selectedRole, so the view's own selection is
    // switched off.
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A palette, not a style sheet: a sheet of its own costs every new list a style pass.
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    setPalette(pal);
    viewport()->setAutoFillBackground(false);
}

void CourseListView::resizeEvent(QResizeEvent* e)
{
    QListView::resizeEvent(e);
    // The viewport's width, not the widget's, since the viewport is what the rows are laid out in.
    // Without a CourseListModel attached no width is passed on.
    if (auto* m = qobject_cast<CourseListModel*>(model()))
        m->setRowWidth(viewport()->width());
}

// Sends the signal with no check of the row or the action, unlike the mouse path, which skips
// headers.
void CourseListView::tap(int row, const QString& action)
{
    Q_EMIT actionTapped(row, action);
}

void CourseListView::mouseReleaseEvent(QMouseEvent* e)
{
    const QModelIndex idx = indexAt(e->position().toPoint());
    const auto* m = qobject_cast<CourseListModel*>(model());
    if (idx.isValid() && m && !m->isHeader(idx.row())) {
        const QRect rect = visualRect(idx);
        // A release in the gap below a card is ignored: in a row 148 high at 0, y may be at most
        // 137. A release on the card beside its buttons still sends the signal, with an empty
        // action.
        if (e->position().toPoint().y() <= rect.bottom() - kCourseGap)
            Q_EMIT actionTapped(idx.row(), CourseCardDelegate::actionAt(rect, e->position().toPoint(), m->ownTab()));
    }
    QListView::mouseReleaseEvent(e);
}

// --- CourseLibraryModel

CourseLibraryModel::CourseLibraryModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

// m_visible holds positions in m_entries, so replacing the entries has to end in refilter().
// Pictures are cached by address outside the entries and stay valid across a reload.
void CourseLibraryModel::setExercises(const QJsonArray& list)
{
    m_entries.clear();
    m_entries.reserve(list.size());
    for (const QJsonValue& v : list) {
        const QJsonObject e = v.toObject();
        Entry en;
        en.map = e;
        // Lower-case copies are made once here, so that filtering does not convert each name again
        // for every typed letter.
        en.lowerName = e.value(QLatin1String("name")).toString().toLower();
        en.lowerMuscle = e.value(QLatin1String("muscle_group")).toString().toLower();
        en.badge = courses::libraryBadge(e);
        en.duration = courses::libraryDuration(e);
        en.icon = courses::libraryIcon(e);
        // A relative address is the backend's own.
        en.thumb = resolveImageUrl(e.value(QLatin1String("thumbnail_url")).toString()).value_or(QString());
        m_entries.append(std::move(en));
    }
    refilter();
}

void CourseLibraryModel::setFilter(const QString& filter, const QString& search)
{
    // Spares the view a reset when nothing changed. New exercises are not missed by this, since
    // setExercises() refilters by itself.
    if (filter == m_filter && search == m_search)
        return;
    m_filter = filter;
    m_search = search;
    refilter();
}

// An exercise must pass both tests. The muscle group is compared whole with the filter, the name
// only has to contain the search text, and an empty search matches all names.
void CourseLibraryModel::refilter()
{
    beginResetModel();
    m_visible.clear();
    const bool all = m_filter == QLatin1String("all");
    const QString needle = m_search.toLower();
    for (int i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries.at(i);
        // Only the entry's side was lowered, so filter keys have to be lower case: "legs" matches
        // a muscle group "Legs", but a key "Legs" would match nothing.
        if (!all && e.lowerMuscle != m_filter)
            continue;
        if (!needle.isEmpty() && !e.lowerName.contains(needle))
            continue;
        m_visible.append(i);
    }
    endResetModel();
}

QJsonObject CourseLibraryModel::exerciseAt(int row) const
{
    return row >= 0 && row < m_visible.size() ? m_entries.at(m_visible.at(row)).map : QJsonObject();
}

QStringList CourseLibraryModel::visibleNames() const
{
    QStringList out;
    for (int i : m_visible)
        out << m_entries.at(i).map.value(QLatin1String("name")).toString();
    return out;
}

QStringList CourseLibraryModel::textsAt(int row) const
{
    if (row < 0 || row >= m_visible.size())
        return {};
    const Entry& e = m_entries.at(m_visible.at(row));
    return {e.badge, e.duration};
}

// True only once the image has arrived; asking does not start a download.
bool CourseLibraryModel::hasPicture(int row) const
{
    if (row < 0 || row >= m_visible.size())
        return false;
    const QString url = m_entries.at(m_visible.at(row)).thumb;
    return !url.isEmpty() && !m_images.value(url).isNull();
}

// Runs from data() during painting, which is why it is const and its caches are mutable. Only rows
// whose image is asked for start a load.
void CourseLibraryModel::requestImage(const QString& url) const
{
    if (url.isEmpty() || m_requested.contains(url))
        return;
    // Recorded before the load starts, so repaints while it is pending do not ask again. A failed
    // address stays recorded too, and its row keeps the icon.
    m_requested.insert(url);
    auto loader = ImageLoader::shared();
    if (!loader)
        return;
    // The result may come after the model is gone; the guarded pointer is then null and the result
    // is dropped.
    QPointer<const CourseLibraryModel> self = this;
    loader->load(url, QSize(320, 72), const_cast<CourseLibraryModel*>(this), [self, url](const ImageResult& result) {
        if (!self || !result.ok())
            return;
        auto* me = const_cast<CourseLibraryModel*>(self.data());
        me->m_images.insert(url, result.image);
        // Rows are looked up when the image arrives, since the filter may have changed meanwhile,
        // and several exercises may share one address. If none is visible the image still stays
        // cached.
        for (int row = 0; row < me->m_visible.size(); ++row)
            if (me->m_entries.at(me->m_visible.at(row)).thumb == url)
                Q_EMIT me->dataChanged(me->index(row), me->index(row), {imageRole});
    });
}

int CourseLibraryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_visible.size());
}

QVariant CourseLibraryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_visible.size())
        return {};
    const Entry& e = m_entries.at(m_visible.at(index.row()));
    switch (role) {
    case Qt::DisplayRole:
        return e.map.value(QLatin1String("name")).toString();
    case mapRole:
        return e.map;
    case Qt::DecorationRole:
        return e.icon;
    case imageRole:
        // Returns what the cache holds now, a null image at first. The dataChanged signal sent on
        // arrival makes the view ask again.
        requestImage(e.thumb);
        return m_images.value(e.thumb);
    default:
        return {};
    }
}

// --- CourseLibraryDelegate

CourseLibraryDelegate::CourseLibraryDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
    m_name.setPixelSize(13);
    m_name.setWeight(QFont::DemiBold);
    m_small.setPixelSize(11);
}

QSize CourseLibraryDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return {1, kCardHeight};
}

// Draws the picture strip first, then the name, then badge and duration on one line. With the card
// at 0 these start at 0, 79 and 102, and the last line ends at 119 inside a card 130 high.
void CourseLibraryDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const CourseLibraryModel*>(index.model());
    if (!model)
        return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The last 10 pixels of kCardHeight are the space between cards.
    const QRect card = option.rect.adjusted(0, 0, 0, -10);
    roundedFill(p, card, 14, AppColors::white(0.04), AppColors::white(0.06));
    const QRect pic(card.left(), card.top(), card.width(), 72);
    const QImage image = index.data(CourseLibraryModel::imageRole).value<QImage>();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(pic), 14, 14);
    if (!image.isNull()) {
        p->setClipPath(clip);
        // Scales the image to cover the strip and lets the clip cut the rest: a 400 by 400 image
        // on a strip 300 by 72 becomes 300 by 300, centred.
        const QSize scaled = image.size().scaled(pic.size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(pic.center().x() - scaled.width() / 2, pic.center().y() - scaled.height() / 2, scaled.width(),
                           scaled.height());
        p->drawImage(target, image);
        // The name and badge lie below the strip and would be cut away if the clip stayed on.
        p->setClipping(false);
    } else {
        p->fillPath(clip, AppColors::white(0.03));
        IconsaxIcon::paint(*p, QPointF(pic.center().x() - 14, pic.center().y() - 14),
                           index.data(Qt::DecorationRole).toString(), 28, AppColors::primary);
    }
    const QStringList texts = model->textsAt(index.row());
    p->setFont(m_name);
    p->setPen(AppColors::text);
    const QRect nameRect(card.left() + 12, pic.bottom() + 8, card.width() - 24, 18);
    p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(m_name).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, nameRect.width()));
    p->setFont(m_small);
    const QString badge = texts.value(0);
    const int bw = QFontMetrics(m_small).horizontalAdvance(badge) + 14;
    const QRect badgeRect(card.left() + 12, nameRect.bottom() + 6, bw, 18);
    roundedFill(p, badgeRect, 6, AppColors::withOpacity(AppColors::primary, 0.12));
    p->setPen(AppColors::primary);
    p->drawText(badgeRect, Qt::AlignCenter, badge);
    p->setPen(AppColors::grey500);
    p->drawText(QRect(card.left() + 12, badgeRect.top(), card.width() - 24, 18), Qt::AlignRight | Qt::AlignVCenter,
                texts.value(1));
    p->restore();
}
