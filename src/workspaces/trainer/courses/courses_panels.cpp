// The three panels of the courses screen: the course list, the participants of the selected
// course and the course exercise library.
#include "workspaces/trainer/courses/trainer_courses_screen.h"

#include "core/theme/theme.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/search_icon.h"
#include "kit/shimmer.h"
#include "kit/styled_text.h"
#include "workspaces/trainer/courses/course_rules.h"
#include "workspaces/trainer/courses/courses_list_models.h"
#include "workspaces/trainer/courses/courses_widgets.h"
#include "workspaces/trainer/settings/settings_widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace cui = coursesui;

namespace {

// One participant: a round avatar with the initial, then the name.
class ParticipantRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The 32 pixel avatar with 8 pixels above and below it.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {1, 48};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The row is one string, the initial and the name joined by a tab in
        // refreshParticipants(). value() gives an empty text when a part is missing.
        const QStringList parts = index.data(Qt::DisplayRole).toString().split(QLatin1Char('\t'));
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        const QRectF avatar(r.left() + 2, r.top() + 8, 32, 32);
        p->setPen(Qt::NoPen);
        p->setBrush(AppColors::withOpacity(AppColors::primary, 0.18));
        p->drawEllipse(avatar);
        // Starts from the view's font and changes only size and weight, first bold for the initial
        // and then normal for the name.
        QFont f = p->font();
        f.setPixelSize(13);
        f.setWeight(QFont::Bold);
        p->setFont(f);
        p->setPen(AppColors::primary);
        p->drawText(avatar, Qt::AlignCenter, parts.value(0));
        f.setWeight(QFont::Normal);
        p->setFont(f);
        p->setPen(AppColors::text);
        p->drawText(QRect(r.left() + 46, r.top(), r.width() - 46, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                    parts.value(1));
        p->restore();
    }
};

// The sheet is tied to the object name, so its background and rounded corners do not spread to the
// widgets inside the panel. The colour is written with its alpha, which the default form of
// QColor::name() would drop.
QWidget* panelBox(QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("coursesPanel"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("QWidget#coursesPanel { background: %1; border-radius: 20px; }")
                           .arg(AppColors::white(0.03).name(QColor::HexArgb)));
    return box;
}

// Wraps its text, so a message longer than the panel is wide continues on a new line.
QLabel* centredGrey(const QString& text, QWidget* parent)
{
    auto* l = StyledText::label(text, 13, 500, AppColors::grey500, parent,
                                StyledText::Option::fontInSheet);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    return l;
}

// Shared look of the participant and library lists. Selection is off because the rows only
// display, and the transparent background lets the panel's colour through. The caller adds the
// delegate and the model.
QListView* plainList(QWidget* parent)
{
    auto* v = new QListView(parent);
    v->setFrameShape(QFrame::NoFrame);
    v->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    v->setSelectionMode(QAbstractItemView::NoSelection);
    v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    v->viewport()->setAutoFillBackground(false);
    return v;
}

} // namespace

// Builds the widgets only; the courses and the text of the empty page come from refreshList(),
// which needs the stack, model and label created here.
QWidget* TrainerCoursesScreen::buildCoursesPanel(QWidget* parent)
{
    auto* box = panelBox(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(14, 14, 14, 4);
    col->setSpacing(12);
    auto* seg = new QWidget(box);
    seg->setObjectName(QStringLiteral("courseSegments"));
    seg->setAttribute(Qt::WA_StyledBackground);
    seg->setStyleSheet(QStringLiteral("QWidget#courseSegments { background: %1; border-radius: 12px; }")
                           .arg(AppColors::white(0.04).name(QColor::HexArgb)));
    auto* sl = new QHBoxLayout(seg);
    sl->setContentsMargins(3, 3, 3, 3);
    sl->setSpacing(3);
    const QStringList names = {QStringLiteral("I miei corsi"), QStringLiteral("Corsi condivisi")};
    // The button's position is the tab number: 0 for own courses and 1 for shared ones, as
    // refreshList() tests it.
    for (int i = 0; i < 2; ++i) {
        auto* b = new QPushButton(names.at(i), seg);
        b->setObjectName(QStringLiteral("courseTab%1").arg(i));
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QPushButton::clicked, this, [this, i] { setListTab(i); });
        sl->addWidget(b, 1);
        m_listTabs << b;
    }
    // Styled after the loop, once both buttons are in m_listTabs.
    cui::styleSegments(m_listTabs, m_listTab);
    col->addWidget(seg);

    m_listStack = new QStackedWidget(box);
    m_courseModel = new CourseListModel(this);
    m_courseView = new CourseListView(m_listStack);
    m_courseView->setObjectName(QStringLiteral("courseList"));
    // A view does not take ownership of its delegate or model, so the delegate gets the view as
    // parent and the model gets the screen.
    m_courseView->setItemDelegate(new CourseCardDelegate(m_courseView));
    m_courseView->setModel(m_courseModel);
    // The row number refers to the list shown at that moment, headers included, so it has to be
    // resolved through m_courseModel. An empty action means the card itself.
    connect(m_courseView, &CourseListView::actionTapped, this, &TrainerCoursesScreen::onCardAction);
    m_listStack->addWidget(m_courseView);
    auto* empty = new QWidget(m_listStack);
    auto* el = new QVBoxLayout(empty);
    el->setAlignment(Qt::AlignCenter);
    el->addWidget(new IconsaxIcon(QStringLiteral("people"), 40, AppColors::grey600, empty), 0, Qt::AlignHCenter);
    m_empty = centredGrey(QString(), empty);
    m_empty->setObjectName(QStringLiteral("coursesEmpty"));
    el->addWidget(m_empty);
    // Becomes page 1, after the list as page 0; refreshList() and listIsEmpty() rely on these
    // numbers.
    m_listStack->addWidget(empty);
    col->addWidget(m_listStack, 1);
    return box;
}

// Nests two stacks: the outer one chooses between prompt, not found and a course, the inner one
// between the names and the note that there are none. The name label stays above the inner stack,
// so a course without participants still shows its name.
QWidget* TrainerCoursesScreen::buildParticipantsPanel(QWidget* parent)
{
    auto* box = panelBox(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(14, 14, 14, 4);
    col->setSpacing(10);
    col->addWidget(StyledText::label(QStringLiteral("PARTECIPANTI"), 12, 700, AppColors::grey500,
                                     box, StyledText::Option::fontInSheet));
    auto* line = new QWidget(box);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::white(0.06).name(QColor::HexArgb)));
    col->addWidget(line);
    m_partStack = new QStackedWidget(box);
    auto* prompt = new QWidget(m_partStack);
    auto* pl = new QVBoxLayout(prompt);
    pl->setAlignment(Qt::AlignCenter);
    pl->addWidget(centredGrey(QStringLiteral("Seleziona un corso"), prompt));
    pl->addWidget(centredGrey(QStringLiteral("per vedere i partecipanti"), prompt));
    // The three pages must be added in the order of promptPanel, notFoundPanel and listPanel,
    // since refreshParticipants() uses those values as page numbers.
    m_partStack->addWidget(prompt);
    auto* missing = centredGrey(QStringLiteral("Corso non trovato"), m_partStack);
    missing->setObjectName(QStringLiteral("courseNotFound"));
    m_partStack->addWidget(missing);
    auto* list = new QWidget(m_partStack);
    auto* ll = new QVBoxLayout(list);
    ll->setContentsMargins(0, 0, 0, 0);
    m_partName = StyledText::label(QString(), 15, 700, AppColors::text, list,
                                   StyledText::Option::fontInSheet);
    m_partName->setObjectName(QStringLiteral("participantsCourse"));
    ll->addWidget(m_partName);
    m_partListStack = new QStackedWidget(list);
    m_partModel = new QStringListModel(this);
    auto* view = plainList(m_partListStack);
    view->setObjectName(QStringLiteral("participantList"));
    view->setItemDelegate(new ParticipantRowDelegate(view));
    view->setModel(m_partModel);
    m_partListStack->addWidget(view);
    m_noParticipants = centredGrey(QStringLiteral("Nessun partecipante iscritto"), m_partListStack);
    // Page 1 of the inner stack, shown when the course has no participants.
    m_partListStack->addWidget(m_noParticipants);
    ll->addWidget(m_partListStack, 1);
    m_partStack->addWidget(list);
    col->addWidget(m_partStack, 1);
    return box;
}

// Meant to run once per screen: chips are appended to m_chips, and refreshLibrary() looks up a
// filter at each chip's position, so a second run would go past the end of the filters.
QWidget* TrainerCoursesScreen::buildLibraryPanel(QWidget* parent)
{
    auto* box = panelBox(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(14, 14, 14, 4);
    col->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->addWidget(StyledText::label(QStringLiteral("LIBRERIA ESERCIZI"), 12, 700,
                                      AppColors::grey500, box, StyledText::Option::fontInSheet),
                    1);
    m_newExercise = new QPushButton(QStringLiteral("+ Nuovo"), box);
    m_newExercise->setObjectName(QStringLiteral("newCourseExercise"));
    m_newExercise->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                                " font-size: 12px; font-weight: 700; }")
                                     .arg(AppColors::primary.name()));
    head->addWidget(m_newExercise);
    col->addLayout(head);
    auto* chips = new QWidget(box);
    auto* flow = new trainerui::FlowLayout(chips, 6);
    for (const auto& f : courses::libraryFilters()) {
        auto* c = cui::chip(f.second, chips);
        c->setObjectName(QStringLiteral("libraryChip_") + f.first);
        // A copy of the key for the click handler, which runs long after the loop variable is
        // gone.
        const QString key = f.first;
        connect(c, &QPushButton::clicked, this, [this, key] {
            m_filter = key;
            refreshLibrary();
        });
        flow->addWidget(c);
        m_chips << c;
    }
    col->addWidget(chips);
    m_search = new QLineEdit(box);
    m_search->setObjectName(QStringLiteral("librarySearch"));
    m_search->setPlaceholderText(QStringLiteral("Cerca esercizi..."));
    addSearchIcon(m_search, 14, AppColors::textSecondary);
    m_search->setFixedHeight(40);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: none; border-radius: 14px;"
                                           " padding: 0 12px; font-size: 13px; }")
                                .arg(AppColors::text.name(), AppColors::white(0.05).name(QColor::HexArgb)));
    // Filters on each change of the text, typed or set by code, without a delay. The work is done
    // on exercises already held by the model.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_searchText = t;
        refreshLibrary();
    });
    col->addWidget(m_search);
    m_libraryStack = new QStackedWidget(box);
    m_libraryModel = new CourseLibraryModel(this);
    m_libraryView = plainList(m_libraryStack);
    m_libraryView->setObjectName(QStringLiteral("libraryList"));
    m_libraryView->setItemDelegate(new CourseLibraryDelegate(m_libraryView));
    m_libraryView->setModel(m_libraryModel);
    m_libraryStack->addWidget(m_libraryView);
    m_libraryMessage = centredGrey(QString(), m_libraryStack);
    m_libraryMessage->setObjectName(QStringLiteral("libraryMessage"));
    m_libraryStack->addWidget(m_libraryMessage);
    auto* shimmerBox = new QWidget(m_libraryStack);
    auto* sl = new QVBoxLayout(shimmerBox);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->addWidget(new ListShimmer(6, 44, shimmerBox));
    sl->addStretch(1);
    // Page 2, after the list as 0 and the message as 1; refreshLibrary() and libraryState() depend
    // on this order.
    m_libraryStack->addWidget(shimmerBox);
    col->addWidget(m_libraryStack, 1);
    // Has to come last, as it touches the chips, the model, the message label and all three pages.
    // It puts the panel in the state that m_libraryStatus holds at this point.
    refreshLibrary();
    return box;
}

// Reads the page shown, so it tells the result of the last refreshList() and needs the panel to be
// built.
bool TrainerCoursesScreen::listIsEmpty() const
{
    return m_listStack->currentIndex() == 1;
}

// Rebuilds the shown tab from m_courses. It does not touch the participants panel, so a change to
// the selected course's data also needs refreshParticipants().
void TrainerCoursesScreen::refreshList()
{
    const QString user = userId();
    const QList<QJsonObject> shown =
        m_listTab == 0 ? courses::ownCourses(m_courses, user) : courses::sharedCourses(m_courses, user);
    m_courseModel->setCourses(shown, m_listTab == 0);
    // Handed over again after the reload, because m_selectedId may have changed since the model
    // last received it. An unchanged id costs nothing.
    m_courseModel->setSelectedId(m_selectedId);
    m_empty->setText(m_listTab == 0 ? QStringLiteral("Nessun corso creato") : QStringLiteral("Nessun corso condiviso"));
    m_listStack->setCurrentIndex(shown.isEmpty() ? 1 : 0);
}

// Repaints the cards without resetting the list. An empty id clears the selection and brings back
// the prompt in the participants panel.
void TrainerCoursesScreen::selectCourse(const QString& id)
{
    m_selectedId = id;
    m_courseModel->setSelectedId(id);
    refreshParticipants();
}

// The page number doubles as the state, comparable with promptPanel, notFoundPanel and listPanel.
int TrainerCoursesScreen::participantsState() const
{
    return m_partStack->currentIndex();
}

void TrainerCoursesScreen::refreshParticipants()
{
    if (m_selectedId.isEmpty()) {
        m_partStack->setCurrentIndex(promptPanel);
        return;
    }
    // Looked up in the full list, whichever tab is shown.
    const std::optional<QJsonObject> course = courses::findCourse(m_courses, m_selectedId);
    // Reached when an id is selected but m_courses holds no course with it, for example after a
    // reload without that course. The selection itself is kept.
    if (!course) {
        m_partStack->setCurrentIndex(notFoundPanel);
        return;
    }
    m_partName->setText(course->value(QLatin1String("name")).toString());
    QStringList rows;
    for (const QJsonValue& p : course->value(QLatin1String("participants")).toArray()) {
        const std::optional<QString> name = courses::participantName(p);
        // "Anna" becomes "A", a tab and "Anna". A participant without a name gets "?" and
        // "Utente", while a name that is present but empty gets "?" and stays blank.
        const QString text = name.value_or(QString());
        const QString initial = text.isEmpty() ? QStringLiteral("?") : text.left(1).toUpper();
        rows << initial + QLatin1Char('\t') + name.value_or(QStringLiteral("Utente"));
    }
    m_partModel->setStringList(rows);
    m_partListStack->setCurrentIndex(rows.isEmpty() ? 1 : 0);
    m_partStack->setCurrentIndex(listPanel);
}

// Brings chips, filter and page in line with m_filter, m_searchText and m_libraryStatus, so
// handlers change one of these and then call this. Status 0 shows the shimmer, 1 the error, and
// other values the list or the note that nothing was found.
void TrainerCoursesScreen::refreshLibrary()
{
    for (int i = 0; i < m_chips.size(); ++i)
        cui::styleChip(m_chips.at(i), courses::libraryFilters().at(i).first == m_filter, AppColors::primary);
    // Must come before the row count is read below. It is applied while loading too, and the model
    // remembers it, so exercises that arrive later are filtered at once.
    m_libraryModel->setFilter(m_filter, m_searchText);
    if (m_libraryStatus == 0) {
        m_libraryStack->setCurrentIndex(2);
    } else if (m_libraryStatus == 1) {
        m_libraryMessage->setText(QStringLiteral("Errore"));
        m_libraryStack->setCurrentIndex(1);
    } else if (m_libraryModel->rowCount() == 0) {
        // Covers both an empty library and a filter or search that matches nothing.
        m_libraryMessage->setText(QStringLiteral("Nessun esercizio trovato"));
        m_libraryStack->setCurrentIndex(1);
    } else {
        m_libraryStack->setCurrentIndex(0);
    }
}

// Gives "loading", the message on show, or an empty string when the list is visible. An error and
// an empty result share page 1, so the label's text is what tells them apart.
QString TrainerCoursesScreen::libraryState() const
{
    if (m_libraryStack->currentIndex() == 2)
        return QStringLiteral("loading");
    return m_libraryStack->currentIndex() == 1 ? m_libraryMessage->text() : QString();
}
