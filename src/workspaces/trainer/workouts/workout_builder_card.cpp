/*
 * Shows one exercise of the workout builder as a card: a header that is there at all times and,
 * when expanded, a body with the rest time and one row per set. The card stores no exercise data;
 * exercise() looks the record up in the panel's model by m_index, and the inputs write straight
 * into it. The panel calls sync() after its rows change, which corrects the index and compares a
 * key to decide whether the card still stands for the same exercise. Header presses toggle the
 * body, while the handle reports a drag to the panel and the cross asks it to remove the row.
 */
#include "workspaces/trainer/workouts/workout_builder_panel.h"

#include "core/theme/theme.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/styled_text.h"
#include "workspaces/trainer/workouts/workouts_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace tw = trainerworkouts;
namespace ui = workoutsui;

namespace {

// Colours with an opacity are written with HexArgb, because plain name() gives #RRGGBB and would
// drop the alpha, leaving a solid tile behind text of the same colour.
QLabel* builderCardBadge(const QString& text, QWidget* parent)
{
    auto* b = StyledText::label(text, 12, 700, AppColors::primary, parent);
    b->setAlignment(Qt::AlignCenter);
    b->setFixedSize(26, 26);
    b->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; }")
                         .arg(AppColors::primary.name(), AppColors::withOpacity(AppColors::primary, 0.12).name(QColor::HexArgb)));
    return b;
}

// The object name is more than a label for style sheets: the accessors further down find the
// body's buttons by it.
QPushButton* builderCardSmallButton(const QString& text, const QString& objectName, const QColor& colour, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 8px;"
                                    " padding: 4px 8px; font-size: 12px; font-weight: 600; }")
                         .arg(colour.name(), AppColors::withOpacity(colour, 0.12).name(QColor::HexArgb)));
    return b;
}

} // namespace

BuilderExerciseCard::BuilderExerciseCard(WorkoutBuilderPanel* panel, int index, QWidget* parent)
    : QWidget(parent)
    , m_panel(panel)
    , m_index(index)
{
    setObjectName(QStringLiteral("builderCard"));
    // Without this attribute a QWidget subclass does not paint the background and border its style
    // sheet asks for.
    setAttribute(Qt::WA_StyledBackground);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    m_badge = builderCardBadge(QString(), this);
    head->addWidget(m_badge);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    m_name = StyledText::label(QString(), 14, 600, AppColors::text, this);
    m_muscle = StyledText::label(QString(), 12, 500, AppColors::grey500, this);
    names->addWidget(m_name);
    names->addWidget(m_muscle);
    head->addLayout(names, 1);
    m_arrow = StyledText::label(QString(), 14, 500, AppColors::grey500, this);
    head->addWidget(m_arrow);
    m_remove = new QPushButton(QStringLiteral("✕"), this);
    m_remove->setObjectName(QStringLiteral("builderCardRemove"));
    m_remove->setCursor(Qt::PointingHandCursor);
    m_remove->setFixedSize(28, 28);
    m_remove->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 8px; padding: 0; }")
                                .arg(AppColors::error.name(), AppColors::withOpacity(AppColors::error, 0.12).name(QColor::HexArgb)));
    // Reads m_index at the moment of the click. A card created at row 3 and later synced to row 1
    // removes row 1.
    connect(m_remove, &QPushButton::clicked, this, [this] { m_panel->removeAt(m_index); });
    head->addWidget(m_remove);
    m_handle = StyledText::label(QStringLiteral("⠿"), 18, 600, AppColors::grey500, this);
    m_handle->setObjectName(QStringLiteral("builderCardHandle"));
    m_handle->setCursor(Qt::OpenHandCursor);
    // The handle is a plain label with no drag signal of its own, so its mouse events are picked
    // up in eventFilter().
    m_handle->installEventFilter(this);
    head->addWidget(m_handle);
    col->addLayout(head);
    // The row must already be in the model, since sync() reads it. On this first call the key is
    // still empty and sync() leaves the drawing to the rebuild() that follows.
    sync(index);
    rebuild();
}

// Gives a writable reference into the model's list although the method is const. It makes no range
// check, and the reference must not be kept across an insertion or removal of rows, which can move
// the items.
tw::BuilderExercise& BuilderExerciseCard::exercise() const
{
    return m_panel->model()->at(m_index);
}

void BuilderExerciseCard::sync(int index)
{
    // Set before the key is compared: a card with an unchanged key keeps its open body and its
    // input fields, and their handlers must still write to the right row.
    m_index = index;
    const QString key = tw::builderCardKey(exercise(), index);
    if (key == m_key)
        return;
    // A new identity: the card starts again, collapsed, from the values now held.
    const bool first = m_key.isEmpty();
    // All three are reset before rebuild(), which reads the expanded state to decide on a body and
    // the revision to name the rep fields.
    m_key = key;
    m_expanded = false;
    m_revision = 0;
    if (!first)
        rebuild();
}

void BuilderExerciseCard::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    rebuild();
}

void BuilderExerciseCard::rebuild()
{
    const tw::BuilderExercise& e = exercise();
    // Leaves a label alone when its text is the same, which spares a layout update on each
    // rebuild.
    const auto setText = [](QLabel* label, const QString& text) {
        if (label->text() != text)
            label->setText(text);
    };
    setText(m_badge, QString::number(m_index + 1));
    setText(m_name, e.name);
    setText(m_muscle, e.muscle);
    m_muscle->setVisible(!e.muscle.isEmpty());
    setText(m_arrow, m_expanded ? QStringLiteral("▴") : QStringLiteral("▾"));
    restyle();
    rebuildBody();
}

void BuilderExerciseCard::restyle()
{
    // A style sheet costs a polish of the card's children: only when the look changes.
    if (m_styled == int(m_expanded))
        return;
    // Remembers the drawn state as 0 or 1. Before the first call it has to hold neither, or that
    // call would return early and the card would have no style.
    m_styled = int(m_expanded);
    // The #builderCard selector keeps the background and border on the card itself; without it the
    // labels inside would inherit the frame.
    setStyleSheet(m_expanded
                      ? QStringLiteral("QWidget#builderCard { background: %1; border: 1px solid %2; border-radius: 14px; }")
                            .arg(AppColors::withOpacity(AppColors::primary, 0.06).name(QColor::HexArgb),
                                 AppColors::withOpacity(AppColors::primary, 0.25).name(QColor::HexArgb))
                      : QStringLiteral("QWidget#builderCard { background: %1; border: 1px solid %2; border-radius: 14px; }")
                            .arg(AppColors::white(0.03).name(QColor::HexArgb), AppColors::white(0.06).name(QColor::HexArgb)));
}

void BuilderExerciseCard::rebuildBody()
{
    // The old body may hold the input or button whose signal runs this.
    if (m_body) {
        // deleteLater() acts only once control is back in the event loop, so the old body is
        // hidden and taken out of the layout now; otherwise both bodies would show for a moment.
        m_body->hide();
        layout()->removeWidget(m_body);
        m_body->deleteLater();
    }
    // Null stands for collapsed: the accessors below test it and then answer with null or an empty
    // list.
    m_body = nullptr;
    if (!m_expanded)
        return;
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("builderCardBody"));
    auto* col = new QVBoxLayout(m_body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    auto* line = new QWidget(m_body);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::white(0.06).name(QColor::HexArgb)));
    col->addWidget(line);
    // Used only while building. The handlers below call exercise() again, because by the time they
    // run the row may have moved or the list been reallocated.
    const tw::BuilderExercise& e = exercise();

    auto* restRow = new QHBoxLayout;
    restRow->addWidget(
        StyledText::label(QStringLiteral("Recupero"), 12, 500, AppColors::grey500, m_body));
    restRow->addStretch(1);
    // Text that wholeAtLeast() rejects is not stored: the record keeps its last accepted rest
    // while the field shows what was typed.
    auto* rest = new WorkoutMiniInput(QString::number(e.rest), [this](const QString& t) {
        if (const auto v = tw::wholeAtLeast(t, 0)) {
            exercise().rest = *v;
            // Its own edit: the key follows the rest, the card stays open with the field being
            // typed in (starting it again would delete that field inside its own signal).
            m_key = tw::builderCardKey(exercise(), m_index);
        }
    }, m_body);
    rest->setObjectName(QStringLiteral("builderCardRest"));
    restRow->addWidget(rest);
    restRow->addWidget(
        StyledText::label(QStringLiteral(" sec"), 12, 500, AppColors::grey500, m_body));
    col->addLayout(restRow);

    const int sets = int(e.setReps.size());
    for (int i = 0; i < sets; ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(builderCardBadge(QString::number(i + 1), m_body));
        row->addWidget(
            StyledText::label(QStringLiteral("Rep"), 12, 500, AppColors::grey500, m_body));
        // Fixed reps are shown as their text and get no input, so repFields() finds nothing for
        // such an exercise.
        if (e.fixedReps()) {
            auto* text = StyledText::label(e.repsText, 13, 600, AppColors::text, m_body);
            text->setObjectName(QStringLiteral("builderRepText"));
            row->addWidget(text);
        } else {
            // The index is checked again on each edit, as the list of sets can be shorter than
            // when this row was built.
            auto* reps = new WorkoutMiniInput(QString::number(e.setReps.at(i)), [this, i](const QString& t) {
                if (const auto v = tw::wholeAtLeast(t, 1); v && i < exercise().setReps.size())
                    exercise().setReps[i] = *v;
            }, m_body);
            // The revision makes the name new after a set is removed or the first value is copied:
            // rep_0_0 becomes rep_0_1. repFields() looks for the current revision only.
            reps->setObjectName(QStringLiteral("rep_%1_%2").arg(i).arg(m_revision));
            row->addWidget(reps);
        }
        row->addStretch(1);
        if (i == 0 && sets > 1 && !e.fixedReps()) {
            auto* all = builderCardSmallButton(QStringLiteral("Tutti"), QStringLiteral("builderAllSets"), AppColors::primary, m_body);
            all->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("document-copy"), 14, AppColors::primary)));
            connect(all, &QPushButton::clicked, this, [this] {
                tw::BuilderExercise& ex = exercise();
                // Copies the first set's reps to the others: 12, 10, 8 becomes 12, 12, 12.
                for (int& r : ex.setReps)
                    r = ex.setReps.first();
                ++m_revision;
                rebuildBody();
            });
            row->addWidget(all);
        }
        if (sets > 1) {
            auto* drop = builderCardSmallButton(QStringLiteral("−"), QStringLiteral("builderRemoveSet"), AppColors::error, m_body);
            connect(drop, &QPushButton::clicked, this, [this, i] {
                tw::BuilderExercise& ex = exercise();
                // An exercise that has sets keeps at least one. With 12, 10, 8, dropping i = 1
                // leaves 12, 8, and the rebuild renumbers the rows.
                if (ex.setReps.size() <= 1 || i >= ex.setReps.size())
                    return;
                ex.setReps.removeAt(i);
                ++m_revision;
                rebuildBody();
            });
            row->addWidget(drop);
        }
        col->addLayout(row);
    }
    auto* add = builderCardSmallButton(QStringLiteral("+  Aggiungi Set"), QStringLiteral("builderAddSet"), AppColors::primary, m_body);
    connect(add, &QPushButton::clicked, this, [this] {
        tw::BuilderExercise& ex = exercise();
        // A new set repeats the last one, so 12, 10 becomes 12, 10, 10; with no sets at all it
        // starts at 10.
        ex.setReps.append(ex.setReps.isEmpty() ? 10 : ex.setReps.last());
        rebuildBody();
    });
    col->addWidget(add, 0, Qt::AlignLeft);
    // The cast relies on the constructor having installed a QVBoxLayout; the body goes last, under
    // the header.
    static_cast<QVBoxLayout*>(layout())->addWidget(m_body);
}

QLineEdit* BuilderExerciseCard::restField() const
{
    return m_body ? m_body->findChild<QLineEdit*>(QStringLiteral("builderCardRest")) : nullptr;
}

QList<QLineEdit*> BuilderExerciseCard::repFields() const
{
    QList<QLineEdit*> out;
    if (!m_body)
        return out;
    for (int i = 0; i < exercise().setReps.size(); ++i)
        if (auto* e = m_body->findChild<QLineEdit*>(QStringLiteral("rep_%1_%2").arg(i).arg(m_revision)))
            out << e;
    return out;
}

QList<QPushButton*> BuilderExerciseCard::removeSetButtons() const
{
    return m_body ? m_body->findChildren<QPushButton*>(QStringLiteral("builderRemoveSet")) : QList<QPushButton*>();
}

// Null when the card is collapsed, has fewer than two sets or has fixed reps, as the button is not
// created then.
QPushButton* BuilderExerciseCard::allSetsChip() const
{
    return m_body ? m_body->findChild<QPushButton*>(QStringLiteral("builderAllSets")) : nullptr;
}

QPushButton* BuilderExerciseCard::addSetButton() const
{
    return m_body ? m_body->findChild<QPushButton*>(QStringLiteral("builderAddSet")) : nullptr;
}

QString BuilderExerciseCard::nameText() const
{
    return m_name->text();
}

QString BuilderExerciseCard::muscleText() const
{
    // Asks whether the label would show within the card, so the answer does not depend on the
    // window being on screen.
    return m_muscle->isVisibleTo(this) ? m_muscle->text() : QString();
}

void BuilderExerciseCard::mousePressEvent(QMouseEvent* event)
{
    // A tap on the header that no button takes toggles the card.
    if (event->button() == Qt::LeftButton && event->position().y() < m_badge->geometry().bottom() + 10)
        setExpanded(!m_expanded);
    QWidget::mousePressEvent(event);
}

// The press is swallowed so that it does not travel on to the card, whose mousePressEvent() would
// toggle it.
bool BuilderExerciseCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_handle)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        m_pressAt = static_cast<QMouseEvent*>(event)->position().toPoint();
        return true;
    }
    // The drag starts as soon as the handle moves, no long press.
    if (event->type() == QEvent::MouseMove && (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton)) {
        // Sums the horizontal and vertical distance: one pixel each way makes 2 and starts the
        // drag, a single pixel does not. Without a custom starter the call returns only when the
        // drag is over.
        if ((static_cast<QMouseEvent*>(event)->position().toPoint() - m_pressAt).manhattanLength() >= 2)
            m_panel->startCardDrag(this);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
