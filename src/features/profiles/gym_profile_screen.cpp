/*
 * Shows one gym's public page: cover, logo, address, trainers, pinned posts and the gym's own
 * posts. load() fetches the profile and hands it to showProfile(), which stores it and calls
 * render(); render() picks the loading, error or content page of the stack and rebuilds the whole
 * body for content. Post cards are added in small batches, tracked by m_postsColumn and
 * m_postsShown, which each rebuild resets. Pinned posts come separately from a watched provider
 * and go into a slot that buildBody() leaves for them, whichever of the two arrives first.
 */
#include "features/profiles/gym_profile_screen.h"

#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "features/community/client_community_ops.h"
#include "features/community/community_ops_provider.h"
#include "features/community/community_provider.h"
#include "features/community/pinned_showcase.h"
#include "features/profiles/profile_format.h"
#include "features/profiles/user_post_card.h"
#include "features/profiles/user_profile_parts.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/net_avatar.h"
#include "kit/net_image.h"
#include "kit/pull_refresh_area.h"
#include "kit/shimmer.h"
#include "kit/styled_text.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPalette>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Cards added per step. Smaller steps keep each pass of the event loop short, at the price of more
// passes.
constexpr int kGymPostBatch = 2;
// How far below the window the posts are built ahead of the scroll.
constexpr int kGymPostLookahead = 800;

// A missing key, a null or a number all give an empty string, so callers test isEmpty() alone to
// decide whether a field is there.
QString gymText(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}


// A rounded box painted in one colour: no style sheet to polish for it.
class GymRoundedFrame : public QFrame {
public:
    GymRoundedFrame(QColor colour, qreal radius, QWidget* parent)
        : QFrame(parent)
        , m_colour(colour)
        , m_radius(radius)
    {
    }

protected:
    // QFrame's own painting is not called, so a frame shape or a style sheet border set on this
    // box would not show.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_colour);
        p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }

private:
    QColor m_colour;
    qreal m_radius;
};

// A trainer's card: a button that paints its own rounded surface.
class GymTrainerCard : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    // The button's own painting is skipped, so text, icon, pressed and focus looks do not appear.
    // What the card shows beyond its surface are the child widgets laid out in it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::surface);
        p.drawRoundedRect(QRectF(rect()), 14, 14);
    }
};

// A small rounded chip: icon and text.
QWidget* statChip(const QString& icon, const QString& text, const QString& objectName, QWidget* parent)
{
    auto* chip = new GymRoundedFrame(AppColors::raised, 10, parent);
    chip->setObjectName(objectName);
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(6);
    row->addWidget(new IconsaxIcon(icon, 14, AppColors::primary, chip));
    auto* l =
        StyledText::label(text, 12, 500, AppColors::text, chip, StyledText::Option::paletteColour);
    l->setObjectName(objectName + QStringLiteral("Text"));
    row->addWidget(l);
    return chip;
}

// The gym's logo in a rounded square; the dumbbell without one.
QWidget* gymLogo(const QString& url, int side, int radius, QWidget* parent)
{
    NetImageParams lp;
    // The url is set only when there is one; an empty string would count as an address to load
    // instead of none.
    if (!url.isEmpty())
        lp.url = url;
    lp.size = NetImageSize::avatarMd;
    lp.cornerRadius = radius;
    lp.backgroundColor = AppColors::raised;
    // The icon scales with the square: 80 px gives 32, 64 px gives 25.6.
    lp.fallback = new IconsaxIcon(QStringLiteral("dumbbell"), side / 2.5, AppColors::primary);
    auto* logo = new NetImage(lp, parent);
    logo->setObjectName(QStringLiteral("gymLogo"));
    logo->setFixedSize(side, side);
    return logo;
}

} // namespace

// The stack, title and area are created without a parent and get one when they are added to a
// layout or to the stack. onBack may be empty; goBack() then uses the navigator.
GymProfileScreen::GymProfileScreen(ProviderContainer& ref, QString gymId, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_gymId(std::move(gymId))
    , m_onBack(std::move(onBack))
    , m_stack(new QStackedWidget)
    , m_title(new QLabel)
    , m_area(new PullRefreshArea)
{
    setObjectName(QStringLiteral("GymProfileScreen"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 12, 8);
    auto* back = new QPushButton(QStringLiteral("←"), this);
    back->setObjectName(QStringLiteral("backButton"));
    back->setCursor(Qt::PointingHandCursor);
    back->setFixedSize(40, 40);
    back->setFont(AppTheme::font(20, 600));
    // No padding: the application's button padding left the 40 px square no room for the arrow.
    back->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 0; }")
                            .arg(AppColors::text.name()));
    connect(back, &QPushButton::clicked, this, &GymProfileScreen::goBack);
    bar->addWidget(back);
    m_title->setObjectName(QStringLiteral("gymTitle"));
    m_title->setFont(AppTheme::font(20, 800));
    StyledText::setTextColour(m_title, AppColors::text);
    m_title->setText(QStringLiteral("Palestra"));
    bar->addWidget(m_title, 1);
    col->addLayout(bar);
    col->addWidget(m_stack, 1);
    // The order of the pages matters: render() reaches the shimmer as index 0 and the error label
    // as index 1, and casts widget 1 to QLabel. Inserting a page before them breaks both.
    m_stack->addWidget(new DashboardShimmer);
    auto* error = StyledText::label(QString(), 15, 500, AppColors::textSecondary, nullptr,
                                    StyledText::Option::paletteColour);
    error->setObjectName(QStringLiteral("gymError"));
    error->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(error);
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setWidgetResizable(true);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->viewport()->setAutoFillBackground(false);
    m_stack->addWidget(m_area);
    // The posts are built as the end comes near: a long list costs its visible part. What the
    // window shows is built at once; the cards below it come one batch per pass of the loop,
    // after the frame that shows the page.
    auto more = [this] {
        QScrollBar* bar = m_area->verticalScrollBar();
        if (!m_postsColumn)
            return;
        // Pixels left below the window. With a maximum of 3000 and a value of 2300, 700 remain,
        // which is under 800, so a batch is queued; at the very end there is nothing left to
        // scroll to and the batch is added in this call.
        const int below = bar->maximum() - bar->value();
        if (below <= 0) {
            addPostCards(m_postsShown + kGymPostBatch);
        } else if (below < kGymPostLookahead && !m_postsQueued) {
            // One scroll gesture emits many value changes; the flag lets a single timer wait at a
            // time, so they do not pile up batches.
            m_postsQueued = true;
            QTimer::singleShot(0, this, [this] {
                m_postsQueued = false;
                addPostCards(m_postsShown + kGymPostBatch);
            });
        }
    };
    // Added cards lengthen the page, which changes the range and runs the check again. The chain
    // stops once at least 800 px lie below the window, or when the posts run out and the range no
    // longer changes. The range signal is queued because it can come from inside a layout pass,
    // where adding widgets would disturb that pass.
    connect(m_area->verticalScrollBar(), &QScrollBar::valueChanged, this, more);
    // A page shorter than the window asks for more at once.
    connect(m_area->verticalScrollBar(), &QScrollBar::rangeChanged, this, more, Qt::QueuedConnection);
    connect(m_area, &PullRefreshArea::refreshRequested, this, [this] {
        // self a parameter, kept in the coroutine's frame: a capture would die with the
        // closure at the end of this slot, while the refresh still runs.
        auto pull = [](QPointer<GymProfileScreen> self) -> QCoro::Task<> {
            // The page may be destroyed during the wait, so self is tested again before its
            // members are touched. load() catches a std::exception from the request, so a failed
            // refresh also reaches setRefreshing(false).
            co_await self->load();
            if (self)
                self->m_area->setRefreshing(false);
        };
        fireAndForget(pull(QPointer<GymProfileScreen>(this)), "[GymProfile]");
    });
    // Sets the stack's page from the initial state before the request starts; load() renders again
    // when its answer is in.
    render();
    fireAndForget(load(), "[GymProfile]");
}

GymProfileScreen::~GymProfileScreen() = default;

// Paints the background for the whole page. The viewport and the body have their automatic fill
// switched off so that this colour shows through them.
void GymProfileScreen::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), AppColors::background);
}

QCoro::Task<> GymProfileScreen::load()
{
    // Each call takes a new number, and only the holder of the latest one may change the page. If
    // a first load holds 1 and a pull to refresh takes 2, the answer to 1 finds m_ticket at 2 and
    // is dropped, even when it arrives last.
    const quint64 ticket = ++m_ticket;
    QPointer<GymProfileScreen> self = this;
    auto ops = m_ref.read(clientCommunityOpsProvider);
    const QString key = m_gymId;
    // Stays empty when the request throws. The failure then passes the same checks as an answer,
    // so an outdated failure cannot put an error over a newer result.
    std::optional<QJsonObject> loaded;
    try {
        loaded = co_await ops->getGymProfile(key);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[GymProfile] load failed:" << e.what();
    }
    // Gone, or a later request was sent meanwhile: its answer decides.
    if (!self)
        co_return;
    // The dropped answer has a signal of its own; loadFinished() is not emitted for it.
    if (ticket != self->m_ticket) {
        Q_EMIT self->staleAnswerDropped();
        co_return;
    }
    if (loaded) {
        self->showProfile(*loaded);
    } else {
        self->m_loading = false;
        self->m_error = QStringLiteral("Impossibile caricare la palestra");
        self->render();
    }
    Q_EMIT self->loadFinished();
}

void GymProfileScreen::showProfile(const QJsonObject& profile)
{
    // The profile is stored before render() because render(), fillWindowWithPosts() and
    // addPostCards() all read it from m_profile.
    m_loading = false;
    m_profile = profile;
    render();
}

void GymProfileScreen::render()
{
    if (m_loading) {
        m_stack->setCurrentIndex(0);
        return;
    }
    // An error text wins over a profile that is already held. The test for a missing profile also
    // protects the dereferences below.
    if (!m_error.isEmpty() || !m_profile) {
        static_cast<QLabel*>(m_stack->widget(1))->setText(m_error);
        m_stack->setCurrentIndex(1);
        return;
    }
    m_title->setText(m_profile->value(QStringLiteral("name")).toString(QStringLiteral("Palestra")));
    // takeWidget() hands the old body back to the caller, so it has to be deleted here. That is
    // deferred, since events for its children may still be under way.
    if (QWidget* old = m_area->takeWidget())
        old->deleteLater();
    // The old column belongs to the body just taken out. It stays null when the new profile has no
    // posts, and the scroll handler and both post methods read null as nothing to add.
    m_postsColumn = nullptr;
    QWidget* body = buildBody(*m_profile);
    m_area->setWidget(body);
    // Must follow setWidget(), which turns the automatic fill on for the widget it receives.
    body->setAutoFillBackground(false);
    fillWindowWithPosts();
    m_stack->setCurrentWidget(m_area);
    const QString owner = profileformat::idText(m_profile->value(QStringLiteral("owner_id")));
    // The provider is watched when the owner first becomes known or changes, not on each render. A
    // refresh with the same owner takes the other branch: buildBody() has just made an empty slot,
    // so the pinned posts already held are put into it.
    if (!owner.isEmpty() && owner != m_watchedOwner) {
        m_watchedOwner = owner;
        QPointer<GymProfileScreen> self = this;
        // self guards against a value delivered after the page is gone. The value is kept in
        // m_pinned as well as shown, so that a later rebuild can show it again.
        std::function<void(const AsyncValue<QJsonObject>&)> onPinned = [self](const AsyncValue<QJsonObject>& v) {
            if (!self)
                return;
            // Loading or failed: no showcase.
            self->m_pinned = v.hasValue() && !v.hasError() ? v.value : std::nullopt;
            if (self->m_pinned)
                self->showShowcase(*self->m_pinned);
        };
        m_ref.watch(pinnedShowcaseProvider(std::optional<QString>(owner)), this, onPinned);
    } else if (m_pinned) {
        showShowcase(*m_pinned);
    }
}

// Builds a fresh widget tree for the profile and points m_showcaseSlot, m_showcase and
// m_postsColumn at its parts. The first posts are added through addPostCards(), which reads
// m_profile, so p has to be that same profile.
QWidget* GymProfileScreen::buildBody(const QJsonObject& p)
{
    auto* outer = new QWidget;
    outer->setObjectName(QStringLiteral("gymBody"));
    auto* centre = new QHBoxLayout(outer);
    centre->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(outer);
    // On a window 1000 px wide the column stops at 720 and the two stretches share the other 280,
    // 140 on each side. The factor of 100 gives the column nearly all the width on narrow windows.
    column->setMaximumWidth(720);
    centre->addStretch(1);
    centre->addWidget(column, 100);
    centre->addStretch(1);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 96);
    col->setSpacing(0);

    const QString cover = gymText(p, "cover_image");
    const QString logo = gymText(p, "logo");
    if (!cover.isEmpty()) {
        auto* top = new QWidget(column);
        auto* tl = new QVBoxLayout(top);
        tl->setContentsMargins(0, 0, 0, 0);
        tl->setSpacing(0);
        NetImageParams cp;
        cp.url = cover;
        cp.size = NetImageSize::feed;
        cp.fit = ImageFit::cover;
        cp.backgroundColor = AppColors::raised;
        auto* coverView = new NetImage(cp, top);
        coverView->setObjectName(QStringLiteral("gymCover"));
        coverView->setFixedHeight(180);
        tl->addWidget(coverView);
        // The logo hangs 32 px below the cover, so these 44 px hold that part and leave 12 px
        // before the name.
        tl->addSpacing(44);
        // Over the cover's lower edge, its bottom 32 below it.
        QWidget* logoView = gymLogo(logo, 80, 16, top);
        // The logo is placed by hand because it overlaps the cover, which a box layout cannot do.
        // Its top is at 132 and its bottom at 212, inside the 224 px that the cover and the
        // spacing give the container. raise() keeps it above the cover.
        logoView->move(16, 180 + 32 - 80);
        logoView->raise();
        col->addWidget(top);
    } else {
        col->addSpacing(16);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(16, 0, 16, 8);
        row->addWidget(gymLogo(logo, 64, 14, column));
        row->addStretch(1);
        col->addLayout(row);
    }

    auto* identity = new QVBoxLayout;
    identity->setContentsMargins(16, 0, 16, 0);
    identity->setSpacing(8);
    auto* name =
        StyledText::label(p.value(QStringLiteral("name")).toString(QStringLiteral("Palestra")), 22,
                          800, AppColors::text, column, StyledText::Option::paletteColour);
    name->setObjectName(QStringLiteral("gymName"));
    identity->addWidget(name);
    // The row depends on the city: an address without one is not shown. With both, the text is the
    // address, a comma and the city.
    const QString city = gymText(p, "city");
    if (!city.isEmpty()) {
        QStringList parts;
        const QString address = gymText(p, "address");
        if (!address.isEmpty())
            parts << address;
        parts << city;
        auto* whereRow = new QHBoxLayout;
        whereRow->setSpacing(6);
        if (IconsaxIcon::hasGlyphs(QStringLiteral("location")))
            whereRow->addWidget(new IconsaxIcon(QStringLiteral("location"), 14, AppColors::textSecondary, column));
        auto* where =
            StyledText::label(parts.join(QStringLiteral(", ")), 13, 500, AppColors::textSecondary,
                              column, StyledText::Option::paletteColour);
        where->setObjectName(QStringLiteral("gymAddress"));
        whereRow->addWidget(where, 1);
        identity->addLayout(whereRow);
    }
    auto* chipsBox = new QWidget(column);
    auto* chips = new QHBoxLayout(chipsBox);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    // A missing or non-numeric count gives 0, so this chip is there in any case, unlike the
    // trainers' one.
    chips->addWidget(statChip(QStringLiteral("people"),
                              QStringLiteral("%1 membri").arg(p.value(QStringLiteral("member_count")).toInteger()),
                              QStringLiteral("gymMembersChip"), chipsBox));
    const QJsonArray trainers = p.value(QStringLiteral("trainers")).toArray();
    if (!trainers.isEmpty())
        chips->addWidget(statChip(QStringLiteral("dumbbell"), QStringLiteral("%1 trainer").arg(trainers.size()),
                                  QStringLiteral("gymTrainersChip"), chipsBox));
    chips->addStretch(1);
    identity->addWidget(chipsBox);
    const QString bio = gymText(p, "bio");
    if (!bio.isEmpty()) {
        auto* b = StyledText::label(bio, 14, 400, AppColors::textSecondary, column,
                                    StyledText::Option::paletteColour);
        b->setObjectName(QStringLiteral("gymBio"));
        b->setWordWrap(true);
        identity->addWidget(b);
    }
    col->addLayout(identity);
    if (!trainers.isEmpty()) {
        col->addSpacing(18);
        auto* heading =
            StyledText::label(QStringLiteral("I nostri trainer"), 16, 800, AppColors::text, column,
                              StyledText::Option::paletteColour);
        heading->setContentsMargins(16, 0, 16, 8);
        col->addWidget(heading);
        col->addWidget(buildTrainers(trainers, column));
    }
    col->addSpacing(20);
    col->addWidget(profileparts::divider(column));
    // Holds the place of the pinned posts between the divider and the list. With no margins and no
    // content it takes no height, so a gym without pinned posts shows no gap.
    auto* slot = new QWidget(column);
    slot->setObjectName(QStringLiteral("gymShowcaseSlot"));
    auto* sl = new QVBoxLayout(slot);
    sl->setContentsMargins(0, 0, 0, 0);
    m_showcaseSlot = slot;
    // The previous showcase goes away with the old body. Clearing the pointer is what lets
    // showShowcase() fill the new slot.
    m_showcase = nullptr;
    col->addWidget(slot);
    col->addSpacing(8);

    const QJsonArray posts = p.value(QStringLiteral("posts")).toArray();
    if (posts.isEmpty()) {
        col->addWidget(profileparts::centredNote(QStringLiteral("Nessun post ancora"), QStringLiteral("gymNoPosts"), column));
    } else {
        auto* list = new QVBoxLayout;
        list->setContentsMargins(16, 0, 16, 0);
        list->setSpacing(12);
        // Both fields are set before addPostCards(), which appends to this layout and goes on from
        // m_postsShown; an old count would skip the first posts.
        m_postsColumn = list;
        m_postsShown = 0;
        col->addLayout(list);
        addPostCards(kGymPostBatch);
    }
    col->addStretch(1);
    return outer;
}

void GymProfileScreen::fillWindowWithPosts()
{
    // The first frame shows as many posts as the window holds; the rest follow it.
    // The area fills the stack; before its first layout only the stack has its size.
    const int width = std::max(m_area->viewport()->width(), m_stack->width());
    const int height = std::max(m_area->viewport()->height(), m_stack->height());
    // The loop below ends when the column is taller than the window or the posts run out. In a
    // window 900 px high, a column of 700 gets two more cards; if it then measures 1250, the loop
    // stops. Each round adds at least one card while any remain, so it cannot run forever.
    const int total = int(m_profile->value(QStringLiteral("posts")).toArray().size());
    QWidget* column = m_postsColumn ? m_postsColumn->parentWidget() : nullptr;
    while (column && m_postsShown < total) {
        // The cards just added are in the column's layout: its cached height is stale.
        column->layout()->invalidate();
        // Measured at the width the column will really get: in a window 1000 px wide that is 720.
        // Wrapped text is taller in a narrower column, so a wrong width would give a wrong number
        // of cards.
        const int w = std::min(width, column->maximumWidth());
        const int h = column->hasHeightForWidth() ? column->heightForWidth(w) : column->sizeHint().height();
        if (h > height)
            break;
        addPostCards(m_postsShown + kGymPostBatch);
    }
}

// upTo is the total wanted, not a number to add, so a repeated call with the same value does
// nothing. With 5 posts and 4 shown, a request for 6 is cut to 5 and adds one card.
void GymProfileScreen::addPostCards(int upTo)
{
    if (!m_postsColumn || !m_profile)
        return;
    const QJsonArray posts = m_profile->value(QStringLiteral("posts")).toArray();
    const QString name = m_profile->value(QStringLiteral("name")).toString(QStringLiteral("Palestra"));
    const QString logo = gymText(*m_profile, "logo");
    const int end = std::min<int>(upTo, int(posts.size()));
    for (; m_postsShown < end; ++m_postsShown) {
        // A copy, so the author fields written into it leave m_profile as it was. They replace
        // whatever author the post carried with the gym's name and logo; the logo is an empty
        // string when the gym has none.
        QJsonObject post = posts.at(m_postsShown).toObject();
        post.insert(QStringLiteral("author_username"), name);
        post.insert(QStringLiteral("author_profile_picture"), logo);
        m_postsColumn->addWidget(new UserPostCard(m_ref, post, UserPostCard::Kind::gymPage));
    }
}

QWidget* GymProfileScreen::buildTrainers(const QJsonArray& trainers, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("gymTrainers"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The cards are 132 px high; the strip is 12 px taller and scrolls sideways only.
    scroll->setFixedHeight(132 + 12);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(10);
    for (const QJsonValue& v : trainers) {
        const QJsonObject t = v.toObject();
        auto* card = new GymTrainerCard(strip);
        card->setObjectName(QStringLiteral("gymTrainerCard"));
        card->setFixedSize(110, 132);
        auto* cl = new QVBoxLayout(card);
        cl->setContentsMargins(8, 10, 8, 8);
        cl->setSpacing(4);
        NetAvatarParams ap;
        const QString pic = gymText(t, "profile_picture");
        if (!pic.isEmpty())
            ap.url = pic;
        ap.radius = 28;
        ap.size = NetImageSize::avatarMd;
        ap.blurHash = gymText(t, "profile_picture_blurhash");
        ap.fallback = new IconsaxIcon(QStringLiteral("profile"), 24, AppColors::textSecondary);
        cl->addWidget(new NetAvatar(ap, card), 0, Qt::AlignHCenter);
        auto* user = StyledText::label(QString(), 12, 800, AppColors::text, card,
                                       StyledText::Option::paletteColour);
        // The label is created empty because the text is shortened with the label's own font
        // metrics. 94 is the card's 110 px less the 8 px margin on each side.
        user->setText(user->fontMetrics().elidedText(gymText(t, "username"), Qt::ElideRight, 94));
        user->setAlignment(Qt::AlignCenter);
        cl->addWidget(user);
        // Missing, non-string or blank specialties all end up empty here, and the card then shows
        // "Trainer".
        const QString specialties = t.value(QStringLiteral("specialties")).toString().trimmed();
        auto* spec = StyledText::label(
            specialties.isEmpty() ? QStringLiteral("Trainer") : specialties, 10, 500,
            AppColors::textSecondary, card, StyledText::Option::paletteColour);
        spec->setObjectName(QStringLiteral("gymTrainerSpecialties"));
        spec->setAlignment(Qt::AlignCenter);
        spec->setWordWrap(true);
        // Room for two lines and 2 px more; longer text is cut off so that it cannot push the
        // fixed-size card apart.
        spec->setMaximumHeight(2 * spec->fontMetrics().lineSpacing() + 2);
        cl->addWidget(spec);
        const QString id = profileformat::idText(t.value(QStringLiteral("id")));
        // Without an id there is no profile to open, so the card is shown but takes no clicks.
        card->setEnabled(!id.isEmpty());
        // The slot captures the container and the id, not the screen. The card is the connection's
        // context, so the connection ends with it when the body is rebuilt.
        ProviderContainer* c = &m_ref;
        connect(card, &QPushButton::clicked, card, [c, id] {
            if (!id.isEmpty())
                c->read(appNavigatorProvider)->push(QStringLiteral("/user/") + id);
        });
        row->addWidget(card);
    }
    row->addStretch(1);
    scroll->setWidget(strip);
    // After setWidget() for the same reason as the body in render(): that call switches the fill
    // on.
    strip->setAutoFillBackground(false);
    return scroll;
}

void GymProfileScreen::showShowcase(const QJsonObject& pinned)
{
    // The first showcase stays until the next rebuild. A value that arrives while one is standing
    // is held in m_pinned by the caller and shown after buildBody() has cleared m_showcase.
    if (!m_showcaseSlot || m_showcase)
        return;
    QList<QJsonObject> posts;
    for (const QJsonValue& v : pinned.value(QStringLiteral("posts")).toArray())
        if (v.isObject())
            posts << v.toObject();
    // m_showcase stays null here, so a later value that does have posts can still fill the slot.
    if (posts.isEmpty())
        return;
    PinnedShowcaseActions actions;
    QPointer<GymProfileScreen> self = this;
    actions.onPostTap = [self](const QJsonObject& post) {
        if (self)
            self->openPinnedPost(post);
    };
    m_showcase = new PinnedShowcase(m_ref, posts, std::nullopt, actions, m_showcaseSlot);
    m_showcaseSlot->layout()->addWidget(m_showcase);
}

void GymProfileScreen::openPinnedPost(const QJsonObject& post)
{
    pinnedshowcase::openPost(this, m_ref, QJsonObject{{QStringLiteral("owner_id"), m_gymId}}, post);
}

void GymProfileScreen::goBack()
{
    // A callback given by the creator replaces navigation entirely. Otherwise the page pops, or
    // goes to the community route when nothing lies beneath it to return to.
    if (m_onBack) {
        m_onBack();
        return;
    }
    auto nav = m_ref.read(appNavigatorProvider);
    if (nav->canPop())
        nav->pop();
    else
        nav->go(QStringLiteral("/community"));
}
