/*
 * Draws the builder's exercise configuration step: one card per exercise of the draft held by the
 * page, plus two sheets for picking a rep scheme and alternative exercises. The step keeps no copy
 * of the exercises; rebuild() reads the draft and builds the cards, and their handlers write back
 * into it. Number fields store accepted values as they are typed and report the count of refused
 * fields to the page. Moves, removals, rep schemes and alternatives change the draft first and
 * then call the page's exercisesChanged(). The handlers remember row numbers rather than entries,
 * so the cards fit only the list order they were built from and must be rebuilt when it changes.
 */
#include "features/workouts/builder/builder_config_step.h"

#include "core/theme/theme.h"
#include "core/theme/workout_palette.h"
#include "features/workouts/builder/builder_widgets.h"
#include "features/workouts/builder/exercise_search.h"
#include "features/workouts/builder/workout_builder_page.h"
#include "kit/app_overlay.h"
#include "kit/styled_text.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using exercisesearch::textOf;

namespace {

// Corner radius of a card in pixels, shared by the fill, the clip and the border because all three
// use one path.
constexpr int kConfigCardRadius = 14;
// Height shared by the number inputs and the reps button, so that they line up in one row of the
// card.
constexpr int kConfigFieldHeight = 38;

// The colour is written as #AARRGGBB: the plain name() would drop the alpha of a translucent
// colour.
QString configCaptionStyle()
{
    return QStringLiteral("color: %1; font-size: 10px; font-weight: 700; letter-spacing: 1px;")
        .arg(AppColors::textSecondary.name(QColor::HexArgb));
}

// Builds the whole style for one state of a number field. A refused field takes the error colour
// on both its resting and its focused border, so it stays marked while the user is still typing in
// it. The focus rule repeats the padding because the border grows from 1 to 1.5 pixels there.
QString configFieldStyle(bool refused)
{
    const QColor border = refused ? AppColors::error : AppColors::white(0.22);
    // Its own padding: the program's field padding would leave the number no height to draw in.
    return QStringLiteral(
               "QLineEdit { background: transparent; color: %1; border: 1px solid %2;"
               " border-radius: 10px; padding: 0 6px; font-size: 15px; font-weight: 700; }"
               "QLineEdit:focus { border: 1.5px solid %3; padding: 0 6px; }")
        .arg(AppColors::text.name(), border.name(QColor::HexArgb),
             (refused ? AppColors::error : AppColors::primary).name());
}

// The card's surface: fill, border, the muscle bar on the left and its soft gradient.
class ConfigCardFrame : public QWidget {
public:
    ConfigCardFrame(const QColor& accent, QWidget* parent)
        : QWidget(parent)
        , m_accent(accent)
    {
    }

protected:
    // Paints back to front: the fill, then the gradient and the muscle bar inside a clip, then the
    // border.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half pixel inset centres the one pixel border line on whole pixels, so it is drawn
        // sharp and stays inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(r, kConfigCardRadius, kConfigCardRadius);
        p.fillPath(path, WorkoutPalette::cardFill);
        p.save();
        // The bar and the gradient are plain rectangles; the clip cuts them to the rounded
        // corners.
        p.setClipPath(path);
        // The gradient runs diagonally, at most 180 pixels across and 60 down. On a card 40 pixels
        // high it ends at 40, so a low card still shows the whole fade.
        QLinearGradient g(r.topLeft(), QPointF(r.left() + 180, r.top() + std::min<qreal>(60, r.height())));
        g.setColorAt(0, AppColors::withOpacity(m_accent, 0.14));
        g.setColorAt(1, Qt::transparent);
        p.fillRect(QRectF(r.left(), r.top(), std::min<qreal>(180, r.width()), r.height()), g);
        p.fillRect(QRectF(r.left(), r.top(), 3, r.height()), m_accent);
        // The clip must be gone before the border is drawn, or the outer half of its line would be
        // cut away.
        p.restore();
        p.setPen(QPen(AppColors::white(0.05), 1));
        p.drawPath(path);
    }

private:
    QColor m_accent;
};

// The alternatives picker's rows.
struct PickerRow {
    // The library record as it came, handed back unchanged when the row is picked.
    QJsonObject item;
    // True when the record trains the same muscle as the exercise being configured; such rows are
    // tinted and carry a tick.
    bool sameMuscle = false;
};

// Library records may name their muscle under either of two keys. The presence of muscle_group
// decides, not its content: a record with muscle_group "Petto" and muscle "chest" gives "Petto",
// and an empty muscle_group still hides the other key.
QString pickerMuscleOf(const QJsonObject& item)
{
    if (item.contains(QStringLiteral("muscle_group")))
        return textOf(item.value(QStringLiteral("muscle_group")));
    return textOf(item.value(QStringLiteral("muscle")));
}

} // namespace

// Flat list model behind the alternatives picker. It holds the rows already filtered and ordered
// by AlternativePicker::refilter(), so a row number in the view is an index into rows(). It stands
// outside the unnamed namespace because AlternativePicker keeps it as a member.
class AlternativePickerModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    // Swaps the whole list inside a model reset, so indexes taken before the call are no longer
    // valid.
    void setRows(QList<PickerRow> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    const QList<PickerRow>& rows() const { return m_rows; }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A valid parent is a row, and rows have no children in a flat list.
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    // Three roles serve the delegate: the name as display text, the muscle under UserRole and the
    // same-muscle flag under UserRole + 1. PickerRowDelegate reads them by the same numbers, so
    // both sides must change together.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const PickerRow& r = m_rows.at(index.row());
        if (role == Qt::DisplayRole)
            return textOf(r.item.value(QStringLiteral("name")));
        if (role == Qt::UserRole)
            return pickerMuscleOf(r.item);
        if (role == Qt::UserRole + 1)
            return r.sameMuscle;
        return {};
    }

private:
    QList<PickerRow> m_rows;
};

namespace {

class PickerRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // A fixed row height. paint() takes 2 pixels off the top and the bottom, which leaves a 50
    // pixel tile and a 4 pixel gap between neighbours.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), 54};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect.adjusted(0, 2, 0, -2);
        const bool same = index.data(Qt::UserRole + 1).toBool();
        if (same) {
            p->setPen(Qt::NoPen);
            p->setBrush(AppColors::withOpacity(AppColors::primary, 0.06));
            p->drawRoundedRect(r, 10, 10);
        }
        const QString muscle = index.data(Qt::UserRole).toString();
        // The 40 pixels kept free on the right hold the tick: its circle begins 30 pixels from the
        // edge and is 18 wide, so a long name ends before it.
        QRect text = r.adjusted(12, 6, -40, -6);
        p->setPen(AppColors::text);
        p->setFont(AppTheme::font(14, 600));
        // With a muscle to show, the name gives up the lowest 16 pixels. In a 54 pixel row the
        // text area is 38 high, so the name is centred in the upper 22; without a muscle it is
        // centred in all 38.
        p->drawText(muscle.isEmpty() ? text : text.adjusted(0, 0, 0, -16),
                    Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
        if (!muscle.isEmpty()) {
            p->setPen(AppColors::textSecondary);
            p->setFont(AppTheme::font(12, 400));
            p->drawText(QRect(text.left(), text.bottom() - 16, text.width(), 16),
                        Qt::AlignLeft | Qt::AlignVCenter, muscle);
        }
        if (same) {
            p->setPen(QPen(AppColors::withOpacity(AppColors::primary, 0.5), 1.5));
            p->setBrush(Qt::NoBrush);
            const QRectF c(r.right() - 30, r.center().y() - 9, 18, 18);
            p->drawEllipse(c);
            // The three points form a check mark around the centre of the circle.
            p->drawPolyline(QPolygonF{c.center() + QPointF(-4, 0), c.center() + QPointF(-1, 3),
                                      c.center() + QPointF(4, -3)});
        }
        p->restore();
    }
};

} // namespace

// Maps a muscle name to its accent colour. The whole lower-cased text must equal one of the
// English or Italian words: "Petto" gives the chest colour, while "petto alto" matches nothing and
// falls back to the primary colour, as does an empty name.
QColor builderMuscleColor(const QString& muscle)
{
    const QString m = muscle.toLower();
    if (m == QLatin1String("chest") || m == QLatin1String("petto"))
        return WorkoutPalette::chest;
    if (m == QLatin1String("back") || m == QLatin1String("schiena"))
        return WorkoutPalette::back;
    if (m == QLatin1String("shoulders") || m == QLatin1String("spalle"))
        return WorkoutPalette::shoulders;
    if (m == QLatin1String("legs") || m == QLatin1String("gambe") || m == QLatin1String("lower"))
        return WorkoutPalette::legs;
    if (m == QLatin1String("biceps") || m == QLatin1String("bicipiti"))
        return WorkoutPalette::biceps;
    if (m == QLatin1String("triceps") || m == QLatin1String("tricipiti"))
        return WorkoutPalette::triceps;
    if (m == QLatin1String("abs") || m == QLatin1String("addominali") || m == QLatin1String("core"))
        return WorkoutPalette::core;
    if (m == QLatin1String("cardio"))
        return WorkoutPalette::cardio;
    return AppColors::primary;
}

// ---- Drag handle

BuilderDragHandle::BuilderDragHandle(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("builderDragHandle"));
    setFixedSize(24, 36);
    setCursor(Qt::OpenHandCursor);
}

void BuilderDragHandle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::white(0.35));
    // Two columns at x 8 and 16 and three rows at y 10, 18 and 26, which centres the grip on the
    // fixed 24 by 36 widget.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 2; ++col)
            p.drawEllipse(QPointF(8 + col * 8, 10 + row * 8), 1.8, 1.8);
}

// Arms the handle only for the left button; accepting the press also makes Qt send the later
// release here, wherever the pointer is by then.
void BuilderDragHandle::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    setCursor(Qt::ClosedHandCursor);
}

// Reports the release point in global coordinates, because the pointer may be over another card by
// now and the receiver has to map it into its own space. No minimum distance is needed: a plain
// click also emits dropped(), and the step ignores it since the card would land where it already
// is.
void BuilderDragHandle::mouseReleaseEvent(QMouseEvent* event)
{
    setCursor(Qt::OpenHandCursor);
    if (!m_pressed)
        return;
    m_pressed = false;
    Q_EMIT dropped(mapToGlobal(event->position().toPoint()));
}

// ---- Step

BuilderConfigStep::BuilderConfigStep(WorkoutBuilderPage* page, QWidget* parent)
    : QWidget(parent)
    , m_page(page)
    , m_scroll(new QScrollArea(this))
    , m_listHost(new QWidget)
    , m_list(new QVBoxLayout(m_listHost))
    , m_empty(new QLabel(QStringLiteral("Nessun esercizio selezionato."), this))
{
    setObjectName(QStringLiteral("builderStep3"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 0);
    column->setSpacing(6);
    auto* heading = new QLabel(QStringLiteral("Configura Esercizi"), this);
    heading->setFont(AppTheme::font(24, 800));
    StyledText::setTextColour(heading, AppColors::text);
    column->addWidget(heading);
    auto* sub = new QLabel(QStringLiteral("Serie, ripetizioni e riposo"), this);
    sub->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;")
                           .arg(AppColors::textSecondary.name(QColor::HexArgb)));
    column->addWidget(sub);
    column->addSpacing(8);
    m_empty->setObjectName(QStringLiteral("builderConfigEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    QFont italic = AppTheme::font(14, 400);
    italic.setItalic(true);
    m_empty->setFont(italic);
    StyledText::setTextColour(m_empty, AppColors::textSecondary);
    column->addWidget(m_empty, 1);
    m_list->setContentsMargins(0, 0, 4, 16);
    m_list->setSpacing(10);
    // The host already has its layout at this point, which QScrollArea needs in order to show and
    // size the widget properly.
    m_scroll->setWidget(m_listHost);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport and the list host are made transparent too, so that the page behind shows
    // between the cards.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget "
                                           "{ background: transparent; }"));
    column->addWidget(m_scroll, 1);
    rebuild();
}

// Counts the number fields now showing a refused value by reading the "refused" property that each
// field's text handler sets. A field that was never edited has no such property, which reads as
// false. The count is taken afresh from the widgets, so there is no running total to keep in step
// when cards are deleted.
int BuilderConfigStep::refusedCount() const
{
    int n = 0;
    for (QLineEdit* f : m_listHost->findChildren<QLineEdit*>())
        if (f->property("refused").toBool())
            ++n;
    return n;
}

// Throws away the cards and builds them again from the draft. Text that was refused is lost here,
// because the new fields show the stored numbers.
void BuilderConfigStep::rebuild()
{
    for (QWidget* c : m_cards)
        delete c;
    m_cards.clear();
    // Deleting a card has already removed its layout item. What is left is the stretch from the
    // previous build, which would pile up with each rebuild if it stayed.
    while (QLayoutItem* item = m_list->takeAt(0))
        delete item;
    const int count = int(m_page->draft().exercises.size());
    // The empty label and the scroll area have the same stretch in the column and exactly one of
    // them is visible, so the visible one gets the space.
    m_empty->setVisible(count == 0);
    m_scroll->setVisible(count > 0);
    for (int row = 0; row < count; ++row) {
        QWidget* card = buildCard(row);
        m_cards << card;
        m_list->addWidget(card);
    }
    // The stretch takes the spare height, so a few cards stay at the top at their natural size.
    m_list->addStretch(1);
    // The fresh fields hold stored values and none is marked refused, so the page's count starts
    // again from zero.
    m_page->setRefusedFields(0);
}

// Turns a point in this widget into an insertion slot from 0 to the number of cards. The slot is
// the first card whose middle lies below the point; past the last middle it is the end. With card
// middles at y 50, 150 and 250, a drop at 120 gives 1 and a drop at 300 gives 3.
int BuilderConfigStep::dropPosition(QPoint local) const
{
    // The list host moves inside the viewport when scrolled, so mapping into it accounts for the
    // scroll position.
    const QPoint inHost = m_listHost->mapFrom(this, local);
    for (int i = 0; i < m_cards.size(); ++i)
        if (inHost.y() < m_cards[i]->geometry().center().y())
            return i;
    return int(m_cards.size());
}

// Builds the card of one row from the top down: handle, name with remove button, optional chips,
// value fields, alternatives. The entry reference is used only during the build; the handlers take
// the row number and look the entry up again, since a reference into the list would not survive a
// change to it.
QWidget* BuilderConfigStep::buildCard(int row)
{
    const ExerciseEntry& e = m_page->draft().exercises.at(row);
    const QColor accent = builderMuscleColor(e.muscle);
    auto* card = new ConfigCardFrame(accent, m_listHost);
    // The row number keeps the object name unique when the same exercise is in the draft twice.
    card->setObjectName(QStringLiteral("ex_") + e.name + QLatin1Char('_') + QString::number(row));
    auto* outer = new QHBoxLayout(card);
    outer->setContentsMargins(10, 12, 14, 12);
    outer->setSpacing(8);
    auto* handle = new BuilderDragHandle(card);
    connect(handle, &BuilderDragHandle::dropped, this, [this, row](QPoint global) {
        const int to = dropPosition(mapFromGlobal(global));
        // Slots are counted with the dragged card still in place, so both the slot before it and
        // the one after it mean no move. For row 1, slots 1 and 2 are ignored, 0 moves it to the
        // front and 3 puts it after the card of row 2.
        if (to == row || to == row + 1)
            return;
        m_page->draft().moveExercise(row, to);
        m_page->exercisesChanged();
    });
    outer->addWidget(handle, 0, Qt::AlignTop);
    auto* body = new QVBoxLayout;
    body->setSpacing(8);
    outer->addLayout(body, 1);

    auto* top = new QHBoxLayout;
    auto* name = new QLabel(e.name, card);
    name->setObjectName(QStringLiteral("builderCardName"));
    name->setFont(AppTheme::font(15, 700));
    StyledText::setTextColour(name, AppColors::text);
    top->addWidget(name, 1);
    auto* remove = new TintButton(QStringLiteral("✕"), card);
    remove->setObjectName(QStringLiteral("builderCardRemove"));
    remove->setLook({Qt::transparent, Qt::transparent, 0, AppColors::textSecondary, 8});
    remove->setFixedSize(28, 28);
    connect(remove, &QAbstractButton::clicked, this, [this, row] {
        auto& list = m_page->draft().exercises;
        // The row was fixed when the card was built, so it is checked against the list as it is at
        // the time of the click.
        if (row < list.size())
            list.removeAt(row);
        m_page->exercisesChanged();
    });
    top->addWidget(remove);
    body->addLayout(top);

    if (!e.muscle.isEmpty() || !e.type.isEmpty()) {
        auto* chips = new QHBoxLayout;
        chips->setSpacing(6);
        if (!e.muscle.isEmpty()) {
            auto* chip = new QLabel(e.muscle, card);
            chip->setObjectName(QStringLiteral("builderMuscleChip"));
            chip->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 6px;"
                                               " padding: 2px 8px; font-size: 11px; font-weight: 600;")
                                    .arg(accent.name(),
                                         AppColors::withOpacity(accent, 0.16).name(QColor::HexArgb)));
            chips->addWidget(chip);
        }
        if (!e.type.isEmpty()) {
            auto* type = new QLabel(e.type, card);
            type->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;")
                                    .arg(AppColors::textSecondary.name(QColor::HexArgb)));
            chips->addWidget(type);
        }
        chips->addStretch(1);
        body->addLayout(chips);
    }

    auto* values = new QHBoxLayout;
    values->setSpacing(8);
    if (e.isCardio()) {
        values->addWidget(buildNumberField(row, QStringLiteral("DURATA"),
                                           QStringLiteral("durationMin"), QStringLiteral("min")),
                          1);
        // With a stretch of 2 beside the field's 1, the single cardio field is as wide as one of
        // the three fields on other cards.
        values->addStretch(2);
    } else {
        values->addWidget(
            buildNumberField(row, QStringLiteral("SERIE"), QStringLiteral("sets"), QString()), 1);
        auto* repsBox = new QWidget(card);
        auto* repsColumn = new QVBoxLayout(repsBox);
        repsColumn->setContentsMargins(0, 0, 0, 0);
        repsColumn->setSpacing(4);
        auto* caption = new QLabel(QStringLiteral("RIPETIZIONI"), repsBox);
        caption->setAlignment(Qt::AlignCenter);
        caption->setStyleSheet(configCaptionStyle());
        repsColumn->addWidget(caption);
        // Reps are a text such as "10-8-6" or "AMRAP", not a number, so they are shown on a button
        // that opens the preset sheet rather than in a number field.
        auto* reps = new TintButton(e.reps, repsBox);
        reps->setObjectName(QStringLiteral("builderRepsBox"));
        reps->setFont(AppTheme::font(15, 700));
        reps->setLook({Qt::transparent, AppColors::white(0.22), 1, AppColors::text, 10});
        reps->setFixedHeight(kConfigFieldHeight);
        connect(reps, &QAbstractButton::clicked, this, [this, row] { openRepsSheet(row); });
        repsColumn->addWidget(reps);
        values->addWidget(repsBox, 1);
        values->addWidget(
            buildNumberField(row, QStringLiteral("RIPOSO"), QStringLiteral("rest"), QStringLiteral("s")),
            1);
    }
    body->addLayout(values);
    body->addWidget(buildAlternativesRow(row));
    return card;
}

// Builds one captioned number input bound to a field of the entry. The key chooses the field, its
// default and its minimum: "sets" and "rest" are matched by name and any other key means
// durationMin. The box is created without a parent and gets one when the finished row layout is
// added to the card.
QWidget* BuilderConfigStep::buildNumberField(int row, const QString& caption, const QString& key,
                                             const QString& suffix)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("builderField_") + key);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* label = new QLabel(caption, box);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(configCaptionStyle());
    column->addWidget(label);
    const ExerciseEntry& e = m_page->draft().exercises.at(row);
    const int stored = key == QLatin1String("sets") ? e.sets
                       : key == QLatin1String("rest") ? e.rest
                                                      : e.durationMin;
    // The defaults stored when the text is not a number: 3 sets, 60 for rest, 20 for the duration.
    const int fallback = key == QLatin1String("sets") ? 3 : key == QLatin1String("rest") ? 60 : 20;
    // Rest may be 0, meaning no pause; sets and duration start at 1.
    const int least = key == QLatin1String("rest") ? 0 : 1;
    auto* field = new QLineEdit(QString::number(stored), box);
    field->setObjectName(QStringLiteral("builderInput_") + key);
    field->setAlignment(Qt::AlignCenter);
    field->setFixedHeight(kConfigFieldHeight);
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    field->setStyleSheet(configFieldStyle(false));
    if (!suffix.isEmpty()) {
        // A layout set on the line edit itself keeps the unit at the right edge, inside the
        // border, at any width.
        auto* unitRow = new QHBoxLayout(field);
        unitRow->setContentsMargins(0, 0, 10, 0);
        unitRow->addStretch(1);
        auto* unit = new QLabel(suffix, field);
        unit->setObjectName(QStringLiteral("builderFieldSuffix"));
        // Clicks on the unit go through to the input, so it still takes the focus there.
        unit->setAttribute(Qt::WA_TransparentForMouseEvents);
        unit->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; border: none;")
                                .arg(AppColors::textSecondary.name(QColor::HexArgb)));
        unitRow->addWidget(unit);
        // The number is laid out left of the unit, never under it.
        field->setTextMargins(0, 0, unit->sizeHint().width() + 14, 0);
    }
    auto* hint = new QLabel(least == 0 ? QStringLiteral("Minimo 0") : QStringLiteral("Minimo 1"),
                            box);
    hint->setObjectName(QStringLiteral("builderFieldHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(QStringLiteral("color: %1; font-size: 10px;").arg(AppColors::error.name()));
    hint->setVisible(false);
    // Runs on each keystroke and writes to the draft without calling exercisesChanged(): a rebuild
    // would delete the field being typed in. In the sets field, "5" is stored, "0" and "-2" are
    // refused and leave the last stored number in the draft, and clearing the text stores 3.
    connect(field, &QLineEdit::textChanged, this,
            [this, row, key, fallback, least, field, hint](const QString& text) {
                auto& list = m_page->draft().exercises;
                if (row >= list.size())
                    return;
                ExerciseEntry& entry = list[row];
                int& slot = key == QLatin1String("sets") ? entry.sets
                            : key == QLatin1String("rest") ? entry.rest
                                                           : entry.durationMin;
                bool ok = false;
                // Decimals such as "1.5" and numbers too large for an int also fail to parse, so
                // they end in the default like any other text.
                const int n = text.trimmed().toInt(&ok, 10);
                bool refused = false;
                const QString typed = text.trimmed();
                if (typed == QLatin1String("-") || typed == QLatin1String("+")) {
                    refused = true; // a sign being typed: nothing stored yet
                } else if (!ok) {
                    // Not a number (the empty text too): the field's default.
                    slot = fallback;
                    // Without the blocker, setText() would emit textChanged and enter this handler
                    // again from within itself.
                    const QSignalBlocker block(field);
                    field->setText(QString::number(fallback));
                    // The default is selected so that the next digit replaces it: after clearing
                    // the sets field, typing 4 gives 4 and not 34.
                    field->selectAll();
                } else if (n < least) {
                    refused = true; // kept out of the draft
                } else {
                    slot = n;
                }
                // The property must be set before refusedCount() is called below, since that count
                // reads it from every field, this one included.
                field->setProperty("refused", refused);
                field->setStyleSheet(configFieldStyle(refused));
                hint->setVisible(refused);
                m_page->setRefusedFields(refusedCount());
            });
    column->addWidget(field);
    column->addWidget(hint);
    return box;
}

// Builds the row that lists the chosen alternatives and opens the picker. The row is itself a
// button; the labels on it let the mouse through so that a click on them counts as a click on the
// row, while the chips are buttons of their own.
QWidget* BuilderConfigStep::buildAlternativesRow(int row)
{
    const ExerciseEntry& e = m_page->draft().exercises.at(row);
    const int count = int(e.alternatives.size());
    const bool canAdd = count < ExerciseEntry::kMaxPickedAlternatives;
    auto* box = new TintButton(QString());
    box->setObjectName(QStringLiteral("builderAlternatives"));
    box->setLook({Qt::transparent, AppColors::white(0.22), 1, AppColors::text, 10});
    // Exposes on the widget whether the row still opens the picker.
    box->setProperty("canAdd", canAdd);
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(10, 6, 10, 6);
    line->setSpacing(6);
    auto* swap = new QLabel(QStringLiteral("⇄"), box);
    swap->setAttribute(Qt::WA_TransparentForMouseEvents);
    swap->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;")
                            .arg((count ? AppColors::primary : AppColors::textSecondary)
                                     .name(QColor::HexArgb)));
    line->addWidget(swap);
    if (count == 0) {
        auto* add = new QLabel(QStringLiteral("Aggiungi alternative"), box);
        add->setAttribute(Qt::WA_TransparentForMouseEvents);
        add->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;")
                               .arg(AppColors::textSecondary.name(QColor::HexArgb)));
        line->addWidget(add);
    } else {
        for (int i = 0; i < count; ++i) {
            // Alternatives are stored as OJson, so the name is converted to a QJsonValue before
            // textOf() can read it.
            auto* chip = new TintButton(textOf(e.alternatives[i].value(QStringLiteral("name"))
                                                   .toJsonValue()) +
                                            QStringLiteral("   ✕"),
                                        box);
            chip->setObjectName(QStringLiteral("builderAlternativeChip"));
            chip->setFont(AppTheme::font(12, 600));
            chip->setLook({AppColors::withOpacity(AppColors::primary, 0.10), Qt::transparent, 0,
                           AppColors::primary, 8});
            chip->setFixedHeight(26);
            // Only the chip's close mark removes it; the rest of the chip opens the picker.
            connect(chip, &QAbstractButton::clicked, this, [this, row, i] {
                auto& list = m_page->draft().exercises;
                // Both positions date from the build, so both are checked before the removal.
                if (row < list.size() && i < list[row].alternatives.size())
                    list[row].alternatives.removeAt(i);
                m_page->exercisesChanged();
            });
            line->addWidget(chip);
        }
        if (canAdd) {
            auto* plus = new QLabel(QStringLiteral("+"), box);
            plus->setObjectName(QStringLiteral("builderAlternativePlus"));
            plus->setAttribute(Qt::WA_TransparentForMouseEvents);
            plus->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: 700;")
                                    .arg(AppColors::primary.name()));
            line->addWidget(plus);
        }
    }
    line->addStretch(1);
    auto* counter = new QLabel(QString::number(count) + QStringLiteral("/3"), box);
    counter->setObjectName(QStringLiteral("builderAlternativeCount"));
    counter->setAttribute(Qt::WA_TransparentForMouseEvents);
    counter->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;")
                               .arg(AppColors::textSecondary.name(QColor::HexArgb)));
    line->addWidget(counter);
    box->setMinimumHeight(40);
    // At the limit the row stays visible but a click on it does nothing. This check is what keeps
    // the picker from adding more than allowed, as the handler for a picked record does not count.
    connect(box, &QAbstractButton::clicked, this, [this, row, canAdd] {
        if (canAdd)
            openAlternativePicker(row);
    });
    return box;
}

// Opens the preset sheet with the entry's current reps. Nothing happens when the row is gone or no
// overlay host is found for this widget.
void BuilderConfigStep::openRepsSheet(int row)
{
    if (row >= m_page->draft().exercises.size())
        return;
    OverlayHost* host = OverlayHost::of(this);
    if (!host)
        return;
    auto* content = new RepsPresetSheet(m_page->draft().exercises.at(row).reps);
    // The backdrop is transparent because RepsPresetSheet paints its own surface with rounded top
    // corners.
    QPointer<AppSheet> sheet = host->openSheet(content, Qt::transparent, SheetOptions{});
    // The list is looked up again when the answer comes, because it may have changed while the
    // sheet was open. The QPointer turns null if the sheet has been deleted by then, and using
    // this step as context ends the connection if the step goes first.
    connect(content, &RepsPresetSheet::chosen, this, [this, row, sheet](const QString& reps) {
        auto& list = m_page->draft().exercises;
        if (row < list.size())
            list[row].reps = reps;
        if (sheet)
            sheet->close();
        m_page->exercisesChanged();
    });
}

// Opens the picker over the page's exercise library. The new alternative is appended, so the chips
// keep the order in which they were picked.
void BuilderConfigStep::openAlternativePicker(int row)
{
    if (row >= m_page->draft().exercises.size())
        return;
    OverlayHost* host = OverlayHost::of(this);
    if (!host)
        return;
    auto* content = new AlternativePicker(m_page->draft().exercises.at(row), m_page->library());
    SheetOptions options;
    // The width and height limits equal the fixed 360 by 450 size set in the AlternativePicker
    // constructor; change them together.
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 360;
    options.maxHeight = 450;
    QPointer<AppSheet> sheet = host->openSheet(content, AppColors::surface, options);
    connect(content, &AlternativePicker::picked, this, [this, row, sheet](const QJsonObject& item) {
        auto& list = m_page->draft().exercises;
        if (row < list.size())
            list[row].alternatives << ExerciseEntry::alternativeOf(item);
        if (sheet)
            sheet->close();
        m_page->exercisesChanged();
    });
}

// ---- Reps presets

const QStringList& RepsPresetSheet::presets()
{
    // The presets in display order, built once on first use. The constructor lays them out five to
    // a row.
    static const QStringList list{"10",      "12", "8",     "5",         "10-8-6",
                                  "12-10-8", "15", "AMRAP", "Sfinimento"};
    return list;
}

// Offers the presets and a free text field, and answers through chosen() without closing itself;
// closing is left to the receiver. The field starts with the current value, so a scheme that is
// not a preset can still be seen and edited.
RepsPresetSheet::RepsPresetSheet(QString current, QWidget* parent)
    : QWidget(parent)
    , m_field(new QLineEdit(current, this))
    , m_error(new QLabel(QStringLiteral("Inserisci almeno 1 ripetizione o una parola come AMRAP"),
                         this))
{
    setObjectName(QStringLiteral("repsPresetSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 12, 20, 20);
    column->setSpacing(10);
    column->addWidget(new SheetDragHandle(this), 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Schema ripetizioni"), this);
    title->setFont(AppTheme::font(18, 700));
    StyledText::setTextColour(title, AppColors::text);
    column->addWidget(title);
    auto* line = new QLabel(QStringLiteral("Scegli un preset o inserisci il tuo valore"), this);
    line->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;")
                            .arg(AppColors::textSecondary.name(QColor::HexArgb)));
    column->addWidget(line);
    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    int i = 0;
    for (const QString& preset : presets()) {
        auto* chip = new TintButton(preset, this);
        chip->setObjectName(QStringLiteral("repsPreset_") + preset);
        // The match is on the exact text, so a custom value such as "9" leaves all presets
        // unmarked.
        const bool on = preset == current;
        chip->setProperty("selected", on);
        chip->setLook(on ? TintButton::Look{AppColors::withOpacity(AppColors::primary, 0.18),
                                            AppColors::primary, 1, AppColors::primary, 10}
                         : TintButton::Look{AppColors::white(0.05), Qt::transparent, 0,
                                            AppColors::text, 10});
        chip->setFixedHeight(36);
        // Presets are sent as they are; only typed values pass through the check in choose().
        connect(chip, &QAbstractButton::clicked, this, [this, preset] { Q_EMIT chosen(preset); });
        // Five chips per row: the seventh preset, "15", has index 6 and lands in row 1, column 1.
        grid->addWidget(chip, i / 5, i % 5);
        ++i;
    }
    column->addLayout(grid);
    auto* custom = new QLabel(QStringLiteral("PERSONALIZZATO"), this);
    custom->setStyleSheet(configCaptionStyle());
    column->addWidget(custom);
    auto* row = new QHBoxLayout;
    m_field->setObjectName(QStringLiteral("repsCustomField"));
    m_field->setPlaceholderText(QStringLiteral("es. 10  oppure  12-10-8"));
    m_field->setFixedHeight(42);
    row->addWidget(m_field, 1);
    auto* ok = new TintButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("repsCustomOk"));
    ok->setLook({AppColors::primary, Qt::transparent, 0, AppColors::onPrimary, 10});
    ok->setFixedSize(64, 42);
    row->addWidget(ok);
    column->addLayout(row);
    m_error->setObjectName(QStringLiteral("repsError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppColors::error.name()));
    m_error->setVisible(false);
    column->addWidget(m_error);
    connect(m_field, &QLineEdit::returnPressed, this, [this] { choose(m_field->text()); });
    connect(ok, &QAbstractButton::clicked, this, [this] {
        const QString text = m_field->text().trimmed();
        // Closing without emitting chosen() is what leaves the draft unchanged.
        if (text.isEmpty()) {
            // An emptied field keeps the previous value.
            if (AppSheet* sheet = AppSheet::of(this))
                sheet->close();
            return;
        }
        choose(text);
    });
}

// Checks typed text and answers with it trimmed. A refused text shows the error line and leaves
// the sheet open with the input intact, so it can be corrected.
void RepsPresetSheet::choose(const QString& text)
{
    // Out-of-range counts are refused here, never stored.
    if (!exercisesearch::isValidReps(text)) {
        m_error->setVisible(true);
        return;
    }
    Q_EMIT chosen(text.trimmed());
}

void RepsPresetSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The shape reaches 24 pixels below the widget and is clipped to it, so only the top corners
    // look round. In a sheet 300 high, the lower corners curve between 300 and 324, which is cut
    // off.
    path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 24), 24, 24);
    p.setClipRect(rect());
    p.fillPath(path, AppColors::surface);
}

// ---- Alternatives picker

AlternativePicker::AlternativePicker(const ExerciseEntry& entry, const QList<QJsonObject>& library,
                                     QWidget* parent)
    : QWidget(parent)
    , m_list(new QListView(this))
    , m_model(new AlternativePickerModel(this))
{
    setObjectName(QStringLiteral("alternativePicker"));
    setAccessibleName(QStringLiteral("Pick Alternative"));
    // The exercise itself and the alternatives it already has are left out by name, so neither can
    // be picked again.
    QSet<QString> excluded{entry.name};
    for (const OJson& alt : entry.alternatives)
        excluded.insert(textOf(alt.value(QStringLiteral("name")).toJsonValue()));
    for (const QJsonObject& item : library) {
        if (excluded.contains(textOf(item.value(QStringLiteral("name")))))
            continue;
        // The library is split once, here, and searching only filters the two parts. The muscle
        // texts are compared exactly, upper and lower case included.
        if (pickerMuscleOf(item) == entry.muscle)
            m_same << item;
        else
            m_others << item;
    }
    setFixedSize(360, 450);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 12);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(QStringLiteral("⇄"), this);
    icon->setStyleSheet(QStringLiteral("color: %1; font-size: 16px;").arg(AppColors::primary.name()));
    header->addWidget(icon);
    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("alternativePickerTitle"));
    const QString full = QStringLiteral("Alternativa per \"") + entry.name + QLatin1Char('"');
    title->setFont(AppTheme::font(15, 700));
    // The title is cut to 260 pixels to leave room for the icon and the close button, and the
    // tooltip keeps the full text. The font has to be set first, since the cut is measured with
    // it.
    title->setText(QFontMetrics(title->font()).elidedText(full, Qt::ElideRight, 260));
    title->setToolTip(full);
    StyledText::setTextColour(title, AppColors::text);
    header->addWidget(title, 1);
    auto* close = new TintButton(QStringLiteral("✕"), this);
    close->setObjectName(QStringLiteral("alternativePickerClose"));
    close->setLook({Qt::transparent, Qt::transparent, 0, AppColors::textSecondary, 8});
    close->setFixedSize(28, 28);
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (AppSheet* sheet = AppSheet::of(this))
            sheet->close();
    });
    header->addWidget(close);
    column->addLayout(header);
    auto* search = new QLineEdit(this);
    search->setObjectName(QStringLiteral("alternativePickerSearch"));
    search->setPlaceholderText(QStringLiteral("Cerca esercizio..."));
    search->setFixedHeight(40);
    connect(search, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The query is lower-cased here and each name in refilter(), which makes the search ignore
        // case.
        m_query = text.toLower();
        refilter();
    });
    column->addWidget(search);
    m_list->setObjectName(QStringLiteral("alternativePickerList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new PickerRowDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        // The clicked row counts in the filtered list, so the record is taken from the model and
        // not from the library.
        if (index.isValid() && index.row() < m_model->rows().size())
            Q_EMIT picked(m_model->rows().at(index.row()).item);
    });
    column->addWidget(m_list, 1);
    // Fills the list for the first time; until this call the model is empty.
    refilter();
}

// Rebuilds the visible rows from the two parts. Records for the same muscle come first, then the
// others, and each part keeps the library's order. The query may match anywhere in the name: "anc"
// finds "Panca", and an empty query keeps everything.
void AlternativePicker::refilter()
{
    QList<PickerRow> rows;
    const auto keep = [this](const QJsonObject& item) {
        return m_query.isEmpty() ||
               textOf(item.value(QStringLiteral("name"))).toLower().contains(m_query);
    };
    for (const QJsonObject& item : m_same)
        if (keep(item))
            rows << PickerRow{item, true};
    for (const QJsonObject& item : m_others)
        if (keep(item))
            rows << PickerRow{item, false};
    m_model->setRows(std::move(rows));
}

// The records now listed, in display order and after filtering.
QList<QJsonObject> AlternativePicker::shown() const
{
    QList<QJsonObject> items;
    for (const PickerRow& r : m_model->rows())
        items << r.item;
    return items;
}

// Counts the listed rows that share the exercise's muscle; as refilter() puts them first, this is
// also the position of the first other row.
int AlternativePicker::sameMuscleShown() const
{
    int n = 0;
    for (const PickerRow& r : m_model->rows())
        n += r.sameMuscle ? 1 : 0;
    return n;
}
