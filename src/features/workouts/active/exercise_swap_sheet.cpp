/*
 * Lets the user replace one exercise with another, and holds the JSON helpers behind that choice.
 * Both constructors build the widgets first and then fill the model, either with the alternatives
 * handed in or with library entries filtered by m_group and m_search. In library mode a chip click
 * or typed text changes one of those two fields, and refreshCandidates rebuilds the whole list
 * from m_library. A click on a row ends in pick, which passes the row's JSON object to the
 * callback and closes the enclosing sheet.
 */
#include "features/workouts/active/exercise_swap_sheet.h"

#include "core/theme/theme.h"
#include "features/workouts/active/video_matching.h"
#include "features/workouts/active/workout_run.h"
#include "kit/app_overlay.h"
#include "kit/styled_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace exerciseswap {

QStringList muscleGroups(const QJsonArray& library)
{
    QStringList groups;
    for (const QJsonValue& v : library) {
        const QString g = videomatch::fieldText(v.toObject().value(QStringLiteral("muscle_group")));
        // Empty groups must stay out, because an empty chip value already means "no group filter";
        // letting one in would give a second, unlabelled chip that shows everything.
        if (!g.isEmpty() && !groups.contains(g))
            groups.append(g);
    }
    // The case-sensitive order puts capitals before lower-case letters, so "Petto" comes before
    // "addome".
    std::sort(groups.begin(), groups.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; });
    return groups;
}

QList<QJsonObject> candidates(const QJsonArray& library, const QString& exerciseName,
                              const QString& group, const QString& searchLower)
{
    QList<QJsonObject> out;
    for (const QJsonValue& v : library) {
        const QJsonObject item = v.toObject();
        const QString name = videomatch::fieldText(item.value(QStringLiteral("name")));
        // The comparison is exact, so for "Squat" an entry named "squat" stays in the list.
        if (name == exerciseName)
            continue;
        if (!group.isEmpty() &&
            videomatch::fieldText(item.value(QStringLiteral("muscle_group"))) != group)
            continue;
        // Only the name is lowered here, so the caller must lower the search text itself: "pan"
        // finds "Panca piana", while "Pan" would find nothing.
        if (!searchLower.isEmpty() && !name.toLower().contains(searchLower))
            continue;
        out.append(item);
    }
    return out;
}

QJsonObject swapped(const QJsonObject& exercise, const QString& name, const QString& muscleGroup)
{
    // The work is done on a copy, so the caller's record keeps its old name and performance.
    QJsonObject record = exercise;
    record.insert(QStringLiteral("name"), name);
    record.insert(QStringLiteral("muscle_group"), muscleGroup);
    // The number of fresh entries comes from the exercise being replaced: with 4 planned sets the
    // new performance array holds 4 entries, with 0 it is empty. The insert overwrites the old
    // array, so no logged set carries over to the new exercise.
    QJsonArray entries;
    for (int i = 0; i < workoutrun::plannedSets(exercise); ++i)
        entries.append(workoutrun::newSetEntry());
    record.insert(QStringLiteral("performance"), entries);
    return record;
}

} // namespace exerciseswap

namespace {

constexpr int kSwapRowHeight = 52;

class SwapRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // Each row is 58 high: 52 for the card and 6 for the gap below it, which paint takes off
        // again. The two 6s must stay equal.
        return QSize(option.rect.width(), kSwapRowHeight + 6);
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect r = option.rect.adjusted(0, 0, 0, -6);
        // The view paints its rows with a shared painter, so the pen, brush and font set here have
        // to be undone before the next row.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(AppColors::withOpacity(AppColors::primary, option.state & QStyle::State_MouseOver ? 0.14 : 0.06));
        p->drawRoundedRect(r, 12, 12);
        const QString muscle = index.data(Qt::UserRole).toString();
        p->setPen(AppColors::text);
        p->setFont(AppTheme::font(14, 600));
        // Without a muscle the name is centred over the full 52 of height. With one, the name
        // takes 8 to 28 and the muscle 28 to 44, leaving 8 free below. Both cases keep 14 on the
        // left and 40 on the right for the arrow, so a row 324 wide leaves 270 for text before it
        // is elided.
        const QRect nameRect = muscle.isEmpty() ? r.adjusted(14, 0, -40, 0)
                                                : QRect(r.left() + 14, r.top() + 8, r.width() - 54, 20);
        p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, nameRect.width()));
        if (!muscle.isEmpty()) {
            p->setPen(AppColors::grey500);
            p->setFont(AppTheme::font(11, 400));
            p->drawText(QRect(r.left() + 14, r.top() + 28, r.width() - 54, 16),
                        Qt::AlignLeft | Qt::AlignVCenter, muscle);
        }
        p->setPen(AppColors::primary);
        p->setFont(AppTheme::font(16, 700));
        p->drawText(QRect(r.right() - 36, r.top(), 28, r.height()), Qt::AlignCenter,
                    QStringLiteral("\u21C4"));
        p->restore();
    }
};

QString swapChipStyle(bool selected)
{
    // HexArgb keeps the alpha channel in the style sheet; a plain colour name would drop it and
    // turn the faint white of an unselected chip solid.
    return QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:14px;"
                          "padding:4px 12px;}")
        .arg((selected ? AppColors::primary : AppColors::white(0.06)).name(QColor::HexArgb),
             (selected ? AppColors::onPrimary : AppColors::grey500).name(QColor::HexArgb));
}

} // namespace

void SwapCandidateModel::setItems(QList<QJsonObject> items, QString muscleKey)
{
    // Items and key are replaced together inside one reset, because data reads the muscle through
    // the key: alternatives store it under "muscle", library entries under "muscle_group".
    beginResetModel();
    m_items = std::move(items);
    m_muscleKey = std::move(muscleKey);
    endResetModel();
}

int SwapCandidateModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has no children, so a valid parent must report zero rows.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant SwapCandidateModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const QJsonObject& item = m_items[index.row()];
    if (role == Qt::DisplayRole)
        return videomatch::fieldText(item.value(QStringLiteral("name")));
    if (role == Qt::UserRole)
        return videomatch::fieldText(item.value(m_muscleKey));
    return {};
}

ExerciseSwapPanel::ExerciseSwapPanel(const QString& exerciseName, QList<QJsonObject> alternatives,
                                     Choose choose, QWidget* parent)
    : QWidget(parent)
    , m_exerciseName(exerciseName)
    , m_choose(std::move(choose))
{
    // buildFrame creates m_model, so it has to run before setItems. m_libraryMode is still false
    // here, which leaves out the search field and the chips.
    buildFrame(exerciseName);
    m_model->setItems(std::move(alternatives), QStringLiteral("muscle"));
}

ExerciseSwapPanel::ExerciseSwapPanel(const QString& exerciseName, const QJsonArray& library,
                                     const QString& muscleGroup, Choose choose, QWidget* parent)
    : QWidget(parent)
    , m_libraryMode(true)
    , m_exerciseName(exerciseName)
    , m_library(library)
    , m_group(muscleGroup)
    , m_choose(std::move(choose))
{
    // The mode and the library must be set before this call, since the chips are built from them.
    // The refresh then highlights the chip of the given group. An empty group selects "Tutti", and
    // a group that no entry has highlights no chip and leaves the list empty.
    buildFrame(exerciseName);
    refreshCandidates();
}

void ExerciseSwapPanel::buildFrame(const QString& exerciseName)
{
    setObjectName(QStringLiteral("exerciseSwapPanel"));
    setAccessibleName(QStringLiteral("Sostituisci esercizio"));
    setFixedWidth(360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 18);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(QStringLiteral("\u21C4"), this);
    icon->setFont(AppTheme::font(18, 700));
    StyledText::setTextColour(icon, AppColors::primary);
    header->addWidget(icon);
    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("swapTitle"));
    title->setFont(AppTheme::font(16, 700));
    // The font is set before measuring, as the cut at 260 pixels depends on its metrics. The
    // tooltip keeps the full text for long names.
    const QString full = QStringLiteral("Sostituisci \"") + exerciseName + QLatin1Char('"');
    title->setText(title->fontMetrics().elidedText(full, Qt::ElideRight, 260));
    title->setToolTip(full);
    header->addWidget(title, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("swapClose"));
    close->setText(QStringLiteral("\u2715"));
    close->setStyleSheet(QStringLiteral("QToolButton{color:%1;background:transparent;border:none;}")
                             .arg(AppColors::grey500.name()));
    // The sheet is looked up at click time, since the panel may not be inside one yet while it is
    // being built.
    connect(close, &QToolButton::clicked, this, [this] {
        if (auto* sheet = AppSheet::of(this))
            sheet->close();
    });
    header->addWidget(close);
    column->addLayout(header);

    if (m_libraryMode) {
        auto* search = new QLineEdit(this);
        search->setObjectName(QStringLiteral("swapSearch"));
        search->setPlaceholderText(QStringLiteral("Cerca esercizio..."));
        search->addAction(QIcon(), QLineEdit::LeadingPosition);
        connect(search, &QLineEdit::textChanged, this, [this](const QString& t) {
            m_search = t.toLower();
            refreshCandidates();
        });
        column->addWidget(search);

        auto* chipsArea = new QScrollArea(this);
        chipsArea->setFrameShape(QFrame::NoFrame);
        chipsArea->setFixedHeight(44);
        chipsArea->setWidgetResizable(true);
        chipsArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* chipsRow = new QWidget(chipsArea);
        auto* chipsLayout = new QHBoxLayout(chipsRow);
        chipsLayout->setContentsMargins(0, 0, 0, 0);
        chipsLayout->setSpacing(8);
        // "Tutti" carries an empty value, which candidates treats as every group.
        QList<QPair<QString, QString>> chips{{QStringLiteral("Tutti"), QString()}};
        for (const QString& g : exerciseswap::muscleGroups(m_library))
            chips.append({g, g});
        for (const auto& [label, value] : chips) {
            auto* chip = new QPushButton(label, chipsRow);
            chip->setObjectName(QStringLiteral("swapChip"));
            // refreshCandidates reads this property back to find the selected chip, so it must
            // hold the same value the click stores in m_group.
            chip->setProperty("chipValue", value);
            chip->setCursor(Qt::PointingHandCursor);
            // The capture copies the value under its own name, because a structured binding can be
            // captured directly only from C++20 on.
            connect(chip, &QPushButton::clicked, this, [this, value = value] {
                m_group = value;
                refreshCandidates();
            });
            chipsLayout->addWidget(chip);
            m_chips.append(chip);
        }
        chipsLayout->addStretch(1);
        chipsArea->setWidget(chipsRow);
        column->addWidget(chipsArea);
    }

    m_model = new SwapCandidateModel(this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("swapList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new SwapRowDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The minimum is three rows, 3 * 58 = 174. The maximum is 350 in library mode and 450
    // otherwise, the difference making room for the search field and the chips.
    m_list->setMinimumHeight(3 * (kSwapRowHeight + 6));
    m_list->setMaximumHeight(m_libraryMode ? 520 - 170 : 520 - 70);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& i) { pick(i.row()); });
    column->addWidget(m_list, 1);
}

void ExerciseSwapPanel::refreshCandidates()
{
    // All chips are restyled, so the previously selected one loses its highlight. This method must
    // stay limited to library mode: called for alternatives, it would replace them with a filter
    // over an empty library.
    for (QPushButton* chip : std::as_const(m_chips))
        chip->setStyleSheet(swapChipStyle(chip->property("chipValue").toString() == m_group));
    m_model->setItems(exerciseswap::candidates(m_library, m_exerciseName, m_group, m_search),
                      QStringLiteral("muscle_group"));
}

void ExerciseSwapPanel::pick(int row)
{
    // An invalid index gives row -1, which is ignored like a row past the end.
    if (row < 0 || row >= m_model->items().size())
        return;
    // Entry, callback, mode and sheet are read into locals first, so no member of the panel is
    // used after the callback has run, even if that callback changes the model or the panel.
    const QJsonObject entry = m_model->items()[row];
    const Choose choose = m_choose;
    const bool alternative = !m_libraryMode;
    AppSheet* sheet = AppSheet::of(this);
    if (choose)
        choose(entry, alternative);
    if (sheet)
        sheet->close();
}
