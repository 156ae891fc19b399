/*
 * Edits one workout: a title, a duration, a difficulty and an ordered list of exercises, each
 * shown as a card. BuilderExerciseModel holds the exercises, and changes to the list go through it
 * first; the panel answers the model's signals by adding, moving or deleting cards, so that
 * m_cards at position i belongs to row i. onRowsChanged() then syncs the cards and refreshes the
 * header. Exercises arrive through the drop zone below the cards, while a card dropped on the card
 * list changes the order. load() replaces the whole content, and signals tell the owner about
 * title edits, dropped exercises and a wish to close.
 */
#include "workspaces/trainer/workouts/workout_builder_panel.h"

#include "workspaces/trainer/settings/settings_widgets.h"

#include "core/theme/theme.h"
#include "kit/busy_button.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/styled_text.h"
#include "workspaces/trainer/workouts/workouts_list_models.h"
#include "workspaces/trainer/workouts/workouts_rules.h"
#include "workspaces/trainer/workouts/workouts_widgets.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tw = trainerworkouts;
namespace ui = workoutsui;

namespace {

// One starter for all panels, created empty on first use; while it is empty, startCardDrag() runs
// a real QDrag.
WorkoutBuilderPanel::CardDragStarter& builderCardStarter()
{
    static WorkoutBuilderPanel::CardDragStarter starter;
    return starter;
}

// Blends each channel, alpha included, in a straight line: 0.2 and 0.6 at t = 0.5 give 0.4. t has
// to stay within 0 to 1, where 0 is the first colour and 1 the second.
QColor builderMix(const QColor& a, const QColor& b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// A library row's exercise map (a workout or split card carries a type and is refused).
bool builderTakes(const QMimeData* data)
{
    const QJsonObject payload = PayloadListView::payloadOf(data);
    // A missing type reads as an empty string and is accepted; an empty payload is refused.
    const QString type = payload.value(QLatin1String("type")).toString();
    return !payload.isEmpty() && type != QLatin1String("workout") && type != QLatin1String("split");
}

QLineEdit* builderInput(const QString& hint, const QString& objectName, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(objectName);
    e->setPlaceholderText(hint);
    e->setMinimumHeight(44);
    e->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: 1px solid %3; border-radius: 12px;"
                                    " padding: 0 12px; font-size: 14px; }")
                         .arg(AppColors::text.name(), AppColors::white(0.04).name(QColor::HexArgb),
                              AppColors::white(0.08).name(QColor::HexArgb)));
    return e;
}

} // namespace

// --- WorkoutMiniInput

WorkoutMiniInput::WorkoutMiniInput(const QString& text, std::function<void(const QString&)> changed, QWidget* parent)
    : QLineEdit(text, parent)
{
    setAlignment(Qt::AlignCenter);
    // A hint for on-screen keyboards only. It does not stop other text from being typed, so the
    // callbacks check what they get.
    setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    setFixedSize(52, 30);
    setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: none; border-radius: 8px; font-size: 13px;"
                                 " font-weight: 600; padding: 0; }")
                      .arg(AppColors::text.name(), AppColors::white(0.06).name(QColor::HexArgb)));
    // textEdited fires for the user's typing but not for setText() or clear(). The panel can
    // therefore fill the rest-for-all field without overwriting the rest of each exercise.
    connect(this, &QLineEdit::textEdited, this, [changed = std::move(changed)](const QString& t) {
        if (changed)
            changed(t);
    });
}

// --- BuilderExerciseModel

int BuilderExerciseModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a row has no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant BuilderExerciseModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_items.at(index.row()).name;
    return {};
}

// Moves a single row. destinationChild is the gap to insert before, counted while the row is still
// in place, so it may equal the number of rows, which means the end.
bool BuilderExerciseModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                                    const QModelIndex& destinationParent, int destinationChild)
{
    if (count != 1 || sourceParent.isValid() || destinationParent.isValid() || sourceRow < 0 ||
        sourceRow >= m_items.size() || destinationChild < 0 || destinationChild > m_items.size())
        return false;
    // QList::move() wants the final position, not the gap, and both have to describe the same
    // move: taking A of A B C D to gap 3 gives B C A D, which is move(0, 2).
    const int target = tw::movedIndex(sourceRow, destinationChild);
    if (target == sourceRow)
        return false;
    // Qt can still refuse the move; in that case the items stay untouched and endMoveRows() must
    // not be called.
    if (!beginMoveRows({}, sourceRow, sourceRow, {}, destinationChild))
        return false;
    m_items.move(sourceRow, target);
    endMoveRows();
    return true;
}

bool BuilderExerciseModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || count < 1 || row + count > m_items.size())
        return false;
    // The last argument is inclusive: removing two rows from row 1 announces 1 to 2.
    beginRemoveRows({}, row, row + count - 1);
    m_items.remove(row, count);
    endRemoveRows();
    return true;
}

// The item must be in the list before endInsertRows(), because that emits rowsInserted and the
// panel's handler builds a card that reads the new row at once.
void BuilderExerciseModel::append(const tw::BuilderExercise& exercise)
{
    const int row = int(m_items.size());
    beginInsertRows({}, row, row);
    m_items.append(exercise);
    endInsertRows();
}

// Replaces the list as one reset, to which the panel responds by throwing away its cards and
// building new ones.
void BuilderExerciseModel::reset(const QList<tw::BuilderExercise>& exercises)
{
    beginResetModel();
    m_items = exercises;
    endResetModel();
}

// Writes the same rest into each exercise. With an empty list there are no valid indexes to
// report, so no signal is sent.
void BuilderExerciseModel::setAllRests(int rest)
{
    for (tw::BuilderExercise& e : m_items)
        e.rest = rest;
    if (!m_items.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_items.size()) - 1));
}

// --- BuilderDropZone

BuilderDropZone::BuilderDropZone(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("builderDropZone"));
    setAcceptDrops(true);
    setMinimumHeight(96);
    m_look = new QVariantAnimation(this);
    m_look->setDuration(kLookMs);
    // m_t runs between 0 for idle and 1 for a drag above the zone, and paintEvent() derives
    // colours and border width from it.
    connect(m_look, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_t = v.toReal();
        update();
    });
}

QString BuilderDropZone::text() const
{
    return m_over ? QStringLiteral("Rilascia per aggiungere") : QStringLiteral("Trascina esercizi qui");
}

void BuilderDropZone::setOver(bool over)
{
    if (over == m_over)
        return;
    m_over = over;
    m_look->stop();
    // Starting from the current m_t avoids a jump when the direction turns halfway: a drag that
    // leaves at 0.4 fades from 0.4 to 0.
    m_look->setStartValue(m_t);
    m_look->setEndValue(over ? 1.0 : 0.0);
    m_look->start();
    // The wording and the ink follow m_over, not m_t, and so change at once.
    update();
}

void BuilderDropZone::dragEnterEvent(QDragEnterEvent* event)
{
    if (!builderTakes(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setOver(true);
}

// The payload is tested again on each move, so acceptance here does not lean on what the enter
// event decided.
void BuilderDropZone::dragMoveEvent(QDragMoveEvent* event)
{
    if (builderTakes(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void BuilderDropZone::dragLeaveEvent(QDragLeaveEvent*)
{
    setOver(false);
}

void BuilderDropZone::dropEvent(QDropEvent* event)
{
    // Qt sends no leave event after a drop, so the highlight is taken back here, even when the
    // payload is then refused.
    setOver(false);
    if (!builderTakes(event->mimeData()))
        return;
    event->acceptProposedAction();
    Q_EMIT dropped(PayloadListView::payloadOf(event->mimeData()));
}

void BuilderDropZone::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor bg = builderMix(AppColors::white(0.02), AppColors::withOpacity(AppColors::primary, 0.08), m_t);
    const QColor border = builderMix(AppColors::white(0.08), AppColors::withOpacity(AppColors::primary, 0.4), m_t);
    // The border grows from 1 to 2 pixels. Insetting the rectangle by half of that keeps the
    // stroke inside the widget, where its outer half would otherwise be clipped.
    const qreal width = 1.0 + m_t;
    p.setPen(QPen(border, width, Qt::DashLine));
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), 14, 14);
    const QColor ink = m_over ? AppColors::primary : AppColors::grey500;
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(ink);
    // Two bands around the middle: at the minimum height of 96 the centre is 47, so the sign takes
    // 17 to 44 and the text 47 to 70.
    const QRect r = rect();
    p.drawText(QRect(r.left(), r.center().y() - 30, r.width(), 28), Qt::AlignCenter, m_over ? QStringLiteral("⊕") : QStringLiteral("⠿"));
    p.drawText(QRect(r.left(), r.center().y(), r.width(), 24), Qt::AlignCenter, text());
}

// --- WorkoutBuilderPanel

WorkoutBuilderPanel::WorkoutBuilderPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("workoutBuilder"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#workoutBuilder { background: %1; border-radius: 20px; }")
                      .arg(AppColors::white(0.03).name(QColor::HexArgb)));
    m_model = new BuilderExerciseModel(this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 14, 16, 16);
    col->setSpacing(12);

    auto* head = new QHBoxLayout;
    auto* tile = new QWidget(this);
    tile->setFixedSize(36, 36);
    tile->setObjectName(QStringLiteral("builderTile"));
    tile->setAttribute(Qt::WA_StyledBackground);
    tile->setStyleSheet(QStringLiteral("QWidget#builderTile { background: %1; border-radius: 10px; }")
                            .arg(AppColors::withOpacity(AppColors::primary, 0.12).name(QColor::HexArgb)));
    auto* tileRow = new QHBoxLayout(tile);
    tileRow->setContentsMargins(8, 8, 8, 8);
    tileRow->addWidget(new IconsaxIcon(QStringLiteral("add-item"), 20, AppColors::primary, tile));
    head->addWidget(tile);
    m_heading = StyledText::label(QStringLiteral("Crea Workout"), 16, 700, AppColors::text, this);
    m_heading->setObjectName(QStringLiteral("builderHeading"));
    head->addWidget(m_heading, 1);
    m_close = new QPushButton(QStringLiteral("✕"), this);
    m_close->setObjectName(QStringLiteral("builderClose"));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setFlat(true);
    m_close->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; font-size: 18px; }").arg(AppColors::grey500.name()));
    connect(m_close, &QPushButton::clicked, this, &WorkoutBuilderPanel::closeRequested);
    head->addWidget(m_close);
    col->addLayout(head);

    // Created without a parent; the scroll area takes ownership in setWidget() below.
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("builderBody"));
    auto* bl = new QVBoxLayout(body);
    bl->setContentsMargins(0, 0, 4, 0);
    bl->setSpacing(12);
    auto* fields = new QHBoxLayout;
    m_title = builderInput(QStringLiteral("Titolo workout"), QStringLiteral("builderTitle"), body);
    m_duration = builderInput(QStringLiteral("Min"), QStringLiteral("builderDuration"), body);
    // Only a keyboard hint, not a validator: the field can still hold text that is no number.
    m_duration->setInputMethodHints(Qt::ImhDigitsOnly);
    fields->addWidget(m_title, 3);
    fields->addWidget(m_duration, 1);
    bl->addLayout(fields);
    // textChanged, unlike textEdited, also fires when load() sets another title, so the save
    // button follows and titleEdited is emitted in that case too.
    connect(m_title, &QLineEdit::textChanged, this, [this](const QString& t) {
        refreshSave();
        Q_EMIT titleEdited(t);
    });

    // On a narrow column the levels wrap onto a second row instead of widening the body past
    // what the column shows.
    auto* pillRow = new QWidget(body);
    auto* pills = new trainerui::FlowLayout(pillRow, 8);
    for (const auto& level : tw::difficultyLevels()) {
        auto* pill = new QPushButton(level.second, pillRow);
        pill->setObjectName(QStringLiteral("difficulty_") + level.first);
        // setDifficulty() and difficultyPill() recognise a pill by this property, not by its
        // translated caption.
        pill->setProperty("value", level.first);
        pill->setCursor(Qt::PointingHandCursor);
        const QString value = level.first;
        connect(pill, &QPushButton::clicked, this, [this, value] { setDifficulty(value); });
        m_pills << pill;
        pills->addWidget(pill);
    }
    bl->addWidget(pillRow);

    auto* exHead = new QHBoxLayout;
    exHead->setSpacing(6);
    m_count = StyledText::label(QString(), 14, 700, AppColors::text, body);
    m_count->setObjectName(QStringLiteral("builderCount"));
    exHead->addWidget(m_count);
    m_restAllBox = new QWidget(body);
    auto* ra = new QHBoxLayout(m_restAllBox);
    ra->setContentsMargins(8, 0, 0, 0);
    ra->setSpacing(4);
    ra->addWidget(
        StyledText::label(QStringLiteral("⏱"), 13, 500, AppColors::grey500, m_restAllBox));
    ra->addWidget(
        StyledText::label(QStringLiteral("Tutti:"), 12, 500, AppColors::grey500, m_restAllBox));
    m_restAll = new WorkoutMiniInput(QString(), [this](const QString& t) {
        if (const auto rest = tw::wholeAtLeast(t, 0)) {
            // setAllRests() reports only dataChanged, which none of the row handlers below listens
            // to, so the cards are synced by hand. The rest is part of a card's key: cards whose
            // rest changed start again collapsed.
            m_model->setAllRests(*rest);
            onRowsChanged();
        }
    }, m_restAllBox);
    m_restAll->setObjectName(QStringLiteral("builderRestAll"));
    ra->addWidget(m_restAll);
    ra->addWidget(
        StyledText::label(QStringLiteral("s"), 12, 500, AppColors::grey500, m_restAllBox));
    // On a narrow column the hint gives way, never the rest input.
    m_restAllBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    exHead->addWidget(m_restAllBox);
    exHead->addStretch(1);
    m_hint = StyledText::label(QStringLiteral("⠿  Trascina dalla lista"), 12, 500,
                               AppColors::grey500, body);
    // Ignored drops the text's own width from the layout, so a long hint cannot force the row
    // wider; the filter shortens it on resize.
    m_hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_hint->installEventFilter(this);
    exHead->addWidget(m_hint, 1);
    bl->addLayout(exHead);

    m_cardList = new QWidget(body);
    m_cardList->setObjectName(QStringLiteral("builderCards"));
    m_cardList->setAcceptDrops(true);
    // Drops on the list are handled in eventFilter(), which takes card drags only; library
    // exercises go to the drop zone.
    m_cardList->installEventFilter(this);
    m_cardLayout = new QVBoxLayout(m_cardList);
    m_cardLayout->setContentsMargins(0, 0, 0, 0);
    m_cardLayout->setSpacing(8);
    bl->addWidget(m_cardList);
    m_drop = new BuilderDropZone(body);
    connect(m_drop, &BuilderDropZone::dropped, this, [this](const QJsonObject& payload) {
        // The row is added before the signal goes out, so a listener finds it in the list and must
        // not add it again.
        append(tw::droppedExercise(payload));
        Q_EMIT exerciseDropped(payload);
    });
    bl->addWidget(m_drop);
    m_save = new BusyButton(QStringLiteral("Crea workout"), {}, body);
    m_save->setObjectName(QStringLiteral("builderSave"));
    m_save->setFullWidth(true);
    m_save->setSpinnerColor(AppColors::primary);
    // The button is disabled while it is busy and has to be judged anew when that ends.
    connect(m_save, &BusyButton::busyChanged, this, [this] { refreshSave(); });
    bl->addWidget(m_save);
    bl->addStretch(1);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("builderScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"
                                         " QWidget#builderBody { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
    body->setAttribute(Qt::WA_StyledBackground);
    body->setAutoFillBackground(false);
    scroll->setWidget(body);
    col->addWidget(scroll, 1);

    // The signal carries the gap, so it is converted as in the model: from 0 to gap 3 takes the
    // card out and puts it back at 2. The widget is reused, not rebuilt, since it may be the
    // source of the drag still running.
    connect(m_model, &QAbstractItemModel::rowsMoved, this, [this](const QModelIndex&, int from, int, const QModelIndex&, int to) {
        BuilderExerciseCard* card = m_cards.takeAt(from);
        const int target = tw::movedIndex(from, to);
        m_cards.insert(target, card);
        m_cardLayout->removeWidget(card);
        m_cardLayout->insertWidget(target, card);
        onRowsChanged();
    });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
        // Later: the card's own remove button may be the sender.
        for (int i = last; i >= first; --i) {
            // Taken out from the back so that the smaller indexes stay right, and before
            // onRowsChanged(), which would otherwise sync a card to a row that is gone.
            BuilderExerciseCard* card = m_cards.takeAt(i);
            card->hide();
            m_cardLayout->removeWidget(card);
            card->deleteLater();
        }
        onRowsChanged();
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        for (int i = first; i <= last; ++i) {
            // The card's constructor reads row i, which the model has already stored when this
            // signal arrives.
            auto* card = new BuilderExerciseCard(this, i, m_cardList);
            m_cards.insert(i, card);
            m_cardLayout->insertWidget(i, card);
        }
        onRowsChanged();
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        // Old cards are dropped even if the new list holds the same exercises; none keeps its
        // expanded state across a reset.
        for (BuilderExerciseCard* card : std::as_const(m_cards)) {
            card->hide();
            m_cardLayout->removeWidget(card);
            card->deleteLater();
        }
        m_cards.clear();
        for (int i = 0; i < m_model->rowCount(); ++i) {
            auto* card = new BuilderExerciseCard(this, i, m_cardList);
            m_cards << card;
            m_cardLayout->addWidget(card);
        }
        onRowsChanged();
    });
    // Comes last because it uses the widgets above and relies on the reset handler to fill the
    // header.
    load(false, QString(), QString(), QStringLiteral("intermediate"), {});
}

void WorkoutBuilderPanel::load(bool editing, const QString& title, const QString& duration, const QString& difficulty,
                               const QList<tw::BuilderExercise>& exercises)
{
    m_editing = editing;
    m_heading->setText(editing ? QStringLiteral("Modifica Workout") : QStringLiteral("Crea Workout"));
    m_save->setLabel(editing ? QStringLiteral("Salva modifiche") : QStringLiteral("Crea workout"));
    // Setting an equal text would only throw away the cursor position and the undo history.
    if (m_title->text() != title)
        m_title->setText(title);
    m_duration->setText(duration);
    // clear() does not count as typing, so no exercise loses its rest here.
    m_restAll->clear();
    // The cards, the count and the rest box are all renewed by the reset handler during this call.
    m_model->reset(exercises);
    setDifficulty(difficulty);
    // Needed even though the title's signal does the same: an unchanged title sends no signal.
    refreshSave();
}

// Null when no pill carries the value.
QPushButton* WorkoutBuilderPanel::difficultyPill(const QString& value) const
{
    for (QPushButton* p : m_pills)
        if (p->property("value").toString() == value)
            return p;
    return nullptr;
}

// Stores the value even if no pill matches; in that case none is lit. Each pill is restyled, since
// the one lit before has to go grey.
void WorkoutBuilderPanel::setDifficulty(const QString& value)
{
    m_difficulty = value;
    for (QPushButton* pill : m_pills) {
        const bool lit = pill->property("value").toString() == value;
        const auto look = tw::difficultyPill(pill->property("value").toString());
        const QColor colour = look ? look->colour : AppColors::primary;
        pill->setProperty("lit", lit);
        pill->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 14px;"
                                           " padding: 6px 14px; font-size: 12px; font-weight: 600; }")
                                .arg((lit ? colour : AppColors::grey500).name(),
                                     (lit ? AppColors::withOpacity(colour, 0.12) : AppColors::white(0.04)).name(QColor::HexArgb)));
    }
}

bool WorkoutBuilderPanel::isDragOver() const
{
    return m_drop->isDragOver();
}

QString WorkoutBuilderPanel::heading() const
{
    return m_heading->text();
}

QStringList WorkoutBuilderPanel::exerciseNames() const
{
    QStringList out;
    for (const tw::BuilderExercise& e : m_model->exercises())
        out << e.name;
    return out;
}

void WorkoutBuilderPanel::append(const tw::BuilderExercise& exercise)
{
    m_model->append(exercise);
}

// An index out of range is turned down by the model and nothing happens. A card's own button may
// be the caller, which is why its widget is deleted later.
void WorkoutBuilderPanel::removeAt(int index)
{
    m_model->removeRows(index, 1);
}

// newIndex is a gap from 0 to the number of rows, as gapAt() returns it, not the row's final
// position.
void WorkoutBuilderPanel::release(int oldIndex, int newIndex)
{
    m_model->moveRows({}, oldIndex, 1, {}, newIndex);
}

// Has to run after each change of rows, and only once m_cards matches the model again: sync()
// looks row i up for card i.
void WorkoutBuilderPanel::onRowsChanged()
{
    for (int i = 0; i < m_cards.size(); ++i)
        m_cards.at(i)->sync(i);
    refreshHeader();
}

void WorkoutBuilderPanel::refreshHeader()
{
    const int n = m_model->rowCount();
    m_count->setText(QStringLiteral("Esercizi (%1)").arg(n));
    // The rest for all starts from the first exercise's rest when it appears.
    if (n > 0 && m_restAllBox->isHidden())
        m_restAll->setText(QString::number(m_model->exercises().first().rest));
    // Follows the check above, which needs the old state: going from no exercise to one fills the
    // field, going from one to two leaves what the user typed.
    m_restAllBox->setVisible(n > 0);
    // A hidden list takes no room in the layout, so an empty builder has no extra spacing above
    // the drop zone.
    m_cardList->setVisible(n > 0);
}

// Only the title and the busy state count; the number of exercises does not keep the button
// disabled.
void WorkoutBuilderPanel::refreshSave()
{
    // A title of blanks counts as filled.
    m_save->setEnabled(!m_title->text().isEmpty() && !m_save->isBusy());
}

// Finds the insertion gap for a height given in the card list's own coordinates. With cards at 0
// to 59 and 68 to 127 the centres are 29 and 97: y = 20 gives 0, y = 50 gives 1 and y = 110 gives
// 2, the end.
int WorkoutBuilderPanel::gapAt(int y) const
{
    for (int i = 0; i < m_cards.size(); ++i) {
        const QRect r = m_cards.at(i)->geometry();
        if (y < r.center().y())
            return i;
    }
    return int(m_cards.size());
}

// Applies to every panel at once; passing an empty function brings the normal drag back.
void WorkoutBuilderPanel::setCardDragStarter(CardDragStarter starter)
{
    builderCardStarter() = std::move(starter);
}

// Answers -1 when there is no data, the format is missing or the bytes are not a number. The upper
// bound is left to the caller, who knows the rows.
int WorkoutBuilderPanel::cardIndexOf(const QMimeData* data)
{
    if (!data || !data->hasFormat(QLatin1String(kCardMimeType)))
        return -1;
    bool ok = false;
    const int i = data->data(QLatin1String(kCardMimeType)).toInt(&ok);
    return ok ? i : -1;
}

void WorkoutBuilderPanel::startCardDrag(BuilderExerciseCard* card)
{
    auto* data = new QMimeData;
    // The drag carries just the row number as decimal text; the drop reads it back with
    // cardIndexOf().
    data->setData(QLatin1String(kCardMimeType), QByteArray::number(card->index()));
    // A custom starter gets the mime data outright: nothing here deletes it or uses it again.
    if (builderCardStarter()) {
        builderCardStarter()(card, data);
        return;
    }
    // The card floats under the pointer with its shadow while the others stay.
    const QPixmap shot = card->grab();
    // Twelve pixels larger each way for the shadow: a card of 300 by 60 gives 312 by 72, with the
    // card at 2, 2 and its shadow, which ends at 306 by 68, at 6, 8.
    QPixmap floating(shot.size() + QSize(12, 12));
    floating.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the pixmap before the
        // drag copies it.
        QPainter p(&floating);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::black(0.35));
        p.drawRoundedRect(QRectF(6, 8, shot.width(), shot.height()), 14, 14);
        p.drawPixmap(2, 2, shot);
    }
    auto* drag = new QDrag(card);
    drag->setMimeData(data);
    drag->setPixmap(floating);
    // The pointer's place within the card, so the picture hangs from the spot where it was
    // grabbed.
    drag->setHotSpot(card->mapFromGlobal(QCursor::pos()));
    // Blocks until the drag ends. A drop on the card list is handled inside this call, so the rows
    // may be in a new order when it returns.
    drag->exec(Qt::MoveAction);
}

bool WorkoutBuilderPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_hint && event->type() == QEvent::Resize) {
        // Elided when the column is narrow.
        const QString full = QStringLiteral("⠿  Trascina dalla lista");
        // Shortened from the full text each time, not from the current one, so the hint grows back
        // when the column widens. The label still receives its resize event.
        m_hint->setText(m_hint->fontMetrics().elidedText(full, Qt::ElideRight, m_hint->width()));
        return false;
    }
    if (watched != m_cardList)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // One cast serves both cases because QDragEnterEvent derives from QDragMoveEvent.
        auto* e = static_cast<QDragMoveEvent*>(event);
        if (cardIndexOf(e->mimeData()) >= 0)
            e->acceptProposedAction();
        else
            e->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        const int from = cardIndexOf(e->mimeData());
        // The number comes from the mime data, so it is checked against the cards before use; an
        // unusable one ends the drop without a move.
        if (from < 0 || from >= m_cards.size())
            return true;
        e->acceptProposedAction();
        // The position is relative to the card list, as gapAt() expects. Card 0 dropped just below
        // the centre of card 1 gives gap 2 and ends up as row 1.
        release(from, gapAt(e->position().toPoint().y()));
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}
