/*
 * Shows one workout for reading: a header with back and edit, info pills, and a scrolling list of
 * exercise tiles. The page holds the workout JSON and builds a list model from it; the model
 * extracts the exercises on construction and serves name, detail and set lines through roles, from
 * which the delegate measures and paints each tile. The model also decides whether the workout is
 * a completed review, which affects the detail text, the set lines and the button at the bottom.
 * Back and edit act through the callbacks m_close and m_edit, so the page itself neither closes
 * nor edits.
 */
#include "features/workouts/list/workout_preview_page.h"

#include "core/theme/theme.h"
#include "core/utils/count_text.h"
#include "features/workouts/list/workout_list_logic.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/styled_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>


namespace {

// Tile heights in pixels, shared by sizeHint() and paint(): change them for both. The base of 74
// is the 44 pixel badge with 15 above and 15 below.
constexpr int kPreviewTileBase = 74;
constexpr int kPreviewSetLine = 22;
constexpr int kPreviewTileGap = 10;

// A round header button: the radius of 20 is half the fixed size of 40. The background needs
// HexArgb, because a plain name() drops the alpha and would give solid white.
QPushButton* previewHeaderButton(const QString& glyph, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(glyph, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(40, 40);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none;"
                                    " border-radius: 20px; font-size: 18px; }")
                         .arg(AppColors::text.name(), AppColors::white(0.06).name(QColor::HexArgb)));
    return b;
}

// An info pill: the icon of the set and its text (the label named name) on white at 6 %.
QWidget* previewPill(const QString& icon, const QString& text, const char* name, QWidget* parent)
{
    auto* pill = new QWidget(parent);
    pill->setObjectName(QStringLiteral("previewPill"));
    // Lets the style draw the sheet's background and rounded corners on this bare QWidget.
    pill->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the background off the icon and the label inside. All pills share this
    // object name; the label's own name tells them apart.
    pill->setStyleSheet(QStringLiteral("#previewPill { background: %1; border-radius: 10px; }")
                            .arg(AppColors::white(0.06).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(pill);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(6);
    auto* glyph = new IconsaxIcon(icon, 14, AppColors::text, pill);
    glyph->setObjectName(QString::fromLatin1(name) + QStringLiteral("_icon"));
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    auto* l = new QLabel(text, pill);
    l->setObjectName(QString::fromLatin1(name));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent; font-size: 13px;"
                                    " font-weight: 600;")
                         .arg(AppColors::text.name()));
    row->addWidget(l, 0, Qt::AlignVCenter);
    return pill;
}

} // namespace

// Reads the workout once: the rows and the review flag are a snapshot, so a changed workout needs
// a new model.
ExercisePreviewModel::ExercisePreviewModel(const QJsonObject& workout, QObject* parent)
    : QAbstractListModel(parent)
    , m_exercises(workoutlist::mapsOf(workout.value(QStringLiteral("exercises"))))
    , m_review(workoutlist::isCompletedReview(workout))
{
}

int ExercisePreviewModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_exercises.size());
}

QVariant ExercisePreviewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_exercises.size())
        return {};
    const QJsonObject& e = m_exercises[index.row()];
    switch (role) {
    case nameRole:
        return workoutlist::exerciseName(e);
    case detailRole:
        return workoutlist::exerciseDetailLine(e, m_review);
    // Filled for a completed review alone. An empty list is what makes the delegate choose the
    // short tile.
    case setLinesRole:
        return m_review ? workoutlist::performanceLines(e) : QStringList();
    default:
        return {};
    }
}

// The fonts are built once here and reused for each row painted; m_detail also serves the set
// lines.
ExercisePreviewDelegate::ExercisePreviewDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , m_name(AppTheme::font(15, 700))
    , m_detail(AppTheme::font(12, 500))
    , m_badge(AppTheme::font(14, 800))
{
}

// The height follows the number of set lines. Without lines it is 74 + 10 = 84; with three it is
// 74 + (12 + 3 * 22) + 10 = 162. It must stay in step with the offsets in paint().
QSize ExercisePreviewDelegate::sizeHint(const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    const int lines = int(index.data(ExercisePreviewModel::setLinesRole).toStringList().size());
    const int extra = lines > 0 ? 12 + lines * kPreviewSetLine : 0;
    return QSize(option.rect.width(), kPreviewTileBase + extra + kPreviewTileGap);
}

void ExercisePreviewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    QPainter& p = *painter;
    // The view uses the same painter for its other rows, so pen, brush, font and render hint are
    // put back at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The gap belongs to the row's height but stays unpainted, which separates the tiles.
    const QRect tile = option.rect.adjusted(0, 0, 0, -kPreviewTileGap);
    p.setPen(QPen(AppColors::white(0.06), 1));
    p.setBrush(AppColors::surface);
    // The half pixel inset puts the 1 pixel border on pixel centres, so it stays sharp and inside
    // the tile.
    p.drawRoundedRect(QRectF(tile).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);

    const QRect badge(tile.left() + 14, tile.top() + 15, 44, 44);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::withOpacity(AppColors::primary, 0.15));
    p.drawRoundedRect(badge, 12, 12);
    p.setPen(AppColors::primary);
    p.setFont(m_badge);
    p.drawText(badge, Qt::AlignCenter, QString::number(index.row() + 1));

    // QRect::right() is the last pixel inside, so x is 14 + 43 + 14 = 71 from the tile's left. In
    // a tile 400 wide, w is 399 - 14 - 71 = 314.
    const int x = badge.right() + 14;
    const int w = tile.right() - 14 - x;
    p.setPen(AppColors::text);
    p.setFont(m_name);
    // index.data() asks for Qt::DisplayRole, so the model must return the name for that role. Name
    // and detail fill the badge's height: 22 + a gap of 2 + 20 = 44.
    p.drawText(QRect(x, badge.top(), w, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(m_name).elidedText(index.data().toString(), Qt::ElideRight, w));
    p.setPen(AppColors::textSecondary);
    p.setFont(m_detail);
    p.drawText(QRect(x, badge.top() + 24, w, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(m_detail).elidedText(
                   index.data(ExercisePreviewModel::detailRole).toString(), Qt::ElideRight, w));

    const QStringList lines = index.data(ExercisePreviewModel::setLinesRole).toStringList();
    if (!lines.isEmpty()) {
        // The divider sits 70 below the tile's top and the text starts at 78. Three lines end at
        // 144 in a tile 152 high, which leaves 8 below them.
        int y = tile.top() + kPreviewTileBase - 4;
        p.setPen(QPen(AppColors::white(0.08), 1));
        p.drawLine(tile.left() + 14, y, tile.right() - 14, y);
        y += 8;
        p.setFont(m_detail);
        p.setPen(AppColors::text);
        for (const QString& line : lines) {
            p.drawText(QRect(x, y, w, kPreviewSetLine), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += kPreviewSetLine;
        }
    }
    p.restore();
}

// The model is built from m_workout, not from the parameter, which has been moved from. Members
// are initialised in declaration order, so m_workout must be declared before m_model.
WorkoutPreviewPage::WorkoutPreviewPage(QJsonObject workout, QWidget* parent)
    : QWidget(parent)
    , m_workout(std::move(workout))
    , m_model(new ExercisePreviewModel(m_workout, this))
    , m_list(new QListView(this))
{
    setObjectName(QStringLiteral("WorkoutPreviewPage"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    auto* columnWidget = new QWidget(this);
    // With margins of 16 on both sides, the cap takes effect once the page is wider than 672.
    columnWidget->setMaximumWidth(640);
    outer->addWidget(columnWidget);
    // Widgets created below with this as parent move to columnWidget when its layout takes them.
    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    auto* back = previewHeaderButton(QStringLiteral("‹"), "previewBack", this);
    // A missing or non-string title gets the fallback; an empty string is shown as it is.
    const QJsonValue titleValue = m_workout.value(QStringLiteral("title"));
    auto* title = new QLabel(titleValue.isString() ? titleValue.toString()
                                                   : QStringLiteral("Allenamento"),
                             this);
    title->setObjectName(QStringLiteral("previewTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(AppTheme::font(18, 800));
    StyledText::setTextColour(title, AppColors::text);
    auto* edit = previewHeaderButton(QString(), "previewEdit", this);
    edit->setIcon(IconsaxIcon::buttonIcon(QStringLiteral("edit"), 18, AppColors::textSecondary, 0,
                                          edit->devicePixelRatioF()));
    edit->setIconSize(QSize(18, 18));
    header->addWidget(back);
    header->addWidget(title, 1);
    header->addWidget(edit);
    column->addLayout(header);

    auto* pills = new QHBoxLayout;
    pills->setSpacing(8);
    // Duration and difficulty get a pill only when their text is not empty. The exercise count is
    // shown even at zero.
    const QString duration = workoutlist::valueText(m_workout.value(QStringLiteral("duration")));
    if (!duration.isEmpty())
        pills->addWidget(previewPill(QStringLiteral("timer"), minutesText(duration),
                                     "previewPill_duration", this));
    const QString difficulty = workoutlist::valueText(m_workout.value(QStringLiteral("difficulty")));
    if (!difficulty.isEmpty())
        pills->addWidget(previewPill(QStringLiteral("speed"), difficulty,
                                     "previewPill_difficulty", this));
    pills->addWidget(previewPill(QStringLiteral("dumbbell"),
                                 quantityText(m_model->rowCount(), QStringLiteral("esercizio"),
                                              QStringLiteral("esercizi")),
                                 "previewPill_exercises", this));
    // Takes the spare width, so the pills keep their size and stay together.
    pills->addStretch();
    column->addLayout(pills);

    m_list->setObjectName(QStringLiteral("previewExercises"));
    m_list->setModel(m_model);
    // The view does not take ownership of a delegate; the parent m_list frees it.
    m_list->setItemDelegate(new ExercisePreviewDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Tiles with many set lines are tall, and scrolling by item would jump over a whole one.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    auto* empty = new QLabel(QStringLiteral("Nessun esercizio"), this);
    empty->setObjectName(QStringLiteral("previewEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    StyledText::setTextColour(empty, AppColors::grey500);
    // Chosen once, as the model's rows stay fixed. The hidden one takes no space, so the other
    // fills the column.
    const bool none = m_model->rowCount() == 0;
    m_list->setVisible(!none);
    empty->setVisible(none);
    column->addWidget(m_list, 1);
    column->addWidget(empty, 1);

    // A completed review has nothing left to start, so it gets no button. For other workouts the
    // button just opens the dialog that points to the mobile app.
    if (!m_model->isCompletedReview()) {
        auto* start = new QPushButton(QStringLiteral("Apri sull'app mobile per iniziare"), this);
        start->setObjectName(QStringLiteral("previewStartBar"));
        start->setIcon(IconsaxIcon::buttonIcon(QStringLiteral("smartphone"), 18,
                                               AppColors::textSecondary, 8,
                                               start->devicePixelRatioF()));
        // 26 is the 18 pixel icon plus the 8 passed to buttonIcon(); change both together.
        start->setIconSize(QSize(26, 18));
        start->setCursor(Qt::PointingHandCursor);
        start->setMinimumHeight(54);
        start->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                           " border-radius: 16px; font-size: 14px; font-weight: 600; }")
                .arg(AppColors::textSecondary.name(QColor::HexArgb),
                     AppColors::white(0.06).name(QColor::HexArgb),
                     AppColors::white(0.08).name(QColor::HexArgb)));
        connect(start, &QPushButton::clicked, this, [this] { showMobileOnlyDialog(this); });
        column->addWidget(start);
    }

    connect(back, &QPushButton::clicked, this, [this] {
        // Without a close callback the click does nothing.
        if (m_close)
            m_close();
    });
    connect(edit, &QPushButton::clicked, this, [this] {
        // Hold the action: closing may delete this page.
        const auto editAction = m_edit;
        if (m_close)
            m_close();
        // Runs after closing and uses the local copy alone: from here on no member may be touched.
        if (editAction)
            editAction();
    });
}

// Fills the whole page, so this colour shows in the margins and, through the transparent list,
// between the tiles.
void WorkoutPreviewPage::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), AppColors::background);
}
