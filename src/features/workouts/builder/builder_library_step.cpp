/*
 * Shows the exercise library as a searchable, filterable list of cards, where a tap selects an
 * exercise or unfolds its video panel. The page owns the library and the draft's selection, while
 * the step keeps the two filters and the model keeps the filtered rows and the name of the
 * unfolded card. A change of search text or filter runs refresh(), which hands a newly filtered
 * list to the model; the delegate then measures and paints each row from the model's roles. Mouse
 * releases on the list's viewport come back through the event filter to activate(), which either
 * toggles the selection on the page or changes the unfolded name. When only the selection or the
 * error state changes, refreshSelection() is enough, as the rows stay the same.
 */
#include "features/workouts/builder/builder_library_step.h"

#include "core/platform/provider_container.h"
#include "core/platform/video_playback.h"
#include "core/theme/theme.h"
#include "core/utils/count_text.h"
#include "features/workouts/active/exercise_video_view.h"
#include "features/workouts/builder/builder_widgets.h"
#include "features/workouts/builder/exercise_search.h"
#include "features/workouts/builder/workout_builder_page.h"
#include "kit/app_menu.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/progress_ring.h"
#include "kit/search_icon.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

using exercisesearch::kAll;
using exercisesearch::textOf;

namespace {

// Side of the square thumbnail on a folded card, in pixels.
constexpr int kLibraryThumb = 56;
constexpr int kLibrarySelect = 28;
// Width divided by height of the unfolded video panel; sizeHint() derives the extra row height
// from it.
constexpr qreal kLibraryVideoAspect = 1.6;

QString libraryLabelStyle(const QColor& c, int size, int weight)
{
    // HexArgb writes the alpha first, so a translucent colour survives the trip through the style
    // sheet: white at alpha 128 becomes #80ffffff, where the plain name() would drop the alpha.
    return QStringLiteral("color: %1; font-size: %2px; font-weight: %3;")
        .arg(c.name(QColor::HexArgb))
        .arg(size)
        .arg(weight);
}

} // namespace

// ---- Model

BuilderLibraryModel::BuilderLibraryModel(WorkoutBuilderPage* page, QObject* parent)
    : QAbstractListModel(parent)
    , m_page(page)
{
}

// Replaces all rows at once. The unfolded name is left alone, so a card that is filtered out and
// later returns is still unfolded.
void BuilderLibraryModel::setItems(QList<QJsonObject> items)
{
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

// The unfolded card is remembered by name and not by row, so it stays the right one when filtering
// moves it to another row. An empty optional folds everything.
void BuilderLibraryModel::setExpandedName(std::optional<QString> name)
{
    m_expanded = std::move(name);
    // Heights change: the view lays the rows out again.
    beginResetModel();
    endResetModel();
}

// Repaints the rows after a selection change without a reset, since the rows and their heights are
// unchanged. The guard matters because an empty list has no first or last index to report.
void BuilderLibraryModel::refreshLook()
{
    if (!m_items.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_items.size()) - 1));
}

int BuilderLibraryModel::rowCount(const QModelIndex& parent) const
{
    // A list has no children: a valid parent is a row, and it must report zero.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant BuilderLibraryModel::data(const QModelIndex& index, int role) const
{
    // isValid() already rules out negative rows, so just the upper bound is left to check before
    // m_items is read.
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const QJsonObject& item = m_items.at(index.row());
    const QString name = textOf(item.value(QStringLiteral("name")));
    switch (role) {
    case Qt::DisplayRole:
        return name;
    case ItemRole:
        return item;
    case SelectedRole:
        // Asked from the page at each call and not stored here, so the model cannot disagree with
        // the draft; refreshLook() is what makes the view ask again.
        return m_page->isSelected(name);
    case ExpandedRole:
        // The optional is tested first, because reading it while empty is undefined. Rows that
        // share the unfolded name all count as expanded.
        return m_expanded && *m_expanded == name;
    default:
        return {};
    }
}

// ---- Delegate

QRect BuilderLibraryDelegate::selectButtonRect(const QRect& card)
{
    // Placed from the card's right and top edges only, and centred in the collapsed height, so the
    // button stays put when the card unfolds. For a card at x 0 and 360 wide, right() is 359 and
    // the button starts at 359 - 12 - 28 = 319. Painting and hit testing both use this, which
    // keeps the tap area on the drawn circle.
    return {card.right() - 12 - kLibrarySelect, card.top() + (kCollapsedHeight - kLibrarySelect) / 2,
            kLibrarySelect, kLibrarySelect};
}

// An empty result means no video: paint() then draws the dumbbell icon in place of a frame or play
// mark.
QString BuilderLibraryDelegate::videoUrlOf(const QJsonObject& item)
{
    const QString url = textOf(item.value(QStringLiteral("video_url")));
    if (!url.isEmpty())
        return url;
    // A library id without its own URL has no known video address on the desktop.
    return {};
}

QString BuilderLibraryDelegate::metaLineOf(const QJsonObject& item)
{
    // Empty values are left out before joining, so an item with just a muscle shows no stray
    // separator, and one with neither gives an empty line, which lets the name take the full text
    // height.
    QStringList parts;
    for (const char* key : {"muscle", "type"}) {
        const QString v = textOf(item.value(QLatin1String(key)));
        if (!v.isEmpty())
            parts << v;
    }
    return parts.join(QStringLiteral(" · "));
}

QSize BuilderLibraryDelegate::sizeHint(const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    // As wide as the list shows, beside its scroll bar once it has one.
    int w = option.rect.width() > 0 ? option.rect.width() : 360;
    if (const auto* view = qobject_cast<const QAbstractItemView*>(parent()))
        if (view->viewport()->width() > 0)
            w = view->viewport()->width();
    // Must agree with the geometry in paint(). At a width of 360 the panel is 336 wide, so an
    // unfolded card grows by 336 / 1.6 = 210 for the panel plus 12 for the margin below it. kGap
    // is added to every row as the space between cards.
    int h = kCollapsedHeight;
    if (index.data(BuilderLibraryModel::ExpandedRole).toBool())
        h += int((w - 24) / kLibraryVideoAspect) + 12;
    return {w, h + kGap};
}

void BuilderLibraryDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    const QJsonObject item = index.data(BuilderLibraryModel::ItemRole).toJsonObject();
    const bool selected = index.data(BuilderLibraryModel::SelectedRole).toBool();
    const bool expanded = index.data(BuilderLibraryModel::ExpandedRole).toBool();
    // The row's rectangle includes the gap that sizeHint() added; taking it off here leaves it
    // empty below the card.
    const QRect card = option.rect.adjusted(0, 0, 0, -kGap);
    // The painter is shared with the other rows, so its pen, brush, font and hints are put back at
    // the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its path, so the outline is moved inwards by half its width below;
    // otherwise the outer half would fall outside the card.
    const qreal bw = selected ? 1.5 : 1.0;
    p->setPen(QPen(selected ? AppColors::primary : AppColors::white(0.08), bw));
    p->setBrush(selected ? AppColors::withOpacity(AppColors::primary, 0.08) : AppColors::white(0.04));
    p->drawRoundedRect(QRectF(card).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), 14, 14);

    const QString url = videoUrlOf(item);
    int textLeft = card.left() + 14;
    // Draws the rounded box used for both the small thumbnail and the large panel. It shows a
    // cached frame under a play mark, the play mark alone while a URL has no frame yet, or the
    // dumbbell without a URL. A box higher than 80 pixels gets the larger mark, so the 56 pixel
    // thumbnail uses size 16. Painting requests no download; activate() does the prefetch.
    const auto panel = [&](const QRect& r, bool video) {
        p->setPen(Qt::NoPen);
        p->setBrush(AppColors::withOpacity(AppColors::primary, 0.10));
        p->drawRoundedRect(r, 10, 10);
        const QImage frame = video && !url.isEmpty() ? ExerciseVideoView::cachedThumbnailImage(url) : QImage();
        if (!frame.isNull()) {
            // The video's first frame, covering the panel.
            p->save();
            // The expanded frame is larger than the box in one direction, so it is clipped to the
            // rounded shape. A 1920 by 1080 frame in the 56 pixel square becomes about 100 by 56,
            // centred, with some 22 pixels cut on each side.
            QPainterPath clip;
            clip.addRoundedRect(QRectF(r), 10, 10);
            p->setClipPath(clip);
            const QSizeF s = QSizeF(frame.size()).scaled(QSizeF(r.size()), Qt::KeepAspectRatioByExpanding);
            p->drawImage(QRectF(QPointF(r.center().x() - s.width() / 2, r.center().y() - s.height() / 2), s), frame);
            p->restore();
            p->setPen(AppColors::white(0.8));
            p->setFont(AppTheme::font(r.height() > 80 ? 28 : 16, 600));
            p->drawText(r, Qt::AlignCenter, QStringLiteral("▶"));
        } else if (video && !url.isEmpty()) {
            // The frame is not here yet: a still frame marker.
            p->setPen(AppColors::white(0.6));
            p->setFont(AppTheme::font(r.height() > 80 ? 28 : 16, 600));
            p->drawText(r, Qt::AlignCenter, QStringLiteral("▶"));
        } else {
            IconsaxIcon::paint(*p, QPointF(r.center().x() - 10, r.center().y() - 10),
                               QStringLiteral("dumbbell"), 20, AppColors::white(0.38));
        }
    };
    // An unfolded card shows the large panel instead of the thumbnail, so its text keeps the left
    // inset of 14 set above.
    if (!expanded) {
        const QRect thumb(card.left() + 10, card.top() + (kCollapsedHeight - kLibraryThumb) / 2,
                          kLibraryThumb, kLibraryThumb);
        panel(thumb, true);
        textLeft = thumb.right() + 12;
    }
    const QRect sel = selectButtonRect(card);
    // The text stops 10 pixels before the select button, so a long name cannot run under it.
    const QRect textRect(textLeft, card.top() + 12, sel.left() - 10 - textLeft, kCollapsedHeight - 24);
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString meta = metaLineOf(item);
    p->setPen(AppColors::text);
    p->setFont(AppTheme::font(14, 600));
    const QFontMetrics fm(p->font());
    // Elided against about two lines of width, since the name may wrap: with 200 pixels of room
    // the limit is 380. The 20 pixels held back allow for line breaks that leave a line partly
    // empty.
    const QString shownName = fm.elidedText(name, Qt::ElideRight, textRect.width() * 2 - 20);
    QRect nameRect = textRect;
    // Keeps the bottom 18 pixels free for the meta line, which is 16 high, so the two texts do not
    // overlap.
    if (!meta.isEmpty())
        nameRect.setBottom(textRect.bottom() - 18);
    p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, shownName);
    if (!meta.isEmpty()) {
        p->setPen(AppColors::textSecondary);
        p->setFont(AppTheme::font(12, 400));
        p->drawText(QRect(textRect.left(), textRect.bottom() - 16, textRect.width(), 16),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(p->font()).elidedText(meta, Qt::ElideRight, textRect.width()));
    }
    // The select button.
    if (selected) {
        p->setPen(Qt::NoPen);
        p->setBrush(AppColors::primary);
        p->drawEllipse(sel);
        p->setPen(QPen(AppColors::onPrimary, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF c = sel.center();
        p->drawPolyline(QPolygonF{c + QPointF(-6, 0), c + QPointF(-2, 4), c + QPointF(6, -4)});
    } else {
        p->setPen(QPen(AppColors::white(0.25), 1.5));
        p->setBrush(Qt::NoBrush);
        // Moved in by half of the 1.5 pen, so the ring's outer edge matches the filled circle of
        // the selected state.
        p->drawEllipse(QRectF(sel).adjusted(0.75, 0.75, -0.75, -0.75));
        p->setPen(QPen(AppColors::white(0.5), 2, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = sel.center();
        p->drawLine(c + QPointF(-5, 0), c + QPointF(5, 0));
        p->drawLine(c + QPointF(0, -5), c + QPointF(0, 5));
    }
    if (expanded) {
        // The inverse of sizeHint(): taking the collapsed height and the 12 pixel margin from the
        // card leaves the panel's own height, 210 for a card 360 wide.
        const QRect video(card.left() + 12, card.top() + kCollapsedHeight, card.width() - 24,
                          card.height() - kCollapsedHeight - 12);
        panel(video, true);
    }
    p->restore();
}

// ---- Step

BuilderLibraryStep::BuilderLibraryStep(WorkoutBuilderPage* page, QWidget* parent)
    : QWidget(parent)
    , m_page(page)
    , m_muscleFilter(kAll)
    , m_typeFilter(kAll)
    , m_heading(new QLabel(QStringLiteral("Seleziona Esercizi"), this))
    , m_error(new QLabel(QStringLiteral("Seleziona almeno un esercizio"), this))
    , m_badge(new QLabel(this))
    , m_search(new QLineEdit(this))
    , m_muscleButton(new TintButton(kAll, this))
    , m_typeButton(new TintButton(kAll, this))
    , m_spinner(new ProgressRing(32, 3.0, AppColors::primary, this))
    , m_empty(new QLabel(QStringLiteral("Nessun esercizio trovato"), this))
    , m_list(new QListView(this))
    , m_model(new BuilderLibraryModel(page, this))
{
    setObjectName(QStringLiteral("builderStep2"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 0);
    column->setSpacing(10);
    m_heading->setObjectName(QStringLiteral("builderLibraryHeading"));
    m_heading->setFont(AppTheme::font(24, 800));
    column->addWidget(m_heading);
    m_error->setObjectName(QStringLiteral("builderLibraryError"));
    m_error->setStyleSheet(libraryLabelStyle(AppColors::error, 13, 500));
    column->addWidget(m_error);
    m_badge->setObjectName(QStringLiteral("builderSelectedBadge"));
    m_badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px;"
                                          " padding: 4px 10px; font-size: 12px; font-weight: 700;")
                               .arg(AppColors::primary.name(),
                                    AppColors::withOpacity(AppColors::primary, 0.12)
                                        .name(QColor::HexArgb)));
    // Its room is kept while hidden: the first selection must not push the list down under the
    // pointer, so the next tap lands on the card it was aimed at.
    QSizePolicy badgePolicy = m_badge->sizePolicy();
    badgePolicy.setRetainSizeWhenHidden(true);
    m_badge->setSizePolicy(badgePolicy);
    m_badge->setText(QStringLiteral("0 esercizi selezionati"));
    column->addWidget(m_badge, 0, Qt::AlignLeft);

    m_search->setObjectName(QStringLiteral("builderSearch"));
    m_search->setPlaceholderText(QStringLiteral("Cerca esercizi..."));
    m_search->setClearButtonEnabled(true);
    m_search->setFixedHeight(44);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                                           " border-radius: 14px; padding: 0 12px; font-size: 14px; }"
                                           "QLineEdit:focus { border: 1.5px solid %4; }")
                                .arg(AppColors::white(0.04).name(QColor::HexArgb),
                                     AppColors::text.name(),
                                     AppColors::white(0.08).name(QColor::HexArgb),
                                     AppColors::primary.name()));
    addSearchIcon(m_search, 16, AppColors::textSecondary);
    // Also runs when the clear button empties the field, which brings the whole filtered library
    // back.
    connect(m_search, &QLineEdit::textChanged, this, [this] { refresh(); });
    column->addWidget(m_search);

    auto* filters = new QHBoxLayout;
    filters->setSpacing(10);
    for (TintButton* b : {m_muscleButton, m_typeButton}) {
        b->setFixedHeight(44);
        filters->addWidget(b, 1);
    }
    m_muscleButton->setObjectName(QStringLiteral("builderMuscleFilter"));
    m_typeButton->setObjectName(QStringLiteral("builderTypeFilter"));
    // The flag passed on tells the shared menu code which filter to read and set: true for muscle,
    // false for type.
    connect(m_muscleButton, &QAbstractButton::clicked, this,
            [this] { openFilterMenu(m_muscleButton, true); });
    connect(m_typeButton, &QAbstractButton::clicked, this,
            [this] { openFilterMenu(m_typeButton, false); });
    column->addLayout(filters);

    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_empty->setStyleSheet(libraryLabelStyle(AppColors::textHint, 14, 400));
    m_empty->setAlignment(Qt::AlignCenter);
    column->addWidget(m_empty);
    m_list->setObjectName(QStringLiteral("builderLibraryList"));
    m_list->setModel(m_model);
    // The list must be the delegate's parent, because sizeHint() casts its parent to a view to
    // learn the viewport width.
    m_list->setItemDelegate(new BuilderLibraryDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Selection lives in the page's draft, so Qt's own item selection is turned off to avoid a
    // second, competing state.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Uniform sizes would let the view measure one row and reuse that height, which is wrong once
    // a card is unfolded.
    m_list->setUniformItemSizes(false);
    // The cards follow the list's width, also when its scroll bar comes or goes.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMouseTracking(true);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // Mouse events of a scroll area arrive at its viewport, so the filter goes there and not on
    // the list itself.
    m_list->viewport()->installEventFilter(this);
    column->addWidget(m_list, 1);
    // Runs last, as it touches the labels, buttons, spinner and model set up above, and gives them
    // their first state.
    refresh();
}

QStringList BuilderLibraryStep::muscleFilters() const
{
    return exercisesearch::filterOptions(m_page->library(), QStringLiteral("muscle"));
}

QStringList BuilderLibraryStep::typeFilters() const
{
    return exercisesearch::filterOptions(m_page->library(), QStringLiteral("type"));
}

void BuilderLibraryStep::setMuscleFilter(const QString& value)
{
    m_muscleFilter = value;
    refresh();
}

void BuilderLibraryStep::setTypeFilter(const QString& value)
{
    m_typeFilter = value;
    refresh();
}

void BuilderLibraryStep::styleFilter(TintButton* button, const QStringList& options,
                                     const QString& value)
{
    // Falls back to the first option when the value is not among the options, and to an empty
    // string when there are none. An empty text or the "all" option counts as inactive and gets
    // the neutral look.
    const QString shown = options.contains(value) ? value : options.value(0);
    button->setText(shown + QStringLiteral("  ▾"));
    const bool active = !shown.isEmpty() && shown != kAll;
    button->setFont(AppTheme::font(13, active ? 700 : 500));
    if (active)
        button->setLook({AppColors::withOpacity(AppColors::primary, 0.12), AppColors::primary, 1,
                         AppColors::primary, 12});
    else
        button->setLook({AppColors::white(0.04), AppColors::white(0.08), 1, AppColors::text, 12});
    button->setProperty("active", active);
}

void BuilderLibraryStep::refresh()
{
    refreshSelection();
    styleFilter(m_muscleButton, muscleFilters(), m_muscleFilter);
    styleFilter(m_typeButton, typeFilters(), m_typeFilter);
    m_spinner->setVisible(m_page->isLoadingLibrary());
    // The model is filled before the empty label is decided, because that label reads the new row
    // count.
    m_model->setItems(exercisesearch::filteredLibrary(m_page->library(), m_muscleFilter,
                                                      m_typeFilter, m_search->text()));
    // While the library loads, an empty list is expected, so the spinner shows alone and not next
    // to a "nothing found" text.
    m_empty->setVisible(!m_page->isLoadingLibrary() && m_model->rowCount() == 0);
}

void BuilderLibraryStep::refreshSelection()
{
    const bool error = m_page->exercisesError();
    m_heading->setStyleSheet(QStringLiteral("color: %1;")
                                 .arg((error ? AppColors::error : AppColors::text).name()));
    m_error->setVisible(error);
    // The count comes from the draft and not from the visible rows, so exercises hidden by the
    // filters are still counted.
    const int count = int(m_page->draft().exercises.size());
    m_badge->setVisible(count > 0);
    m_badge->setText(quantityText(count, QStringLiteral("esercizio selezionato"),
                                  QStringLiteral("esercizi selezionati")));
    m_model->refreshLook();
}

void BuilderLibraryStep::openFilterMenu(TintButton* anchor, bool muscle)
{
    // Read at each opening, so the menu offers the values of the library as it is now. The menu is
    // built anew each time and deletes itself on closing.
    const QStringList options = muscle ? muscleFilters() : typeFilters();
    const QString current = muscle ? m_muscleFilter : m_typeFilter;
    auto* menu = new AppMenu(this);
    menu->setObjectName(muscle ? QStringLiteral("builderMuscleMenu")
                               : QStringLiteral("builderTypeMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setMinimumWidth(std::max(180, anchor->width()));
    menu->setMaximumHeight(320);
    for (const QString& option : options) {
        QAction* a = menu->addAction(option);
        a->setCheckable(true);
        a->setChecked(option == current);
        // The option is captured by value, because the loop's reference is gone by the time an
        // entry is triggered.
        connect(a, &QAction::triggered, this, [this, muscle, option] {
            if (muscle)
                setMuscleFilter(option);
            else
                setTypeFilter(option);
        });
    }
    menu->popupUnder(anchor);
}

// Carries out a tap on a row: the select button toggles the exercise and leaves the folding alone,
// while the rest of the card folds or unfolds it. A row outside the list is ignored.
void BuilderLibraryStep::activate(int row, bool onSelectButton)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // A copy, so the item stays valid even if the model's rows are replaced while the page handles
    // the toggle.
    const QJsonObject item = m_model->items().at(row);
    if (onSelectButton) {
        m_page->toggleExercise(item);
        return;
    }
    const QString name = textOf(item.value(QStringLiteral("name")));
    // The callback may come after the list is destroyed; the QPointer is null by then and the
    // repaint is skipped. Otherwise the repaint lets paint() look up the frame again.
    QPointer<QWidget> viewport = m_list->viewport();
    ExerciseVideoView::prefetchThumbnail(m_page->container().read(videoPlatformProvider),
                                         BuilderLibraryDelegate::videoUrlOf(item), [viewport] {
                                             if (viewport)
                                                 viewport->update();
                                         });
    // Tapping the unfolded card folds it, and tapping another moves the unfolding there, so one
    // name at most is unfolded.
    const auto expanded = m_model->expandedName();
    m_model->setExpandedName(expanded && *expanded == name ? std::nullopt
                                                           : std::optional<QString>(name));
}

bool BuilderLibraryStep::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
            const QModelIndex index = m_list->indexAt(me->position().toPoint());
            if (index.isValid()) {
                // This rectangle still includes the gap below the card, which does no harm: the
                // button is placed from the top and right edges alone.
                const QRect card = m_list->visualRect(index);
                // The tap area reaches 6 pixels beyond the drawn button on each side, 40 by 40
                // instead of 28 by 28, so a near miss does not unfold the card.
                const bool onSelect = BuilderLibraryDelegate::selectButtonRect(card)
                                          .adjusted(-6, -6, 6, 6)
                                          .contains(me->position().toPoint());
                activate(index.row(), onSelect);
                // Handled here, so the viewport does not process the release as well. Releases of
                // other buttons or on empty space go on as usual.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
