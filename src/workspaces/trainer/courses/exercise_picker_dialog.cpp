/*
 * Shows an exercise library beside an ordered, editable selection and hands that selection back as
 * a JSON array on confirmation. The filter chips and the search text feed refreshLibrary, which
 * lists the matching entries and records in m_visible where each came from; a click on a row goes
 * through that map into m_selected. Adding, removing and moving change m_selected and then call
 * rebuildSelected, which recreates the rows with fresh positions. Edits in the number fields write
 * into m_selected without a rebuild. Removals and drops are queued, because the rebuild destroys
 * the button or drag controller that reported them.
 */
#include "workspaces/trainer/courses/exercise_picker_dialog.h"

#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/drag_controller.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/search_icon.h"
#include "kit/styled_text.h"
#include "workspaces/trainer/courses/courses_widgets.h"
#include "workspaces/trainer/workouts/workouts_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace cui = coursesui;

namespace {

// One constant for both sides, so the handles and the drop targets registered in rebuildSelected
// carry the same kind.
const char* const kPickerDragKind = "courseExercise";

// A library row: name, muscle group under it, the add glyph at the right.
class PickerLibraryDelegate : public QStyledItemDelegate {
public:
    PickerLibraryDelegate(const QColor& accent, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_accent(accent)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // The fixed height of 52 fits the offsets in paint: 2 pixels go at the top and bottom,
        // which leaves 48 for the two text lines.
        return {option.rect.width(), 52};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // refreshLibrary joins name and muscle group with a tab. value() below returns an empty
        // string for a missing part, so a text without a tab still paints.
        const QStringList parts = index.data(Qt::DisplayRole).toString().split(QLatin1Char('\t'));
        // The painter is shared between the rows, so its font and pen are put back at the end.
        p->save();
        const QRect r = option.rect.adjusted(0, 2, 0, -2);
        if (option.state & QStyle::State_MouseOver)
            p->fillRect(r, AppColors::white(0.04));
        QFont f = p->font();
        f.setPixelSize(13);
        f.setWeight(QFont::DemiBold);
        p->setFont(f);
        p->setPen(AppColors::text);
        // The 48 pixels taken off the width keep the text clear of the add glyph. In a row 300
        // wide the text runs from 8 to 260 and the glyph's box starts at 263.
        p->drawText(QRect(r.left() + 8, r.top() + 6, r.width() - 48, 18), Qt::AlignLeft | Qt::AlignVCenter, parts.value(0));
        f.setPixelSize(11);
        f.setWeight(QFont::Normal);
        p->setFont(f);
        p->setPen(AppColors::grey500);
        p->drawText(QRect(r.left() + 8, r.top() + 26, r.width() - 48, 16), Qt::AlignLeft | Qt::AlignVCenter, parts.value(1));
        f.setPixelSize(20);
        f.setWeight(QFont::Bold);
        p->setFont(f);
        p->setPen(m_accent);
        p->drawText(QRect(r.right() - 36, r.top(), 28, r.height()), Qt::AlignCenter, QStringLiteral("+"));
        p->restore();
    }

private:
    QColor m_accent;
};

// The grip of a row: it keeps its presses, so a drag never reaches the rows or the sheet below.
class PickerHandle : public QLabel {
public:
    PickerHandle(QWidget* parent)
        : QLabel(QStringLiteral("⋮⋮"), parent)
    {
        setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 14px; font-weight: 700; background: transparent; }")
                          .arg(AppColors::grey500.name()));
        setCursor(Qt::OpenHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
};

// Adds a small caption with a number field under it to the given row layout and returns the field,
// so that the caller can connect it. The stretch of 1 gives the fields of a row equal shares of
// the width.
QLineEdit* miniInput(const QString& label, int value, QWidget* parent, QHBoxLayout* into)
{
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addWidget(StyledText::label(label, 10, 700, AppColors::grey500, box,
                                     StyledText::Option::fontInSheet));
    auto* e = new QLineEdit(QString::number(value), box);
    e->setObjectName(QStringLiteral("mini_") + label);
    e->setFixedHeight(30);
    e->setAlignment(Qt::AlignCenter);
    // This is a hint for on-screen keyboards and does not block other characters, so the text
    // still has to go through miniValue.
    e->setInputMethodHints(Qt::ImhDigitsOnly);
    e->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: none; border-radius: 8px; font-size: 13px; padding: 0; }")
                         .arg(AppColors::text.name(), AppColors::white(0.06).name(QColor::HexArgb)));
    col->addWidget(e);
    into->addWidget(box, 1);
    return e;
}

// A missing key or a value of another type, such as the string "12", gives the fallback. A
// fraction is cut, so 12.7 becomes 12.
int entryValue(const QJsonObject& e, const char* key, int fallback)
{
    const QJsonValue v = e.value(QLatin1String(key));
    return v.isDouble() ? int(v.toDouble()) : fallback;
}

} // namespace

// Works on its own copy of the selection, so the caller's list stays as it was and changes leave
// through the confirm button. The widgets are built first and filled at the end by setFilter and
// rebuildSelected.
ExercisePickerDialog::ExercisePickerDialog(const courses::CourseType& type, const QList<QJsonObject>& selected,
                                           QJsonArray library, QWidget* parent)
    : QWidget(parent)
    , m_accent(type.main)
    , m_selected(selected)
    , m_library(std::move(library))
{
    setObjectName(QStringLiteral("ExercisePickerDialog"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 14, 16, 16);
    root->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new IconsaxIcon(QStringLiteral("dumbbell"), 20, m_accent, this));
    head->addWidget(StyledText::label(QStringLiteral("Gestisci Esercizi"), 17, 700, AppColors::text,
                                      this, StyledText::Option::fontInSheet));
    m_badge =
        StyledText::label(QString(), 12, 700, m_accent, this, StyledText::Option::fontInSheet);
    m_badge->setObjectName(QStringLiteral("pickerCount"));
    // Appended to the sheet the label already has, because setting a new one would drop the rules
    // it came with.
    m_badge->setStyleSheet(m_badge->styleSheet() + QStringLiteral(" QLabel { background: %1; border-radius: 9px; padding: 2px 8px; }")
                                                       .arg(AppColors::withOpacity(m_accent, 0.15).name(QColor::HexArgb)));
    head->addWidget(m_badge);
    head->addStretch(1);
    m_close = workoutsui::closeButton(QStringLiteral("pickerClose"), this);
    // Closes without passing a value, unlike the confirm button. Outside an AppSheet the click
    // does nothing.
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (AppSheet* s = AppSheet::of(this))
            s->close();
    });
    head->addWidget(m_close);
    root->addLayout(head);

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    auto* lib = new QWidget(this);
    auto* lc = new QVBoxLayout(lib);
    lc->setContentsMargins(0, 0, 12, 0);
    lc->setSpacing(10);
    lc->addWidget(StyledText::label(QStringLiteral("LIBRERIA ESERCIZI"), 11, 700,
                                    AppColors::grey500, lib, StyledText::Option::fontInSheet));
    auto* chipScroll = new QScrollArea(lib);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setFixedHeight(40);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* chipRow = new QWidget;
    chipRow->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* cr = new QHBoxLayout(chipRow);
    cr->setContentsMargins(0, 0, 0, 0);
    cr->setSpacing(6);
    // m_chips is filled in the order of libraryFilters(), and setFilter relies on that to pair a
    // chip with its key by index.
    for (const auto& f : courses::libraryFilters()) {
        auto* c = cui::chip(f.second, chipRow);
        c->setObjectName(QStringLiteral("pickerChip_") + f.first);
        // Copied so that the click handler owns its key after the loop has moved on.
        const QString key = f.first;
        connect(c, &QPushButton::clicked, this, [this, key] { setFilter(key); });
        cr->addWidget(c);
        m_chips << c;
    }
    // Set once the chips are in place, because the row is not resizable by the scroll area and
    // takes its size from its layout's hint. The scroll area owns the row from here.
    chipScroll->setWidget(chipRow);
    lc->addWidget(chipScroll);
    m_search = new QLineEdit(lib);
    m_search->setObjectName(QStringLiteral("pickerSearch"));
    m_search->setPlaceholderText(QStringLiteral("Cerca..."));
    addSearchIcon(m_search, 14, AppColors::textSecondary);
    m_search->setFixedHeight(38);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: none; border-radius: 12px; padding: 0 10px; }")
                                .arg(AppColors::text.name(), AppColors::white(0.05).name(QColor::HexArgb)));
    // Runs on each change of the text, so the list narrows while typing; the chosen chip stays in
    // force.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_query = t;
        refreshLibrary();
    });
    lc->addWidget(m_search);
    // Page 0 is the list and page 1 the text for no matches; refreshLibrary switches by these
    // indexes, so the order of the addWidget calls matters.
    m_libraryStack = new QStackedWidget(lib);
    m_libraryModel = new QStringListModel(this);
    m_libraryView = new QListView(m_libraryStack);
    m_libraryView->setObjectName(QStringLiteral("pickerLibrary"));
    m_libraryView->setFrameShape(QFrame::NoFrame);
    m_libraryView->setMouseTracking(true);
    m_libraryView->setSelectionMode(QAbstractItemView::NoSelection);
    // QStringListModel items are editable, so without this a double-click could open an editor on
    // the tab-joined text.
    m_libraryView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_libraryView->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_libraryView->setItemDelegate(new PickerLibraryDelegate(m_accent, m_libraryView));
    m_libraryView->setModel(m_libraryModel);
    connect(m_libraryView, &QListView::clicked, this, [this](const QModelIndex& i) { addExercise(i.row()); });
    m_libraryStack->addWidget(m_libraryView);
    auto* none =
        StyledText::label(QStringLiteral("Nessun esercizio trovato"), 13, 500, AppColors::grey500,
                          m_libraryStack, StyledText::Option::fontInSheet);
    none->setAlignment(Qt::AlignCenter);
    m_libraryStack->addWidget(none);
    lc->addWidget(m_libraryStack, 1);
    body->addWidget(lib, 1);

    m_divider = new QWidget(this);
    m_divider->setFixedWidth(1);
    m_divider->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::white(0.08).name(QColor::HexArgb)));
    body->addWidget(m_divider);

    m_selectedPanel = new QWidget(this);
    auto* sc = new QVBoxLayout(m_selectedPanel);
    sc->setContentsMargins(12, 0, 0, 0);
    sc->setSpacing(10);
    auto* sh = new QHBoxLayout;
    sh->addWidget(StyledText::label(QStringLiteral("ESERCIZI SELEZIONATI"), 11, 700,
                                    AppColors::grey500, m_selectedPanel,
                                    StyledText::Option::fontInSheet),
                  1);
    sh->addWidget(StyledText::label(QStringLiteral("Trascina per riordinare"), 11, 400,
                                    AppColors::textHint, m_selectedPanel,
                                    StyledText::Option::fontInSheet));
    sc->addLayout(sh);
    // Page 0 is the hint for an empty selection and page 1 the rows, the order rebuildSelected
    // counts on.
    m_selectedStack = new QStackedWidget(m_selectedPanel);
    auto* hint =
        StyledText::label(QStringLiteral("←  Seleziona esercizi dalla libreria"), 13, 500,
                          AppColors::grey500, m_selectedStack, StyledText::Option::fontInSheet);
    hint->setAlignment(Qt::AlignCenter);
    m_selectedStack->addWidget(hint);
    auto* scroll = new QScrollArea(m_selectedStack);
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the rows follow the width of the panel and lets their container grow as entries are
    // added.
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_rows = new QWidget;
    m_rows->setObjectName(QStringLiteral("pickerRows"));
    // The id selector keeps the transparent background from cascading into the rows.
    m_rows->setStyleSheet(QStringLiteral("QWidget#pickerRows { background: transparent; }"));
    new QVBoxLayout(m_rows);
    m_rows->layout()->setContentsMargins(0, 0, 0, 0);
    m_rows->layout()->setSpacing(8);
    scroll->setWidget(m_rows);
    m_selectedStack->addWidget(scroll);
    sc->addWidget(m_selectedStack, 1);
    body->addWidget(m_selectedPanel, 1);
    root->addLayout(body, 1);

    m_confirm = new QPushButton(this);
    m_confirm->setObjectName(QStringLiteral("pickerConfirm"));
    m_confirm->setMinimumHeight(46);
    m_confirm->setCursor(Qt::PointingHandCursor);
    m_confirm->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 14px;"
                                            " font-size: 14px; font-weight: 800; }")
                                 .arg(AppColors::onPrimary.name(), m_accent.name()));
    // The array follows the order of m_selected, which is the order on screen. An empty selection
    // can be confirmed too and passes an empty array, whereas the close button passes nothing.
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        QJsonArray out;
        for (const QJsonObject& e : m_selected)
            out.append(e);
        if (AppSheet* s = AppSheet::of(this))
            s->close(QVariant(out));
    });
    root->addWidget(m_confirm);

    // Applying the current filter again styles the chips for the first time and fills the library.
    // Both calls need the widgets created above, so they come last.
    setFilter(m_filter);
    rebuildSelected();
}

// Asks for 80 % of the height of the surrounding window, so a window 900 high gives 720. When the
// dialog is itself the window, its own height would feed back into the hint, so 600 is used
// instead.
QSize ExercisePickerDialog::sizeHint() const
{
    const QWidget* w = window();
    const int h = w && w != this ? int(w->height() * 0.8) : 600;
    return {700, h};
}

bool ExercisePickerDialog::showsSelectedPanel() const
{
    // isHidden() reads the panel's own flag, so the answer also holds while the dialog has not
    // been shown yet; isVisible() would then be false either way.
    return !m_selectedPanel->isHidden();
}

// The width of the whole window decides, not that of the dialog, and at exactly kSidePanelAbove
// the panel is still hidden. Hiding leaves m_selected alone: library clicks still add, and the
// badge and confirm button keep showing the count.
void ExercisePickerDialog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool side = window() && window()->width() > kSidePanelAbove;
    m_selectedPanel->setVisible(side);
    m_divider->setVisible(side);
}

// Names of the entries that pass the current filter and search, in the order of the list.
QStringList ExercisePickerDialog::libraryNames() const
{
    QStringList out;
    for (int i : m_visible)
        out << m_library.at(i).toObject().value(QLatin1String("name")).toString();
    return out;
}

// Restyles every chip, so the one chosen before loses its tint, then lists again with the search
// text still applied.
void ExercisePickerDialog::setFilter(const QString& key)
{
    m_filter = key;
    for (int i = 0; i < m_chips.size(); ++i)
        cui::styleChip(m_chips.at(i), courses::libraryFilters().at(i).first == m_filter, m_accent);
    refreshLibrary();
}

// m_visible and rows grow together, so a row number in the view is also an index into m_visible.
// If entries 1 and 4 of the library pass, m_visible is {1, 4} and row 1 stands for library entry
// 4.
void ExercisePickerDialog::refreshLibrary()
{
    m_visible.clear();
    QStringList rows;
    for (int i = 0; i < m_library.size(); ++i) {
        const QJsonObject e = m_library.at(i).toObject();
        if (!courses::passesLibrary(e, m_filter, m_query))
            continue;
        m_visible << i;
        rows << e.value(QLatin1String("name")).toString() + QLatin1Char('\t') +
                    e.value(QLatin1String("muscle_group")).toString();
    }
    m_libraryModel->setStringList(rows);
    m_libraryStack->setCurrentIndex(rows.isEmpty() ? 1 : 0);
}

// libraryRow is a row of the filtered list, not an index into m_library, and is translated through
// m_visible. Nothing looks for duplicates, so clicking an exercise twice adds two entries with
// their own values.
void ExercisePickerDialog::addExercise(int libraryRow)
{
    if (libraryRow < 0 || libraryRow >= m_visible.size())
        return;
    m_selected.append(courses::pickerEntry(m_library.at(m_visible.at(libraryRow)).toObject()));
    rebuildSelected();
}

// The call arrives queued, so the position is checked against the list as it is when it runs. The
// rebuild then renumbers the rows after the gap.
void ExercisePickerDialog::removeExercise(int position)
{
    if (position < 0 || position >= m_selected.size())
        return;
    m_selected.removeAt(position);
    rebuildSelected();
}

// Positions are those of the list before the move. A drop on the end zone passes the size of the
// list as to, one past the last entry.
void ExercisePickerDialog::moveExercise(int from, int to)
{
    courses::moveEntry(m_selected, from, to);
    rebuildSelected();
}

// Holds the sets, reps and duration fields in that order, or an empty list for a position that
// does not exist. The pointers last until the next rebuild, so they should not be kept.
QList<QLineEdit*> ExercisePickerDialog::miniInputs(int position) const
{
    return m_inputs.value(position);
}

void ExercisePickerDialog::refreshCounts()
{
    m_badge->setText(QString::number(m_selected.size()));
    m_confirm->setText(QStringLiteral("✓  Conferma (%1)").arg(m_selected.size()));
}

// Recreates every row from m_selected instead of patching the old ones. The handlers capture the
// position i by value, so any change of order or length has to come through here, or they would
// act on the wrong entry.
void ExercisePickerDialog::rebuildSelected()
{
    refreshCounts();
    // The rows of the last build go with their drag controller.
    delete m_drag;
    // The old controller is deleted before the rows, since its sources and targets refer to their
    // widgets. This is also why a drop must not call moveExercise directly: it would delete the
    // controller during its own callback.
    m_drag = new DragController(this);
    m_handles.clear();
    m_positions.clear();
    m_inputs.clear();
    m_removes.clear();
    // Empties the layout completely, including the end zone and the trailing stretch; the stretch
    // has no widget, so just its item is deleted.
    while (QLayoutItem* item = m_rows->layout()->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater() waits for the event loop, so the old row is hidden now to keep it from
            // showing among the new ones.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_selectedStack->setCurrentIndex(m_selected.isEmpty() ? 0 : 1);
    // The cast holds because the constructor installs a QVBoxLayout on m_rows.
    auto* col = static_cast<QVBoxLayout*>(m_rows->layout());
    const QString dragKind = QString::fromLatin1(kPickerDragKind);
    for (int i = 0; i < m_selected.size(); ++i) {
        // The reference is for this pass alone; the handlers below look the entry up by position,
        // as later changes to the list can move it.
        const QJsonObject& e = m_selected.at(i);
        auto* row = new QWidget(m_rows);
        row->setObjectName(QStringLiteral("exercise_%1_%2").arg(i).arg(e.value(QLatin1String("name")).toString()));
        row->setAttribute(Qt::WA_StyledBackground);
        // Spaces become underscores, because in a selector a space would end the id. Position 0
        // with "Bench Press" gives exercise_0_Bench_Press, and the same name is set on the row
        // below so that the rule matches.
        row->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border-radius: 12px; }")
                               .arg(row->objectName().replace(QLatin1Char(' '), QLatin1Char('_')),
                                    AppColors::white(0.04).name(QColor::HexArgb)));
        row->setObjectName(row->objectName().replace(QLatin1Char(' '), QLatin1Char('_')));
        auto* rc = new QVBoxLayout(row);
        rc->setContentsMargins(10, 8, 10, 8);
        auto* top = new QHBoxLayout;
        auto* handle = new PickerHandle(row);
        handle->setObjectName(QStringLiteral("dragHandle"));
        top->addWidget(handle);
        auto* pos = StyledText::label(QString::number(i + 1), 12, 700, m_accent, row,
                                      StyledText::Option::fontInSheet);
        pos->setObjectName(QStringLiteral("positionBadge"));
        pos->setFixedSize(22, 22);
        pos->setAlignment(Qt::AlignCenter);
        top->addWidget(pos);
        top->addWidget(StyledText::label(e.value(QLatin1String("name")).toString(), 13, 600,
                                         AppColors::text, row, StyledText::Option::fontInSheet),
                       1);
        auto* remove = workoutsui::closeButton(QStringLiteral("pickerRemove"), row);
        connect(remove, &QPushButton::clicked, this, [this, i] {
            // Queued so that the click has finished before the rebuild disposes of this button and
            // its row.
            QMetaObject::invokeMethod(this, [this, i] { removeExercise(i); }, Qt::QueuedConnection);
        });
        top->addWidget(remove);
        rc->addLayout(top);
        auto* minis = new QHBoxLayout;
        minis->setSpacing(8);
        QList<QLineEdit*> inputs;
        // The fallbacks fill a field whose key is missing or not a number, and the same values go
        // to miniValue when the text changes.
        const struct {
            const char* label;
            const char* key;
            int fallback;
        } fields[] = {{"Serie", "sets", 3}, {"Ripetizioni", "reps", 10}, {"Sec", "duration", 60}};
        for (const auto& f : fields) {
            QLineEdit* in = miniInput(QString::fromLatin1(f.label), entryValue(e, f.key, f.fallback), row, minis);
            const QString key = QString::fromLatin1(f.key);
            const int fallback = f.fallback;
            // Connected after the field got its first text, so building a row does not write to
            // m_selected. A corrected text fires the signal again: if "007" is read as 7, the
            // field is set to "7", and the second call finds text and value equal and stops. No
            // rebuild happens, so the field being typed in survives.
            connect(in, &QLineEdit::textChanged, this, [this, i, in, key, fallback](const QString& text) {
                const int v = courses::miniValue(text, fallback);
                m_selected[i].insert(key, v);
                // The field shows the stored value.
                if (text != QString::number(v))
                    in->setText(QString::number(v));
            });
            inputs << in;
        }
        rc->addLayout(minis);
        col->addWidget(row);
        // The position travels as the drag's payload and comes back as from in the drop callback.
        // Dragging row 0 onto row 2 ends in moveExercise(0, 2).
        m_drag->addSource(handle, dragKind, [i] { return QVariant(i); });
        m_drag->addTarget(row, dragKind, [row](bool on) { row->setProperty("dropHover", on); },
                          [this, i](const QVariant& from) {
                              const int f = from.toInt();
                              QMetaObject::invokeMethod(this, [this, f, i] { moveExercise(f, i); }, Qt::QueuedConnection);
                          });
        // The four lists are filled once per row, so the same index in each belongs to the same
        // entry.
        m_handles << handle;
        m_positions << pos;
        m_inputs << inputs;
        m_removes << remove;
    }
    // Below the last row: a drop there moves the entry to the end.
    m_endZone = new QWidget(m_rows);
    m_endZone->setObjectName(QStringLiteral("pickerEndZone"));
    m_endZone->setMinimumHeight(48);
    col->addWidget(m_endZone);
    const int end = int(m_selected.size());
    m_drag->addTarget(m_endZone, dragKind, nullptr, [this, end](const QVariant& from) {
        const int f = from.toInt();
        QMetaObject::invokeMethod(this, [this, f, end] { moveExercise(f, end); }, Qt::QueuedConnection);
    });
    // Takes up the spare height, so a few rows stay at the top instead of spreading over the
    // panel.
    col->addStretch(1);
}
