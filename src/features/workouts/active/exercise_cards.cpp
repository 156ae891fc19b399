/*
 * Shows the exercises of a WorkoutRun as a list of painted rows, with a real widget standing in
 * for the exercise in progress. The delegate leaves that row unpainted and reserves its height,
 * and the widget offers inputs and buttons there. Edits go straight into the run, and the refresh
 * methods read the run back into the widgets, so the run is the shared state and must outlive
 * these objects. A separate pair of cardio fields edits the same duration and distance entries as
 * the card. After a change in the run, the model has to be reset or touched and the widgets
 * refreshed for the display to follow.
 */
#include "features/workouts/active/exercise_cards.h"

#include "core/theme/active_workout_palette.h"
#include "core/theme/theme.h"
#include "features/workouts/active/video_matching.h"
#include "features/workouts/active/workout_run.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/styled_text.h"

#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

using namespace workoutrun;

namespace {

QString cardText(const QJsonObject& ex, const char* key, const QString& fallback = {})
{
    // A missing key gives an undefined JSON value. Whenever the resulting text is empty, the
    // fallback is used, so an exercise without "reps" shows the caller's "10".
    const QString t = videomatch::fieldText(ex.value(QLatin1String(key)));
    return t.isEmpty() ? fallback : t;
}

QString cardExerciseName(const QJsonObject& ex)
{
    return cardText(ex, "name", QStringLiteral("Esercizio"));
}

// "3 Sets  •  10 Target", or "3 sessioni" for cardio.
QString cardSubtitle(const QJsonObject& ex)
{
    // The count comes from the stored entries, not from a field of the exercise. Four entries with
    // reps "12" give "4 Sets  •  12 Target"; the same four on a cardio exercise give "4 sessioni".
    const int sets = int(entriesOf(ex).size());
    if (isCardio(cardExerciseName(ex)))
        return QString::number(sets) + QStringLiteral(" sessioni");
    return QString::number(sets) + QStringLiteral(" Sets  \u2022  ") +
           cardText(ex, "reps", QStringLiteral("10")) + QStringLiteral(" Target");
}

QString cardFieldStyle()
{
    // The unfocused field already has a transparent 1px border, so gaining focus changes the
    // colour without shifting the text. HexArgb is needed for the translucent colours because
    // plain name() drops the alpha.
    return QStringLiteral("QLineEdit{background:%1;border:1px solid transparent;border-radius:8px;"
                          "color:%2;padding:0 6px;}"
                          "QLineEdit:focus{border:1px solid %3;}"
                          "QLineEdit:disabled{color:%4;}")
        .arg(AppColors::white(0.06).name(QColor::HexArgb), AppColors::text.name(),
             AppColors::primary.name(), AppColors::textSecondary.name(QColor::HexArgb));
}

QString roundButtonStyle(const QColor& fill, const QColor& fg)
{
    return QStringLiteral("QToolButton{background:%1;color:%2;border:none;border-radius:8px;}")
        .arg(fill.name(QColor::HexArgb), fg.name(QColor::HexArgb));
}

} // namespace

// ---- SetInput ----

SetInput::SetInput(const QString& value, const QString& hint, QWidget* parent)
    : QLineEdit(value, parent)
    , m_value(value)
{
    setPlaceholderText(hint);
    setAlignment(Qt::AlignCenter);
    setFixedHeight(36);
    setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    setStyleSheet(cardFieldStyle());
}

void SetInput::applyValue(const QString& value)
{
    // Overwrites the field only when the incoming value differs both from the last one applied and
    // from what is on screen, because setText moves the cursor to the end. If the user turns "8"
    // into "80" and the run stores "80", the text already matches and stays untouched. If the run
    // still reports "8" while the field reads "8.", the value has not changed since last time, so
    // the typing survives.
    if (value != m_value && value != text())
        setText(value);
    // Remembered even when the text was left alone, so that the next call compares against the
    // latest value from the run.
    m_value = value;
}

// ---- ExerciseListModel ----

ExerciseListModel::ExerciseListModel(WorkoutRun* run, QObject* parent)
    : QAbstractListModel(parent)
    , m_run(run)
{
}

int ExerciseListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has no children, so a valid parent yields zero rows. An empty workout also
    // yields zero, without the trailing blank row.
    if (parent.isValid() || m_run->shownList().isEmpty())
        return 0;
    // The extra row is blank space after the last card: five exercises make six rows, and row 5
    // has no exercise behind it. Code that indexes shownList() by row must rule it out first.
    return int(m_run->shownList().size()) + 1;
}

QVariant ExerciseListModel::data(const QModelIndex& index, int role) const
{
    // The trailing blank row passes through here too and gets no text.
    if (role != Qt::DisplayRole || index.row() >= m_run->shownList().size())
        return {};
    return cardExerciseName(m_run->shownList()[index.row()]);
}

void ExerciseListModel::reset()
{
    // The model stores no rows itself, so nothing happens between the two calls; they make
    // attached views discard what they know and ask again. Use this when the number of exercises
    // changes.
    beginResetModel();
    endResetModel();
}

void ExerciseListModel::touch()
{
    // Announces changed contents for all rows, including the blank one, while the row count stays
    // the same. The guard avoids sending invalid indexes when the list is empty.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

// ---- ExerciseCardDelegate ----

ExerciseCardDelegate::ExerciseCardDelegate(WorkoutRun* run, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_run(run)
{
}

bool ExerciseCardDelegate::showsSwap(const WorkoutRun& run, int p)
{
    // The painted rows and the live card both ask here, so they agree on when swapping is offered.
    // The range check comes before the element access and also excludes the blank row, whose index
    // equals the list size.
    return !run.isCompleted() && p >= 0 && p < run.shownList().size() &&
           !exerciseDone(run.shownList()[p]);
}

QRect ExerciseCardDelegate::swapButtonRect(const QRect& row)
{
    // The row includes the gap below the card, so it is removed before centring vertically.
    const QRect card = row.adjusted(0, 0, 0, -kGap);
    // Measured from the right: 16 margin, 64 for the trailing status, then 36 for the 28 wide
    // button and 8 of space. In a row from x = 0 with width 400, right() is 399, so the button
    // starts at 283 and the status at 319. Keep these numbers in step with the trailing rectangle
    // in paint().
    return QRect(card.right() - 16 - 64 - 36, card.center().y() - 14, 28, 28);
}

QSize ExerciseCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int n = int(m_run->shownList().size());
    if (index.row() >= n)
        return QSize(option.rect.width(), kBlankHeight);
    // Once the workout is completed no row counts as current, so all exercises fall back to the
    // collapsed height.
    const bool current = !m_run->isCompleted() && index.row() == m_run->shownExerciseIndex();
    // Until an expanded height above zero is known, the current row is given the collapsed size.
    if (current && m_expandedHeight > 0)
        return QSize(option.rect.width(), m_expandedHeight + kGap);
    return QSize(option.rect.width(), kCollapsedHeight + kGap);
}

void ExerciseCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    const int p = index.row();
    // The trailing blank row has no exercise, so return before the list is indexed.
    if (p >= m_run->shownList().size())
        return;
    const bool current = !m_run->isCompleted() && p == m_run->shownExerciseIndex();
    if (current)
        return; // the card widget covers this row
    const QJsonObject& ex = m_run->shownList()[p];
    const bool done = exerciseDone(ex);
    const QRect card = option.rect.adjusted(0, 0, 0, -kGap);
    // The view uses one painter for many rows, so pen, brush, font and hints set here are undone
    // by the restore at the end. The early returns above come before the save and need no restore.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(done ? AppColors::withOpacity(ActiveWorkoutPalette::doneTint, 0.08)
                           : AppColors::white(0.04));
    painter->drawRoundedRect(card, 16, 16);

    const QRect badge(card.left() + 14, card.center().y() - 18, 36, 36);
    painter->setBrush(done ? AppColors::withOpacity(AppColors::success, 0.15) : AppColors::white(0.06));
    painter->drawRoundedRect(badge, 10, 10);
    if (done) {
        painter->setPen(AppColors::success);
        painter->setFont(AppTheme::font(18, 800));
        painter->drawText(badge, Qt::AlignCenter, QStringLiteral("\u2713"));
    } else {
        IconsaxIcon::paint(*painter, QPointF(badge.left() + 8, badge.top() + 8),
                           QStringLiteral("dumbbell"), 20, AppColors::grey500);
    }

    const int textLeft = badge.right() + 14;
    // The text stops 8 pixels before the swap button's place even when no button is drawn, so
    // names have the same width in all painted rows. With a 400 wide row at x = 0, the text starts
    // at 63 and ends at 275, leaving 212 pixels.
    const int textRight = swapButtonRect(option.rect).left() - 8;
    painter->setPen(done ? AppColors::success : AppColors::text);
    painter->setFont(AppTheme::font(14, 700));
    const QRect nameRect(textLeft, card.top() + 14, textRight - textLeft, 22);
    // The elision measures with the painter's current font, so the name font must be set before
    // this call.
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(cardExerciseName(ex), Qt::ElideRight,
                                                        nameRect.width()));
    painter->setPen(AppColors::grey500);
    painter->setFont(AppTheme::font(12, 400));
    painter->drawText(QRect(textLeft, card.top() + 38, textRight - textLeft, 18),
                      Qt::AlignLeft | Qt::AlignVCenter, cardSubtitle(ex));

    if (showsSwap(*m_run, p)) {
        const QRect swap = swapButtonRect(option.rect);
        painter->setPen(Qt::NoPen);
        painter->setBrush(AppColors::white(0.08));
        painter->drawRoundedRect(swap, 8, 8);
        painter->setPen(AppColors::textSecondary);
        painter->setFont(AppTheme::font(14, 700));
        painter->drawText(swap, Qt::AlignCenter, QStringLiteral("\u21C4"));
    }
    // The same 64 pixel slot holds either the done pill or the progress count.
    const QRect trail(card.right() - 16 - 64, card.center().y() - 12, 64, 24);
    if (done) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(AppColors::withOpacity(AppColors::success, 0.15));
        painter->drawRoundedRect(trail, 12, 12);
        painter->setPen(AppColors::success);
        painter->setFont(AppTheme::font(11, 800));
        painter->drawText(trail, Qt::AlignCenter, QStringLiteral("\u2713 FATTO"));
    } else {
        painter->setPen(AppColors::grey500);
        painter->setFont(AppTheme::font(13, 600));
        // With two of four entries completed this reads "2/4".
        painter->drawText(trail, Qt::AlignRight | Qt::AlignVCenter,
                          QStringLiteral("%1/%2").arg(completedEntries(ex)).arg(entriesOf(ex).size()));
    }
    painter->restore();
}

// ---- CurrentExerciseCard ----

CurrentExerciseCard::CurrentExerciseCard(WorkoutRun* run, int position,
                                         std::function<void(int)> swap, QWidget* parent)
    : QWidget(parent)
    , m_run(run)
    , m_position(position)
{
    setObjectName(QStringLiteral("currentExerciseCard"));
    // The card draws its own rounded background in paintEvent, so no style sheet background is
    // wanted.
    setAttribute(Qt::WA_StyledBackground, false);
    // value() returns an empty object for a position outside the list, which leaves a card with
    // the fallback name and no set rows.
    const QJsonObject ex = m_run->shownList().value(position);
    // Decided once, at construction. It selects the headings, the hints and the JSON keys, and
    // refresh() does not recompute it, so replacing the exercise at this position with one of the
    // other kind calls for a new card.
    m_cardio = isCardio(cardExerciseName(ex));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    m_badge = new QLabel(this);
    m_badge->setFixedSize(44, 44);
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setFont(AppTheme::font(18, 800));
    header->addWidget(m_badge);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("currentExerciseName"));
    m_name->setFont(AppTheme::font(16, 700));
    m_line = new QLabel(this);
    m_line->setFont(AppTheme::font(12, 600));
    titles->addWidget(m_name);
    titles->addWidget(m_line);
    header->addLayout(titles, 1);
    m_swap = new QToolButton(this);
    m_swap->setObjectName(QStringLiteral("swapButton"));
    m_swap->setText(QStringLiteral("\u21C4"));
    m_swap->setFixedSize(28, 28);
    m_swap->setCursor(Qt::PointingHandCursor);
    m_swap->setStyleSheet(roundButtonStyle(AppColors::white(0.08), AppColors::textSecondary));
    // The callback is copied into the lambda, so it stays valid after the constructor returns. An
    // empty callback makes the button do nothing.
    connect(m_swap, &QToolButton::clicked, this, [this, swap] {
        if (swap)
            swap(m_position);
    });
    header->addWidget(m_swap);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("currentExerciseStatus"));
    m_status->setFont(AppTheme::font(11, 800));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setFixedHeight(24);
    m_status->setMinimumWidth(72);
    header->addWidget(m_status);
    column->addLayout(header);

    auto* headings = new QHBoxLayout;
    // Places the headings roughly above the two inputs. Each row has 8 margin, 24 for the lead and
    // 10 spacing before the first input, 42 in all, and 10, 30 and 8 after the second, 48 in all.
    headings->setContentsMargins(40, 4, 44, 0);
    headings->setSpacing(10);
    for (const QString& h :
         m_cardio ? QStringList{QStringLiteral("Durata"), QStringLiteral("Distanza")}
                  : QStringList{QStringLiteral("Ripetizioni"), QStringLiteral("Peso (kg)")}) {
        auto* l = new QLabel(h, this);
        l->setAlignment(Qt::AlignCenter);
        l->setFont(AppTheme::font(11, 500));
        StyledText::setTextColour(l, AppColors::grey500);
        headings->addWidget(l, 1);
    }
    column->addLayout(headings);

    const QJsonArray entries = entriesOf(ex);
    const QString firstKey = m_cardio ? QStringLiteral("duration") : QStringLiteral("reps");
    const QString secondKey = m_cardio ? QStringLiteral("distance") : QStringLiteral("weight");
    // Rows are created here and nowhere else, one per entry. refresh() updates them but neither
    // adds nor removes any, so a different number of sets needs a new card.
    for (int i = 0; i < entries.size(); ++i) {
        SetRowWidgets w;
        w.row = new QWidget(this);
        // The index makes the name unique, and refresh() uses it as a style sheet selector to
        // colour the row without touching its child widgets.
        w.row->setObjectName(QStringLiteral("setRow_%1").arg(i));
        auto* rowLayout = new QHBoxLayout(w.row);
        rowLayout->setContentsMargins(8, 4, 8, 4);
        rowLayout->setSpacing(10);
        w.lead = new QLabel(w.row);
        w.lead->setFixedWidth(24);
        w.lead->setAlignment(Qt::AlignCenter);
        w.lead->setFont(AppTheme::font(13, 700));
        const QJsonObject entry = entries[i].toObject();
        // An empty repetitions field shows the exercise's target as its hint. The hint is not a
        // value and is not written to the run.
        w.first = new SetInput(videomatch::fieldText(entry.value(firstKey)),
                               m_cardio ? QStringLiteral("min") : cardText(ex, "reps", QStringLiteral("10")),
                               w.row);
        w.first->setObjectName(QStringLiteral("setFirst_%1").arg(i));
        w.second = new SetInput(videomatch::fieldText(entry.value(secondKey)),
                                m_cardio ? QStringLiteral("km") : QStringLiteral("kg"), w.row);
        w.second->setObjectName(QStringLiteral("setSecond_%1").arg(i));
        w.circle = new QToolButton(w.row);
        w.circle->setObjectName(QStringLiteral("setCircle_%1").arg(i));
        w.circle->setFixedSize(30, 30);
        w.circle->setCursor(Qt::PointingHandCursor);
        rowLayout->addWidget(w.lead);
        rowLayout->addWidget(w.first, 1);
        rowLayout->addWidget(w.second, 1);
        rowLayout->addWidget(w.circle);
        // textEdited fires for user input but not for setText, so values applied by refresh() do
        // not travel back into the run. The row index and key are captured by value, which ties
        // each field to its own set.
        connect(w.first, &QLineEdit::textEdited, this, [this, i, firstKey](const QString& t) {
            m_run->setEntryText(m_position, i, firstKey, t);
        });
        connect(w.second, &QLineEdit::textEdited, this, [this, i, secondKey](const QString& t) {
            m_run->setEntryText(m_position, i, secondKey, t);
        });
        // The circle changes the run and not its own look; the tick appears when refresh() next
        // reads the entry.
        connect(w.circle, &QToolButton::clicked, this, [this, i] { m_run->toggleSetAt(m_position, i); });
        column->addWidget(w.row);
        m_rows.append(w);
    }
    // Fills in the texts, colours and enabled states that the code above leaves unset.
    refresh();
}

void CurrentExerciseCard::refresh()
{
    // Reads the exercise anew each time instead of keeping the copy from construction, and reuses
    // the existing widgets so that focus and cursor stay where they are.
    const QJsonObject ex = m_run->shownList().value(m_position);
    const bool done = exerciseDone(ex);
    m_badge->setText(done ? QStringLiteral("\u2713") : QStringLiteral("\u25B6"));
    const QColor badgeColour = done ? AppColors::success : AppColors::primary;
    m_badge->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:12px;")
                               .arg(AppColors::withOpacity(badgeColour, 0.15).name(QColor::HexArgb),
                                    badgeColour.name()));
    m_name->setText(cardExerciseName(ex));
    m_name->setStyleSheet(QStringLiteral("color:%1;").arg((done ? AppColors::success : AppColors::text).name()));
    m_line->setText(cardSubtitle(ex));
    StyledText::setTextColour(m_line, AppColors::primary);
    m_swap->setVisible(ExerciseCardDelegate::showsSwap(*m_run, m_position));
    if (done) {
        m_status->setText(QStringLiteral("\u2713 FATTO"));
        m_status->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:12px;padding:0 8px;")
                                    .arg(AppColors::withOpacity(AppColors::success, 0.15).name(QColor::HexArgb),
                                         AppColors::success.name()));
    } else {
        m_status->setText(QStringLiteral("\u25CF IN CORSO"));
        m_status->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:12px;padding:0 8px;")
                                    .arg(AppColors::withOpacity(AppColors::primary, 0.15).name(QColor::HexArgb),
                                         AppColors::primary.name()));
    }
    const QJsonArray entries = entriesOf(ex);
    // These keys must match the ones the constructor gave to the edit handlers, or a field would
    // show one value and store another.
    const QString firstKey = m_cardio ? QStringLiteral("duration") : QStringLiteral("reps");
    const QString secondKey = m_cardio ? QStringLiteral("distance") : QStringLiteral("weight");
    // Bounded by both counts, because the rows date from construction while the entries have just
    // been read and may differ in number.
    for (int i = 0; i < m_rows.size() && i < entries.size(); ++i) {
        const QJsonObject entry = entries[i].toObject();
        const bool completed = entry.value(QStringLiteral("completed")).toBool();
        // A completed set takes precedence over the active one below. With the first of three sets
        // done and current index 1, the leads read "✓", "▶" and "3".
        const bool active = i == m_run->currentSetIndex() && !m_run->isCompleted();
        SetRowWidgets& w = m_rows[i];
        w.lead->setText(completed ? QStringLiteral("\u2713")
                                  : active ? QStringLiteral("\u25B6") : QString::number(i + 1));
        const QColor tint = completed ? AppColors::success : active ? AppColors::primary : AppColors::grey500;
        w.lead->setStyleSheet(QStringLiteral("color:%1;").arg(tint.name()));
        // The id selector confines the background to the row itself. Completed and active rows get
        // the stronger tint of 0.08, the others 0.03.
        w.row->setStyleSheet(QStringLiteral("#setRow_%1{background:%2;border-radius:10px;}")
                                 .arg(i)
                                 .arg(AppColors::withOpacity(tint, completed || active ? 0.08 : 0.03)
                                          .name(QColor::HexArgb)));
        w.row->setAttribute(Qt::WA_StyledBackground, true);
        // applyValue is used in place of setText so that a refresh during typing does not disturb
        // the field.
        w.first->applyValue(videomatch::fieldText(entry.value(firstKey)));
        w.second->applyValue(videomatch::fieldText(entry.value(secondKey)));
        // A completed set is locked against editing until its flag is cleared again. The circle
        // stays enabled, so the set can still be toggled.
        w.first->setEnabled(!completed);
        w.second->setEnabled(!completed);
        w.circle->setText(completed ? QStringLiteral("\u2713") : QString());
        w.circle->setStyleSheet(
            completed ? QStringLiteral("QToolButton{background:%1;color:white;border:none;border-radius:15px;}")
                            .arg(AppColors::success.name())
                      : QStringLiteral("QToolButton{background:transparent;border:2px solid %1;border-radius:15px;}")
                            .arg(AppColors::grey600.name()));
    }
    update();
}

void CurrentExerciseCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::withOpacity(AppColors::primary, 0.25), 1));
    p.setBrush(AppColors::withOpacity(AppColors::primary, 0.06));
    // A one pixel pen is centred on its path, so the half pixel inset keeps the whole outline
    // inside the widget and aligned to pixels.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

void CurrentExerciseCard::mousePressEvent(QMouseEvent* event)
{
    // Presses that the child inputs and buttons do not take arrive here and select this exercise
    // in the run.
    m_run->switchExercise(m_position);
    // Accepting the event keeps the press from passing on to the parent widget.
    event->accept();
}

// ---- CardioBlock ----

CardioBlock::CardioBlock(WorkoutRun* run, QWidget* parent)
    : QWidget(parent)
    , m_run(run)
{
    setObjectName(QStringLiteral("cardioBlock"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 4, 20, 4);
    row->setSpacing(12);
    // Builds one labelled input and connects it to a JSON key of the run. Unlike the card's rows,
    // these fields are not tied to a fixed exercise or set: the target is looked up at each edit.
    const auto makeField = [this, row](const QString& label, const QString& name, const QString& key) {
        auto* col = new QVBoxLayout;
        auto* l = new QLabel(label, this);
        l->setFont(AppTheme::font(12, 600));
        StyledText::setTextColour(l, AppColors::grey500);
        auto* field = new QLineEdit(this);
        field->setObjectName(name);
        field->setFixedHeight(44);
        field->setAlignment(Qt::AlignCenter);
        field->setFont(AppTheme::font(16, 700));
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        field->setStyleSheet(cardFieldStyle());
        connect(field, &QLineEdit::textEdited, this, [this, key](const QString& t) {
            const int p = m_run->shownExerciseIndex();
            // A negative index means that no exercise is shown, so there is nothing to write to.
            if (p < 0)
                return;
            const int n = int(entriesOf(m_run->shownList()[p]).size());
            // Without entries the upper bound below would be -1, and std::clamp requires the lower
            // bound not to exceed the upper.
            if (n == 0)
                return;
            // The current set index may lie outside this exercise's entries. With three entries,
            // an index of 3 is written to entry 2, the last one.
            m_run->setEntryText(p, std::clamp(m_run->currentSetIndex(), 0, n - 1), key, t);
        });
        col->addWidget(l);
        col->addWidget(field);
        row->addLayout(col, 1);
        return field;
    };
    m_duration = makeField(QStringLiteral("Durata (min)"), QStringLiteral("cardioDuration"),
                           QStringLiteral("duration"));
    m_distance = makeField(QStringLiteral("Distanza (km)"), QStringLiteral("cardioDistance"),
                           QStringLiteral("distance"));
}

void CardioBlock::refresh()
{
    const int p = m_run->shownExerciseIndex();
    // With no exercise shown, an empty object stands in, so the entry list is empty and the fields
    // end up disabled.
    const QJsonObject ex = p >= 0 ? m_run->shownList()[p] : QJsonObject();
    const QJsonArray entries = entriesOf(ex);
    // The block appears only for a cardio exercise in a workout that is still running. Visibility
    // is settled before the early return, so it is also correct for an exercise without entries.
    setVisible(p >= 0 && !m_run->isCompleted() && isCardio(cardExerciseName(ex)));
    // Besides disabling the fields, returning here keeps the clamp below from getting an upper
    // bound of -1. The old texts remain in the fields.
    if (entries.isEmpty()) {
        m_duration->setEnabled(false);
        m_distance->setEnabled(false);
        return;
    }
    m_duration->setEnabled(true);
    m_distance->setEnabled(true);
    // Uses the same clamp as the edit handler, so the set displayed is the set that an edit would
    // change.
    const QJsonObject entry =
        entries[std::clamp(m_run->currentSetIndex(), 0, int(entries.size()) - 1)].toObject();
    const QString duration = videomatch::fieldText(entry.value(QStringLiteral("duration")));
    const QString distance = videomatch::fieldText(entry.value(QStringLiteral("distance")));
    // Skipping equal text keeps the cursor in place while the user types. There is no remembered
    // value as in SetInput, so whenever the two differ, the run's text replaces what is in the
    // field.
    if (duration != m_duration->text())
        m_duration->setText(duration);
    if (distance != m_distance->text())
        m_distance->setText(distance);
}
