#include "features/community/pinned_showcase.h"

#include "core/platform/provider_container.h"
#include "core/platform/clock.h"
#include "core/state/cache_providers.h"
#include "core/theme/profile_palette.h"
#include "core/theme/theme.h"
#include "features/community/banners/banner_card_view.h"
#include "features/community/mention_autocomplete_field.h"
#include "features/live/websocket_service.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/net_avatar.h"
#include "kit/net_image.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QJsonArray>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimeZone>
#include <QVBoxLayout>

#include <chrono>

namespace pinnedshowcase {

namespace {

QString showcaseText(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

QString showcaseId(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toInteger());
    return {};
}

QLabel* showcaseLabel(const QString& text, int size, int weight, const QColor& colour, QWidget* parent)
{
    // The colour through the palette: a style sheet per label costs a polish each.
    auto* l = new QLabel(text, parent);
    l->setFont(AppTheme::font(size, weight));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}

// Calls action on a release over watched (the header, a card): no widget of its own per tap.
class ShowcaseTap : public QObject {
public:
    ShowcaseTap(QWidget* watched, std::function<void()> action)
        : QObject(watched)
        , m_action(std::move(action))
    {
        watched->installEventFilter(this);
        watched->setCursor(Qt::PointingHandCursor);
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            m_action();
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_action;
};

} // namespace

std::optional<QDateTime> parseUtc(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    if (t.timeSpec() == Qt::LocalTime)
        t = QDateTime(t.date(), t.time(), Qt::UTC);
    t = t.toUTC();
    const QTime whole(t.time().hour(), t.time().minute(), t.time().second());
    return QDateTime(t.date(), whole, Qt::UTC);
}

QString formatRemaining(qint64 seconds)
{
    if (seconds < 0)
        return QStringLiteral("scaduta");
    const qint64 minutes = seconds / 60;
    const qint64 hours = seconds / 3600;
    const qint64 days = seconds / 86400;
    if (days < 1 && hours < 1)
        return minutes < 1 ? QStringLiteral("<1min") : QStringLiteral("%1min").arg(minutes);
    if (days < 1)
        return QStringLiteral("%1h %2min").arg(hours).arg(minutes % 60);
    return hours % 24 == 0 ? QStringLiteral("%1g").arg(days) : QStringLiteral("%1g %2h").arg(days).arg(hours % 24);
}

PostStyle styleFor(const QJsonObject& post, const QDateTime& nowUtc)
{
    const QString type = post.value(QStringLiteral("post_type")).toString(QStringLiteral("text"));
    if (type == QLatin1String("promo")) {
        PostStyle s{QStringLiteral("PROMO"), ShowcaseColors::promoAmber, QStringLiteral("tag"), std::nullopt};
        if (const std::optional<QDateTime> expiry = parseUtc(post.value(QStringLiteral("expires_at")))) {
            const qint64 left = nowUtc.secsTo(*expiry);
            if (left / 3600 <= 23)
                s.colour = AppColors::error;
            s.meta = QStringLiteral("Scade fra ") + formatRemaining(left);
        }
        return s;
    }
    if (type == QLatin1String("event")) {
        PostStyle s{QStringLiteral("EVENTO"), ShowcaseColors::eventBlue, QStringLiteral("calendar-1"), std::nullopt};
        const QString date = showcaseText(post, "event_date");
        const QString time = showcaseText(post, "event_time");
        if (!date.isEmpty())
            s.meta = time.isEmpty() ? date : date + QStringLiteral(" · ") + time;
        return s;
    }
    if (type == QLatin1String("quest")) {
        PostStyle s{QStringLiteral("QUEST"), ShowcaseColors::questViolet, QStringLiteral("medal-star"), std::nullopt};
        const QJsonValue xp = post.value(QStringLiteral("quest_xp_reward"));
        if (xp.isDouble())
            s.meta = QStringLiteral("+%1 XP").arg(xp.toInteger());
        return s;
    }
    if (type == QLatin1String("image"))
        return {QStringLiteral("FOTO"), AppColors::primary, QStringLiteral("image"), std::nullopt};
    return {QStringLiteral("AVVISO"), AppColors::primary, QStringLiteral("note-1"), std::nullopt};
}

Category categoryOf(const QJsonObject& post)
{
    const QString type = post.value(QStringLiteral("post_type")).toString(QStringLiteral("text"));
    if (type == QLatin1String("promo"))
        return Category::promo;
    if (type == QLatin1String("event"))
        return Category::event;
    if (type == QLatin1String("quest"))
        return Category::challenge;
    return Category::news;
}

QString categoryLabel(Category category)
{
    switch (category) {
    case Category::all: return QStringLiteral("Tutti");
    case Category::promo: return QStringLiteral("Promo");
    case Category::event: return QStringLiteral("Eventi");
    case Category::news: return QStringLiteral("News");
    case Category::challenge: return QStringLiteral("Sfide");
    }
    return {};
}

const QList<Category>& categories()
{
    static const QList<Category> all{Category::all, Category::promo, Category::event, Category::news,
                                     Category::challenge};
    return all;
}

namespace {

QStringList contentLines(const QJsonObject& post)
{
    QStringList out;
    for (const QString& line : showcaseText(post, "content").split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            out << line;
    return out;
}

} // namespace

QString titleOf(const QJsonObject& post)
{
    const QStringList lines = contentLines(post);
    return lines.isEmpty() ? QStringLiteral("Post") : lines.first().trimmed();
}

std::optional<QString> restOf(const QJsonObject& post, const QString& separator)
{
    const QStringList lines = contentLines(post);
    if (lines.size() < 2)
        return std::nullopt;
    return lines.mid(1).join(separator).trimmed();
}

QString trainerLine(int shown, qint64 trainerCount)
{
    const qint64 more = trainerCount - shown;
    return more < 1 ? QStringLiteral("%1 trainer").arg(shown) : QStringLiteral("%1 trainer · +%2").arg(shown).arg(more);
}

QString figuresLine(const QJsonObject& gym)
{
    QStringList parts;
    const qint64 members = gym.value(QStringLiteral("member_count")).toInteger();
    if (members == 1)
        parts << QStringLiteral("1 membro");
    else if (members > 1)
        parts << QStringLiteral("%1 membri").arg(members);
    const qint64 checkins = gym.value(QStringLiteral("checkins_today")).toInteger();
    if (checkins > 0)
        parts << QStringLiteral("🔥 %1 check-in oggi").arg(checkins);
    const QString city = showcaseText(gym, "city");
    if (!city.isEmpty())
        parts << city;
    return parts.join(QStringLiteral(" · "));
}

} // namespace pinnedshowcase

using namespace pinnedshowcase;

PinnedShowcase::PinnedShowcase(ProviderContainer& ref, QList<QJsonObject> posts, std::optional<QJsonObject> gym,
                               PinnedShowcaseActions actions, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_posts(std::move(posts))
    , m_gym(std::move(gym))
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("pinnedShowcase"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 10, 12, 8);
    col->setSpacing(0);
    if (!m_gym && m_posts.isEmpty()) {
        setFixedHeight(0);
        return;
    }
    if (m_gym)
        col->addWidget(buildHeader(*m_gym));
    if (!m_posts.isEmpty())
        col->addWidget(buildPager());
}

PinnedShowcase::~PinnedShowcase() = default;

void PinnedShowcase::paintEvent(QPaintEvent*)
{
    if (!m_gym && m_posts.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor border(Qt::white);
    border.setAlphaF(0.08);
    p.setPen(QPen(border, 1));
    p.setBrush(AppColors::surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(12.5, 10.5, -12.5, -8.5), 20, 20);
}

QWidget* PinnedShowcase::buildHeader(const QJsonObject& gym)
{
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("showcaseHeader"));
    QColor tint = AppColors::primary;
    tint.setAlphaF(0.12);
    header->setStyleSheet(QStringLiteral("QFrame#showcaseHeader { background: %1; border-top-left-radius: 20px; "
                                         "border-top-right-radius: 20px; }")
                              .arg(tint.name(QColor::HexArgb)));
    auto* col = new QVBoxLayout(header);
    col->setContentsMargins(16, 16, 16, 14);
    col->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    NetImageParams lp;
    const QString logo = gym.value(QStringLiteral("logo")).toString();
    if (!logo.isEmpty())
        lp.url = logo;
    lp.size = NetImageSize::avatarMd;
    lp.cornerRadius = 12;
    lp.backgroundColor = AppColors::raised;
    lp.fallback = new IconsaxIcon(QStringLiteral("dumbbell"), 24, AppColors::primary);
    auto* logoView = new NetImage(lp, header);
    logoView->setFixedSize(52, 52);
    top->addWidget(logoView);
    auto* who = new QVBoxLayout;
    who->setSpacing(2);
    auto* name = showcaseLabel(gym.value(QStringLiteral("name")).toString(QStringLiteral("Palestra")), 17, 800,
                               AppColors::text, header);
    name->setObjectName(QStringLiteral("showcaseGymName"));
    who->addWidget(name);
    const QString figures = figuresLine(gym);
    if (!figures.isEmpty()) {
        auto* f = showcaseLabel(figures, 12, 500, AppColors::textSecondary, header);
        f->setObjectName(QStringLiteral("showcaseFigures"));
        who->addWidget(f);
    }
    top->addLayout(who, 1);
    col->addLayout(top);
    const QString bio = gym.value(QStringLiteral("bio")).toString().trimmed();
    if (!bio.isEmpty()) {
        auto* b = showcaseLabel(bio, 13, 400, AppColors::textSecondary, header);
        b->setWordWrap(true);
        b->setMaximumHeight(2 * b->fontMetrics().lineSpacing() + 2);
        col->addWidget(b);
    }
    const QJsonArray trainers = gym.value(QStringLiteral("trainers")).toArray();
    if (!trainers.isEmpty() || m_actions.onBook) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        if (!trainers.isEmpty()) {
            const int shown = std::min<int>(4, int(trainers.size()));
            auto* stack = new QWidget(header);
            stack->setObjectName(QStringLiteral("showcaseTrainerStack"));
            stack->setFixedSize((shown - 1) * 22 + 40, 40);
            for (int i = 0; i < shown; ++i) {
                const QJsonObject t = trainers.at(i).toObject();
                NetAvatarParams ap;
                const QString pic = t.value(QStringLiteral("profile_picture")).toString();
                if (!pic.isEmpty())
                    ap.url = pic;
                ap.radius = 20;
                ap.size = NetImageSize::avatarMd;
                ap.backgroundColor = AppColors::primary;
                ap.fallback = NetAvatar::initialFallback(t.value(QStringLiteral("username")).toString(), 20);
                auto* avatar = new NetAvatar(ap, stack);
                avatar->setObjectName(QStringLiteral("showcaseTrainerAvatar"));
                avatar->move(i * 22, 0);
                const QString id = showcaseId(t.value(QStringLiteral("id")));
                if (m_actions.onTrainerTap && !id.isEmpty()) {
                    auto onTrainer = m_actions.onTrainerTap;
                    new ShowcaseTap(avatar, [onTrainer, id] { onTrainer(id); });
                }
            }
            row->addWidget(stack);
            const qint64 count = gym.contains(QStringLiteral("trainer_count"))
                                     ? gym.value(QStringLiteral("trainer_count")).toInteger()
                                     : trainers.size();
            auto* line = showcaseLabel(trainerLine(shown, count), 12, 600, AppColors::text, header);
            line->setObjectName(QStringLiteral("showcaseTrainerLine"));
            row->addWidget(line);
        }
        row->addStretch(1);
        if (m_actions.onBook) {
            auto* book = new QPushButton(QStringLiteral("Prenota"), header);
            book->setObjectName(QStringLiteral("showcaseBook"));
            book->setCursor(Qt::PointingHandCursor);
            book->setFixedHeight(34);
            book->setFont(AppTheme::font(12, 800));
            book->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 10px; "
                                               "padding: 0 14px; }")
                                    .arg(AppColors::onPrimary.name(), AppColors::primary.name()));
            auto onBook = m_actions.onBook;
            connect(book, &QPushButton::clicked, book, [onBook] { onBook(); });
            row->addWidget(book);
        }
        col->addLayout(row);
    }
    if (m_actions.onGymTap) {
        auto onGym = m_actions.onGymTap;
        new ShowcaseTap(header, [onGym] { onGym(); });
    }
    return header;
}

QWidget* PinnedShowcase::buildPager()
{
    m_pagerBox = new QWidget(this);
    m_pagerBox->setObjectName(QStringLiteral("showcasePager"));
    auto* col = new QVBoxLayout(m_pagerBox);
    col->setContentsMargins(14, 12, 14, 14);
    col->setSpacing(10);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (Category c : categories()) {
        int count = 0;
        for (const QJsonObject& p : m_posts)
            count += c == Category::all || categoryOf(p) == c ? 1 : 0;
        auto* chip = new QPushButton(m_pagerBox);
        chip->setObjectName(QStringLiteral("showcaseChip_") + categoryLabel(c));
        chip->setProperty("count", count);
        chip->setText(count > 0 ? QStringLiteral("%1  %2").arg(categoryLabel(c)).arg(count) : categoryLabel(c));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFont(AppTheme::font(12, 700));
        chip->setFixedHeight(28);
        connect(chip, &QPushButton::clicked, this, [this, c] { selectCategory(c); });
        m_chips << chip;
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    col->addLayout(chips);
    m_empty = showcaseLabel(QString(), 13, 500, AppColors::textSecondary, m_pagerBox);
    m_empty->setObjectName(QStringLiteral("showcaseEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setMinimumHeight(80);
    col->addWidget(m_empty);
    m_pages = new QStackedWidget(m_pagerBox);
    m_pages->setObjectName(QStringLiteral("showcasePages"));
    m_pages->setMinimumHeight(170);
    col->addWidget(m_pages);
    auto* nav = new QHBoxLayout;
    auto* prev = new QPushButton(QStringLiteral("‹"), m_pagerBox);
    auto* next = new QPushButton(QStringLiteral("›"), m_pagerBox);
    prev->setObjectName(QStringLiteral("showcasePrev"));
    next->setObjectName(QStringLiteral("showcaseNext"));
    for (QPushButton* b : {prev, next}) {
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFixedSize(28, 28);
        b->setFont(AppTheme::font(18, 700));
        b->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; }")
                             .arg(AppColors::text.name()));
    }
    connect(prev, &QPushButton::clicked, this, [this] { showPage(m_page - 1); });
    connect(next, &QPushButton::clicked, this, [this] { showPage(m_page + 1); });
    m_counter = showcaseLabel(QString(), 12, 600, AppColors::textSecondary, m_pagerBox);
    m_counter->setObjectName(QStringLiteral("showcaseCounter"));
    m_counter->setAlignment(Qt::AlignCenter);
    nav->addStretch(1);
    nav->addWidget(prev);
    nav->addWidget(m_counter);
    nav->addWidget(next);
    nav->addStretch(1);
    col->addLayout(nav);
    renderPager();
    return m_pagerBox;
}

QList<QJsonObject> PinnedShowcase::shownPosts() const
{
    QList<QJsonObject> out;
    for (const QJsonObject& p : m_posts)
        if (m_category == Category::all || categoryOf(p) == m_category)
            out << p;
    return out;
}

void PinnedShowcase::selectCategory(Category category)
{
    if (category == m_category || !m_pages)
        return;
    m_category = category;
    m_page = 0;
    renderPager();
}

void PinnedShowcase::showPage(int page)
{
    if (!m_pages || page < 0 || page >= m_pages->count())
        return;
    m_page = page;
    m_pages->setCurrentIndex(page);
    const int n = m_pages->count();
    QString dots;
    for (int i = 0; i < n; ++i)
        dots += i == page ? QStringLiteral("●") : QStringLiteral("○");
    m_counter->setText(QStringLiteral("%1 / %2   %3").arg(page + 1).arg(n).arg(dots));
}

void PinnedShowcase::renderPager()
{
    for (int i = 0; i < m_chips.size(); ++i) {
        const bool selected = categories().at(i) == m_category;
        const bool empty = m_chips.at(i)->property("count").toInt() == 0;
        QColor fill(Qt::white);
        fill.setAlphaF(empty ? 0.03 : 0.08);
        QColor label = empty ? AppColors::textSecondary : AppColors::text;
        m_chips.at(i)->setProperty("dimmed", empty && !selected);
        m_chips.at(i)->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background: %2; border-radius: 14px; padding: 0 12px; border: none; }")
                .arg((selected ? AppColors::onPrimary : label).name(QColor::HexArgb),
                     (selected ? AppColors::primary : fill).name(QColor::HexArgb)));
    }
    m_metaLabels.clear();
    while (m_pages->count() > 0) {
        QWidget* w = m_pages->widget(0);
        m_pages->removeWidget(w);
        w->deleteLater();
    }
    const QList<QJsonObject> posts = shownPosts();
    for (const QJsonObject& p : posts)
        m_pages->addWidget(buildCard(p));
    const bool none = posts.isEmpty();
    m_empty->setVisible(none);
    m_pages->setVisible(!none);
    m_empty->setText(m_category == Category::all
                         ? QStringLiteral("Niente in evidenza")
                         : QStringLiteral("Nessun contenuto in “") + categoryLabel(m_category) + QStringLiteral("”"));
    const bool paged = posts.size() > 1;
    m_counter->setVisible(paged);
    m_pagerBox->findChild<QPushButton*>(QStringLiteral("showcasePrev"))->setVisible(paged);
    m_pagerBox->findChild<QPushButton*>(QStringLiteral("showcaseNext"))->setVisible(paged);
    if (!none)
        showPage(0);
}

QWidget* PinnedShowcase::buildCard(const QJsonObject& post)
{
    const PostStyle style = styleFor(post, m_ref.read(clockProvider)->nowUtc());
    auto onTap = m_actions.onPostTap;
    auto tap = [onTap, post] {
        if (onTap)
            onTap(post);
    };
    if (!post.value(QStringLiteral("banner_headline")).toString().trimmed().isEmpty()) {
        BannerCardInputs inputs = BannerCardInputs::fromPost(post);
        inputs.categoryLabel = style.label;
        inputs.categoryAccent = style.colour;
        inputs.onTap = tap;
        inputs.onCta = tap;
        auto* banner = new BannerCardView(inputs);
        banner->setObjectName(QStringLiteral("pinnedBanner"));
        return banner;
    }
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("pinnedCard"));
    QColor tint = style.colour;
    tint.setAlphaF(0.16);
    card->setStyleSheet(QStringLiteral("QFrame#pinnedCard { background: %1; border-radius: 16px; }")
                            .arg(tint.name(QColor::HexArgb)));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(16, 14, 16, 14);
    col->setSpacing(6);
    auto* badgeRow = new QHBoxLayout;
    badgeRow->setSpacing(6);
    if (IconsaxIcon::hasGlyphs(style.icon))
        badgeRow->addWidget(new IconsaxIcon(style.icon, 14, style.colour, card));
    auto* badge = showcaseLabel(style.label, 11, 800, style.colour, card);
    badge->setObjectName(QStringLiteral("pinnedBadge"));
    badgeRow->addWidget(badge);
    badgeRow->addStretch(1);
    col->addLayout(badgeRow);
    auto* title = showcaseLabel(titleOf(post), 17, 800, AppColors::text, card);
    title->setObjectName(QStringLiteral("pinnedTitle"));
    title->setWordWrap(true);
    col->addWidget(title);
    if (const std::optional<QString> rest = restOf(post, QStringLiteral(" ")); rest && !rest->isEmpty()) {
        auto* r = showcaseLabel(*rest, 13, 400, AppColors::textSecondary, card);
        r->setWordWrap(true);
        r->setMaximumHeight(2 * r->fontMetrics().lineSpacing() + 2);
        col->addWidget(r);
    }
    col->addStretch(1);
    auto* meta = showcaseLabel(style.meta.value_or(QString()), 12, 700, AppColors::onPrimary, card);
    meta->setObjectName(QStringLiteral("pinnedMeta"));
    meta->setVisible(style.meta.has_value());
    col->addWidget(meta, 0, Qt::AlignLeft);
    m_metaLabels.append({post, meta});
    new ShowcaseTap(card, tap);
    refreshTimes();
    return card;
}

void PinnedShowcase::refreshTimes()
{
    const QDateTime now = m_ref.read(clockProvider)->nowUtc();
    for (const auto& entry : std::as_const(m_metaLabels)) {
        const PostStyle style = styleFor(entry.first, now);
        entry.second->setText(style.meta.value_or(QString()));
        entry.second->setVisible(style.meta.has_value());
        entry.second->setProperty("styleColour", style.colour);
        entry.second->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 3px 8px;")
                                        .arg(AppColors::onPrimary.name(), style.colour.name()));
    }
}

void PinnedShowcase::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    bool timed = false;
    for (const QJsonObject& p : m_posts) {
        const Category c = categoryOf(p);
        timed = timed || c == Category::promo || c == Category::event || c == Category::challenge;
    }
    if (!timed || m_tick)
        return;
    refreshTimes();
    QPointer<PinnedShowcase> self = this;
    m_tick = m_ref.read(communityTimersProvider)->repeating(std::chrono::seconds(60), [self] {
        if (self)
            self->refreshTimes();
    });
}

void PinnedShowcase::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    m_tick.reset();
}
