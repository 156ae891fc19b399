/*
 * Runs the discover page: a search field above two stacked pages, suggestions and search results.
 * Typing restarts a short delay, after which search() asks for users and then gyms, stores both
 * lists and lets showResults() rebuild the rows. loadSuggested() feeds the people carousel through
 * showPeople() in the same way, at construction and again when the server recovers after a failed
 * read. The filter chips send no request; they redraw from the stored lists. Both loaders are
 * coroutines that may outlive the tab, so they work on locals and check a QPointer before they
 * touch a member.
 */
#include "features/community/community_discover_tab.h"

#include "features/community/community_discover_cards.h"
#include "features/community/community_provider.h"

#include "core/net/api_client.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/state/offline_providers.h"
#include "core/state/server_recovery.h"
#include "core/theme/community_palette.h"
#include "core/theme/theme.h"
#include "features/community/client_community_ops.h"
#include "features/community/community_glyphs.h"
#include "features/community/community_ops_provider.h"
#include "features/community/community_post.h"
#include "features/community/mention_autocomplete_field.h"
#include "features/live/websocket_service.h"
#include "kit/layout_breakpoint.h"
#include "kit/shimmer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// A checkable button toggles itself on a click, so pressing the selected chip would switch it off.
// The two filter setters therefore set the checked state of every chip in their row again.
QPushButton* discoverChip(const QString& label, QWidget* parent)
{
    auto* chip = new QPushButton(label, parent);
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border-radius: 14px; padding: 6px 14px; "
                                       "border: none; } QPushButton:checked { color: white; background: %3; }")
                            .arg(CommunityColors::grey500.name(), AppColors::white(0.06).name(QColor::HexArgb),
                                 AppColors::primary.name()));
    return chip;
}

QLabel* discoverHeader(const QString& text, QWidget* parent)
{
    QFont caps = AppTheme::font(11, 800);
    caps.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return communityLabel(text, caps, CommunityColors::grey500, parent);
}

} // namespace

QString discoverFollowerText(qint64 count)
{
    // 999 gives "999 follower", 1000 gives "1.0k follower" and 1234 gives "1.2k follower".
    // QString::number ignores the locale, so the decimal sign is a point. There is no step above
    // thousands.
    if (count < 1000)
        return QString::number(count) + QStringLiteral(" follower");
    return QString::number(double(count) / 1000.0, 'f', 1) + QStringLiteral("k follower");
}

// Gives the member count and, when friends are there, a second part behind a separator, such as
// "40 membri  ·  Luca è qui". DiscoverResultCard cuts the text again at that separator to colour
// the second part.
QString discoverMemberLine(const QJsonObject& gym)
{
    QString line = QString::number(communitypost::integer(gym, QStringLiteral("member_count"))) + QStringLiteral(" membri");
    const qint64 friends = communitypost::integer(gym, QStringLiteral("friends_here"));
    // Zero, or a negative count, leaves the member part alone and writes no separator.
    if (friends <= 0)
        return line;
    // These exact five characters are searched for and skipped by DiscoverResultCard, so change
    // both places together.
    line += QStringLiteral("  ·  ");
    if (friends == 1) {
        // Mended fault: one friend and no names reads the count, never an empty name.
        const QJsonArray names = gym.value(QStringLiteral("friend_names")).toArray();
        // An entry that is not a text reads as an empty string, which leads to the same wording as
        // a missing list.
        const QString first = names.isEmpty() ? QString() : names.first().toString();
        return line + (first.isEmpty() ? QStringLiteral("1 amico qui") : first + QStringLiteral(" è qui"));
    }
    return line + QString::number(friends) + QStringLiteral(" amici qui");
}

// The order matters: the widgets come first, then the first load. The search field's signal is
// connected before the pages exist, which holds as long as nothing sets its text within the
// constructor.
CommunityDiscoverTab::CommunityDiscoverTab(ProviderContainer& ref,
                                           std::function<void(const QString&, const QString&)> openProfile,
                                           QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_openProfile(std::move(openProfile))
    , m_timers(ref.read(communityTimersProvider))
{
    setObjectName(QStringLiteral("discoverTab"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 12, 16, 0);
    v->setSpacing(12);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("discoverSearch"));
    m_search->setPlaceholderText(QStringLiteral("Cerca trainer, workout, atleti..."));
    m_search->setClearButtonEnabled(true);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: none; border-radius: 18px; "
                                           "padding: 9px 14px; color: white; }")
                                .arg(AppColors::white(0.06).name(QColor::HexArgb)));
    connect(m_search, &QLineEdit::textChanged, this, &CommunityDiscoverTab::onSearchChanged);
    v->addWidget(m_search);
    m_stack = new QStackedLayout;
    m_discovery = buildDiscovery();
    m_resultsPage = buildResults();
    m_stack->addWidget(m_discovery);
    m_stack->addWidget(m_resultsPage);
    v->addLayout(m_stack, 1);
    // A QCoro task runs at once up to its first suspension and may reach showPeople() without
    // leaving this call, so both pages have to be built by now.
    fireAndForget(loadSuggested(), "[Scopri]");
    // Suggestions that could not be read come once the server answers again.
    connect(m_ref.read(serverRecoveryProvider).get(), &ServerRecovery::recovered, this, [this] {
        // loadSuggested() sets the flag on failure and clears it on success, so a recovery after a
        // good read sends no request.
        if (m_suggestionsFailed)
            fireAndForget(loadSuggested(), "[Scopri]");
    });
}

CommunityDiscoverTab::~CommunityDiscoverTab() = default;

// Builds the page shown while nothing is searched: the challenge, the people row and the sample
// workouts. Of these, the content of m_people is the part that changes later; the rest is fixed in
// code.
QWidget* CommunityDiscoverTab::buildDiscovery()
{
    auto* area = new QScrollArea(this);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    // Created without a parent; setWidget() at the end hands it to the scroll area, which then
    // owns it.
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    // Kept so that resizeEvent() can change the bottom margin of the scrolled content.
    m_discoveryColumn = v;
    v->setContentsMargins(0, 0, 0, 12);
    v->setSpacing(12);

    auto* challenge = new QWidget(page);
    challenge->setObjectName(QStringLiteral("discoverChallenge"));
    auto* cv = new QVBoxLayout(challenge);
    cv->addWidget(communityLabel(QStringLiteral("SFIDA"), AppTheme::font(11, 800), AppColors::primary, challenge));
    cv->addWidget(communityLabel(QStringLiteral("30 giorni di forza"), AppTheme::font(20, 800), AppColors::text, challenge));
    cv->addWidget(communityLabel(QStringLiteral("Unisciti alla sfida della community di giugno"), AppTheme::font(13),
                                 CommunityColors::grey400, challenge));
    auto* join = new QPushButton(QStringLiteral("Partecipa  ›"), challenge);
    join->setCursor(Qt::PointingHandCursor);
    join->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 12px;"
                                       " padding: 7px 14px; font-weight: 700; }")
                            .arg(AppColors::primary.name()));
    connect(join, &QPushButton::clicked, this, [this] { placeholderSnack(QStringLiteral("Sfide in arrivo")); });
    auto* joinRow = new QHBoxLayout;
    joinRow->addWidget(communityLabel(QStringLiteral("1.4k partecipanti"), AppTheme::font(12), CommunityColors::grey500, challenge));
    joinRow->addStretch(1);
    joinRow->addWidget(join);
    cv->addLayout(joinRow);
    v->addWidget(challenge);

    // Adds a heading row to the column at the moment of the call, so the place of the calls below
    // sets the order on the page. The button's handler captures just the tab, since this lambda is
    // gone when a click comes.
    const auto section = [this, page, v](const QString& title) {
        auto* row = new QHBoxLayout;
        row->addWidget(discoverHeader(title, page));
        row->addStretch(1);
        auto* all = new QPushButton(QStringLiteral("Vedi tutti"), page);
        all->setFlat(true);
        all->setCursor(Qt::PointingHandCursor);
        all->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; font-weight: 600; }")
                               .arg(AppColors::primary.name()));
        connect(all, &QPushButton::clicked, this, [this] { placeholderSnack(QStringLiteral("Vedi tutti in arrivo")); });
        row->addWidget(all);
        v->addLayout(row);
    };
    section(QStringLiteral("PERSONE DA SEGUIRE"));
    auto* pills = new QHBoxLayout;
    const QList<std::pair<QString, QString>> people{{QStringLiteral("trainer"), QStringLiteral("Trainer consigliati")},
                                                    {QStringLiteral("nutritionist"), QStringLiteral("Nutrizionisti")},
                                                    {QStringLiteral("athlete"), QStringLiteral("Atleti da seguire")}};
    for (const auto& pill : people) {
        QPushButton* chip = discoverChip(pill.second, page);
        // The key is stored on the chip, and setPeopleFilter() compares it to find the chip to
        // check. The visible label plays no part in the choice.
        chip->setProperty("filter", pill.first);
        chip->setChecked(pill.first == m_peopleFilter);
        // The handler gets its own copy of the key, because the list it comes from ends with this
        // function.
        const QString key = pill.first;
        connect(chip, &QPushButton::clicked, this, [this, key] { setPeopleFilter(key); });
        m_peopleChips << chip;
        pills->addWidget(chip);
    }
    pills->addStretch(1);
    v->addLayout(pills);
    // A container of its own lets showPeople() empty and refill the people without disturbing the
    // widgets around them.
    m_people = new QWidget(page);
    m_peopleLayout = new QVBoxLayout(m_people);
    m_peopleLayout->setContentsMargins(0, 0, 0, 0);
    v->addWidget(m_people);

    section(QStringLiteral("WORKOUT PUBBLICI"));
    // The two workouts are constants of the page and do not come from the server; their cards have
    // no click handler.
    struct Sample {
        const char* title;
        const char* tag;
        int exercises, minutes, saves;
        const char* author;
    };
    for (const Sample& s : {Sample{"Gambe — Ipertrofia", "Forza", 6, 50, 47, "@coach_luca"},
                            Sample{"Full Body HIIT", "HIIT", 8, 30, 122, "@fit_marta"}}) {
        auto* card = new QWidget(page);
        card->setObjectName(QStringLiteral("discoverSampleWorkout"));
        auto* sv = new QVBoxLayout(card);
        sv->addWidget(communityLabel(QString::fromUtf8(s.title), AppTheme::font(15, 700), AppColors::text, card));
        // The arguments fill the markers in order, so the first sample reads "Forza  6 esercizi ·
        // 50 min".
        sv->addWidget(communityLabel(QStringLiteral("%1  %2 esercizi · %3 min").arg(QString::fromUtf8(s.tag)).arg(s.exercises).arg(s.minutes),
                                     AppTheme::font(12), CommunityColors::grey500, card));
        sv->addWidget(communityLabel(QStringLiteral("%1  ·  %2 salvataggi").arg(QString::fromUtf8(s.author)).arg(s.saves),
                                     AppTheme::font(12), CommunityColors::grey500, card));
        v->addWidget(card);
    }
    v->addStretch(1);
    area->setWidget(page);
    // Needs m_peopleLayout, created above. It gives the page its first content before any answer
    // has come.
    showPeople();
    return area;
}

// The shimmer, the "Nessun risultato" label and the scroll area share one column. Nothing is
// swapped here: showResults() shows or hides the first two and fills the third.
QWidget* CommunityDiscoverTab::buildResults()
{
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    auto* chips = new QHBoxLayout;
    // showResults() tests these keys by exclusion: gyms are shown unless "users" is chosen and
    // users unless "gyms" is, so "all", or a key it does not know, shows both.
    const QList<std::pair<QString, QString>> filters{{QStringLiteral("all"), QStringLiteral("Tutti")},
                                                     {QStringLiteral("gyms"), QStringLiteral("Palestre")},
                                                     {QStringLiteral("users"), QStringLiteral("Utenti")}};
    for (const auto& f : filters) {
        QPushButton* chip = discoverChip(f.second, page);
        chip->setProperty("filter", f.first);
        chip->setChecked(f.first == m_resultFilter);
        const QString key = f.first;
        connect(chip, &QPushButton::clicked, this, [this, key] { setResultFilter(key); });
        m_resultChips << chip;
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    v->addLayout(chips);
    m_shimmer = new ListShimmer(5, 44, page);
    v->addWidget(m_shimmer);
    m_noResults = communityLabel(QStringLiteral("Nessun risultato"), AppTheme::font(15), CommunityColors::grey500, page);
    m_noResults->setObjectName(QStringLiteral("discoverNoResults"));
    // The cast is valid because communityLabel() returned a QLabel two lines above; keep it so if
    // the widget is ever built differently.
    static_cast<QLabel*>(m_noResults)->setAlignment(Qt::AlignCenter);
    v->addWidget(m_noResults, 1);
    auto* area = new QScrollArea(page);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    // Holds the rows and, like the discovery page, passes to the scroll area with setWidget().
    m_resultRows = new QWidget;
    m_resultLayout = new QVBoxLayout(m_resultRows);
    m_resultLayout->setContentsMargins(0, 0, 0, 12);
    m_resultLayout->setSpacing(8);
    area->setWidget(m_resultRows);
    v->addWidget(area, 1);
    m_resultRows->setProperty("area", QVariant::fromValue<QObject*>(area));
    return page;
}

// Derives the state from the widgets and the searching flag instead of storing it. The stack is
// asked first, so a search still running behind the discovery page does not show up here.
QString CommunityDiscoverTab::view() const
{
    if (m_stack->currentWidget() == m_discovery)
        return QStringLiteral("discovery");
    if (m_searching)
        return QStringLiteral("searching");
    // isVisible() is false while the tab itself is not on screen. isVisibleTo() asks whether the
    // label would show if its page did, so the answer is right for a hidden tab too.
    return m_noResults->isVisible() || m_noResults->isVisibleTo(m_resultsPage) ? QStringLiteral("none")
                                                                               : QStringLiteral("results");
}

void CommunityDiscoverTab::onSearchChanged(const QString& text)
{
    // Each change of the text first drops the previous delay, so quick typing leads to one search
    // for the last text and not one per key.
    m_debounce.reset();
    const QString trimmed = text.trimmed();
    // The length is counted after trimming: " a " is one character and goes back to the discovery
    // page, while "ab" is enough for a search.
    if (trimmed.size() >= 2) {
        // The timer service comes from the container and may outlive the tab, so the callback
        // checks a QPointer instead of trusting a captured this. The trimmed text is copied, and
        // search() gets exactly what this change left in the field.
        QPointer<CommunityDiscoverTab> self = this;
        m_debounce = m_timers->singleShot(std::chrono::milliseconds(kDebounceMs), [self, trimmed] {
            if (self)
                fireAndForget(self->search(trimmed), "[Scopri]");
        });
        m_stack->setCurrentWidget(m_resultsPage);
    } else {
        // The stored lists are emptied as well, so the rows of the old text do not come back with
        // the next search.
        m_users.clear();
        m_gyms.clear();
        m_stack->setCurrentWidget(m_discovery);
    }
    // Runs for both branches, so the rows match the stored lists whichever page is now in front.
    showResults();
}

QCoro::Task<> CommunityDiscoverTab::loadSuggested()
{
    // Taken before the first suspension, while the tab is certain to exist. Between the await and
    // the check below, the code may use only locals.
    QPointer<CommunityDiscoverTab> self = this;
    const auto ops = m_ref.read(clientCommunityOpsProvider);
    QList<QJsonObject> trainers;
    // A local, because the handler may run after the tab is gone and must not write the member
    // directly.
    bool failed = false;
    try {
        const QJsonObject answer = co_await ops->discoverWithFriends();
        for (const QJsonValue& t : answer.value(QStringLiteral("trainers")).toArray())
            if (t.isObject())
                trainers.append(t.toObject());
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Scopri] loadSuggested failed:" << e.what();
        failed = true;
    }
    if (!self)
        co_return;
    // Set before the early return below, so that old suggestions left on screen are still read
    // again at the next recovery.
    m_suggestionsFailed = failed;
    // A failed read again keeps the suggestions already shown.
    if (failed && !m_suggested.isEmpty())
        co_return;
    // Reached on success, even with an empty answer, and after a failure with nothing to keep.
    // Either way loading ends, and an empty list makes showPeople() replace the shimmer with a
    // line of text.
    m_suggested = std::move(trainers);
    m_loadingSuggestions = false;
    showPeople();
}

// Asks for users and then gyms, one after the other, and shows them together once both have
// answered or failed. The text is taken by value, since it is used again after the first
// suspension.
QCoro::Task<> CommunityDiscoverTab::search(QString text)
{
    QPointer<CommunityDiscoverTab> self = this;
    // Numbers the searches so that a late answer can be told apart. If "ma" is search 1 and "mar"
    // search 2, an answer to 1 finds 2 in the member and is dropped; the searching flag stays set
    // until search 2 clears it.
    const quint64 generation = ++m_searchGeneration;
    m_searching = true;
    // Removes the old rows and shows the shimmer before the first request goes out.
    showResults();
    const auto ops = m_ref.read(clientCommunityOpsProvider);
    QList<QJsonObject> users;
    QList<QJsonObject> gyms;
    try {
        const QJsonArray found = co_await ops->searchUsers(text);
        for (const QJsonValue& u : found)
            if (u.isObject())
                users.append(u.toObject());
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Scopri] searchUsers failed:" << e.what();
    }
    // A block of its own, so a failed user search still lets the gyms appear, and the other way
    // round. A failed half simply counts as empty.
    try {
        const QJsonObject answer = co_await ops->discoverWithFriends(text);
        // Only the gyms are taken from this answer; the users come from searchUsers() above.
        for (const QJsonValue& g : answer.value(QStringLiteral("gyms")).toArray())
            if (g.isObject())
                gyms.append(g.toObject());
    } catch (const ApiError& e) {
        qDebug().noquote() << "[Scopri] discoverGyms failed:" << e.what();
        // The error need not carry a response, so the pointer is tested before its data is logged.
        if (e.response())
            qDebug().noquote() << "[Scopri] response:" << e.response()->data;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Scopri] discoverGyms failed:" << e.what();
    }
    // Mended fault: only the latest search's answer is shown.
    if (!self || generation != m_searchGeneration)
        co_return;
    // Nothing suspends from the check to the end, so both lists and the flag change in one go and
    // no other event sees them half updated.
    m_users = std::move(users);
    m_gyms = std::move(gyms);
    m_searching = false;
    showResults();
}

void CommunityDiscoverTab::setResultFilter(const QString& filter)
{
    m_resultFilter = filter;
    // Goes through the whole row, which both clears the old choice and undoes the clicked chip's
    // own toggle.
    for (QPushButton* chip : m_resultChips)
        chip->setChecked(chip->property("filter").toString() == filter);
    // Redraws from the stored lists without a request. During a search this leaves the shimmer in
    // place, and the new filter applies when the answer arrives.
    showResults();
}

// Works like setResultFilter() for the people chips: it fixes the checked states, then redraws
// from the suggestions already loaded.
void CommunityDiscoverTab::setPeopleFilter(const QString& filter)
{
    m_peopleFilter = filter;
    for (QPushButton* chip : m_peopleChips)
        chip->setChecked(chip->property("filter").toString() == filter);
    showPeople();
}

// Rebuilds the people area from m_suggested, the loading flag and the filter. It ends in one of
// three forms: a shimmer, a single line of text, or the carousel.
void CommunityDiscoverTab::showPeople()
{
    // takeAt() gives up the item but does not delete its widget, so both are deleted by hand;
    // without the first delete the old cards would stay on screen as children.
    while (QLayoutItem* item = m_peopleLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // While the first read runs, the shimmer stands for whichever filter is chosen.
    if (m_loadingSuggestions && m_suggested.isEmpty()) {
        m_peopleLayout->addWidget(new ListShimmer(2, 44, m_people));
        return;
    }
    // The loaded list holds trainers, so the other two filters have nothing to show and fall
    // through to their own line of text.
    const QList<QJsonObject> shown = m_peopleFilter == QLatin1String("trainer") ? m_suggested : QList<QJsonObject>();
    if (shown.isEmpty()) {
        const QString text = m_peopleFilter == QLatin1String("nutritionist") ? QStringLiteral("Suggerimenti nutrizionisti in arrivo")
                             : m_peopleFilter == QLatin1String("athlete")    ? QStringLiteral("Suggerimenti atleti in arrivo")
                                                                              : QStringLiteral("Nessun suggerimento al momento");
        auto* line = communityLabel(text, AppTheme::font(13), CommunityColors::grey500, m_people);
        line->setObjectName(QStringLiteral("discoverPeopleEmpty"));
        m_peopleLayout->addWidget(line);
        return;
    }
    auto* carousel = new QScrollArea(m_people);
    carousel->setObjectName(QStringLiteral("discoverCarousel"));
    carousel->setFrameShape(QFrame::NoFrame);
    carousel->setWidgetResizable(true);
    carousel->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* row = new QWidget(carousel);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 4);
    h->setSpacing(10);
    for (const QJsonObject& p : shown) {
        // The callbacks capture the tab itself. That holds because the card is a descendant of the
        // tab and is destroyed no later than it.
        auto* card = new DiscoverPersonCard(
            p,
            [this](const QString& id) {
                if (m_openProfile)
                    m_openProfile(QStringLiteral("user"), id);
            },
            [this] { placeholderSnack(QStringLiteral("Sistema \"Segui\" in arrivo")); }, row);
        h->addWidget(card);
    }
    h->addStretch(1);
    carousel->setWidget(row);
    // Measured after the cards are in the row, since the hint depends on them. An earlier call
    // would fix the height of an empty row.
    carousel->setFixedHeight(row->sizeHint().height() + 8);
    m_peopleLayout->addWidget(carousel);
}

// Rebuilds the rows from m_gyms, m_users, the filter and the searching flag. Call it after any
// change to one of these, as nothing here watches them.
void CommunityDiscoverTab::showResults()
{
    while (QLayoutItem* item = m_resultLayout->takeAt(0)) {
        // Deleted at once and not with deleteLater(), so shownRows() finds no cards of the
        // previous result right after a rebuild.
        delete item->widget();
        delete item;
    }
    m_shimmer->setVisible(m_searching);
    // The filter and the content are joined in one test. With "gyms" chosen, no gyms and three
    // users found, both flags are false and "Nessun risultato" appears.
    const bool gyms = m_resultFilter != QLatin1String("users") && !m_gyms.isEmpty();
    const bool users = m_resultFilter != QLatin1String("gyms") && !m_users.isEmpty();
    m_noResults->setVisible(!m_searching && !gyms && !users);
    // The old rows are already gone at this point, so a running search shows the shimmer alone.
    if (m_searching)
        return;
    const auto add = [this](DiscoverResultCard::Kind kind, const QJsonObject& record) {
        auto* card = new DiscoverResultCard(kind, record, m_resultRows);
        // Says which sort of profile to open. It is captured by value, because the helper's locals
        // are gone when the row is clicked.
        const QString what = kind == DiscoverResultCard::Kind::gym ? QStringLiteral("gym") : QStringLiteral("user");
        connect(card, &DiscoverResultCard::opened, this, [this, what](const QString& id) {
            if (m_openProfile)
                m_openProfile(what, id);
        });
        m_resultLayout->addWidget(card);
    };
    // Gyms come above users, whatever order the two requests were answered in. A heading is added
    // only when its list has rows to show.
    if (gyms) {
        m_resultLayout->addWidget(discoverHeader(QStringLiteral("PALESTRE"), m_resultRows));
        for (const QJsonObject& g : m_gyms)
            add(DiscoverResultCard::Kind::gym, g);
    }
    if (users) {
        m_resultLayout->addWidget(discoverHeader(QStringLiteral("UTENTI"), m_resultRows));
        for (const QJsonObject& u : m_users)
            add(DiscoverResultCard::Kind::user, u);
    }
    // Takes the free height, so a few rows stay at the top instead of spreading over the page.
    m_resultLayout->addStretch(1);
}

QStringList CommunityDiscoverTab::shownRows() const
{
    QStringList out;
    // Children are found in the order they were created, which here is the order on screen.
    // Headings are plain labels and so are left out.
    for (const DiscoverResultCard* card : m_resultRows->findChildren<DiscoverResultCard*>())
        out << card->title();
    return out;
}

QStringList CommunityDiscoverTab::shownPeople() const
{
    QStringList out;
    // Empty while the shimmer or the line of text is shown, since no cards exist then.
    for (const DiscoverPersonCard* card : m_people->findChildren<DiscoverPersonCard*>())
        out << card->summary();
    return out;
}

void CommunityDiscoverTab::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Wide windows: a centred column at most 600 wide.
    const int side = layoutbreakpoint::isDesktop(this) ? qMax(16, (width() - 600) / 2) : 16;
    // At a desktop width of 1000 the sides are (1000 - 600) / 2 = 200 each, which leaves 600. At
    // 620 the half would be 10, so the minimum of 16 applies and the column is 588.
    layout()->setContentsMargins(side, 12, side, 0);
    // Both lists end clear of the shell's bar over the page.
    const int pad = (*m_ref.read(communityBottomInsetProvider))(this) + 12;
    // Both pages are updated whichever is in front, so switching between them needs no new
    // calculation.
    m_discoveryColumn->setContentsMargins(0, 0, 0, pad);
    m_resultLayout->setContentsMargins(0, 0, 0, pad);
}

// One way out for the buttons that have no function behind them yet: "Partecipa", "Vedi tutti" and
// "Segui" end here with their own text.
void CommunityDiscoverTab::placeholderSnack(const QString& message) { communitySnack(this, message, 4000); }
