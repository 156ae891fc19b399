/*
 * Turns a gym and its pinned posts, both handed over as JSON, into a card with a header, a pager
 * and the Italian texts on them. The free functions each read one JSON object or number and return
 * a text, style or category, except openPost, which acts on a tap. PinnedShowcase builds its
 * children once, in the constructor, from the data moved into its members, so new data needs a new
 * widget. Taps leave through copies of the PinnedShowcaseActions callbacks, and an empty optional
 * callback means that its button or tap area is not created.
 */
#include "features/community/pinned_showcase.h"

#include "core/platform/provider_container.h"
#include "core/theme/profile_palette.h"
#include "core/theme/theme.h"
#include "core/utils/date_format.h"
#include "features/community/pinned_pager.h"
#include "features/live/banner_cta.h"
#include "features/live/intent_sheets.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/net_avatar.h"
#include "kit/net_image.h"

#include <QDebug>
#include <QEvent>
#include <QFrame>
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

// A value of another type reads as empty, just like a missing key, so callers need only test
// isEmpty(). Numbers are not turned into text here; showcaseId does that for ids.
QString showcaseText(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// Takes an id sent as text or as a number and gives the text that onTrainerTap expects: "17" and
// 17 both yield "17". Null and other types yield an empty string, which buildHeader reads as no
// tap target.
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
    // WindowText is the palette role a QLabel draws its text in.
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}

// Calls action on a release over watched (the header, a card): no widget of its own per tap.
class ShowcaseTap : public QObject {
public:
    // The watched widget is also the QObject parent, so the filter is deleted with it and the bare
    // new at the call sites leaks nothing.
    ShowcaseTap(QWidget* watched, std::function<void()> action)
        : QObject(watched)
        , m_action(std::move(action))
    {
        watched->installEventFilter(this);
        watched->setCursor(Qt::PointingHandCursor);
    }
    // Presses pass through and a left release runs the action. Returning true ends the event here,
    // so a tap on an avatar does not travel on to the filter of the header around it and open the
    // gym as well.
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
    // Without a zone the text parses as local time, so its date and clock are taken over unchanged
    // as UTC; with an offset it is converted by the next step. A clock of 10:00:00 stays 10:00
    // UTC, while 10:00:00+02:00 becomes 08:00 UTC.
    if (t.timeSpec() == Qt::LocalTime)
        t = QDateTime(t.date(), t.time(), Qt::UTC);
    t = t.toUTC();
    // Drops the milliseconds, so 10:00:00.900 becomes 10:00:00 and differences count from whole
    // seconds.
    const QTime whole(t.time().hour(), t.time().minute(), t.time().second());
    return QDateTime(t.date(), whole, Qt::UTC);
}

QString formatRemaining(qint64 seconds)
{
    if (seconds < 0)
        return QStringLiteral("scaduta");
    // Each unit is a total and not a remainder, hence the modulo on the smaller part below: 183900
    // seconds are 51 hours and 2 days, and 51 % 24 gives "2g 3h". Zero is not negative and ends as
    // "<1min".
    const qint64 minutes = seconds / 60;
    const qint64 hours = seconds / 3600;
    const qint64 days = seconds / 86400;
    if (days < 1 && hours < 1)
        return minutes < 1 ? QStringLiteral("<1min") : QStringLiteral("%1min").arg(minutes);
    if (days < 1)
        return QStringLiteral("%1h %2min").arg(hours).arg(minutes % 60);
    // On a whole number of days the hour part goes, whatever minutes are left: 86400 and 88000
    // seconds both give "1g".
    return hours % 24 == 0 ? QStringLiteral("%1g").arg(days) : QStringLiteral("%1g %2h").arg(days).arg(hours % 24);
}

// A missing or non-text post_type counts as "text"; that type and unknown ones fall through to the
// AVVISO style at the end. The braces fill PostStyle by position, so the order label, colour,
// icon, meta must match the struct. meta stays nullopt when the field behind it is missing or
// unreadable.
PostStyle styleFor(const QJsonObject& post, const QDateTime& nowUtc)
{
    const QString type = post.value(QStringLiteral("post_type")).toString(QStringLiteral("text"));
    if (type == QLatin1String("promo")) {
        PostStyle s{QStringLiteral("PROMO"), ShowcaseColors::promoAmber, QStringLiteral("tag"), std::nullopt};
        if (const std::optional<QDateTime> expiry = parseUtc(post.value(QStringLiteral("expires_at")))) {
            const qint64 left = nowUtc.secsTo(*expiry);
            // Compares whole hours, so the colour turns at exactly one day: 86399 seconds give 23
            // and the error colour, 86400 give 24 and stay amber.
            if (left / 3600 <= 23)
                s.colour = AppColors::error;
            s.meta = QStringLiteral("Scade fra ") + formatRemaining(left);
        }
        return s;
    }
    if (type == QLatin1String("event")) {
        PostStyle s{QStringLiteral("EVENTO"), ShowcaseColors::eventBlue, QStringLiteral("calendar-1"), std::nullopt};
        const QString date = shownDate(showcaseText(post, "event_date"));
        const QString time = showcaseText(post, "event_time");
        // The time is shown only beside a date, so an event with just a time gets no meta.
        if (!date.isEmpty())
            s.meta = time.isEmpty() ? date : date + QStringLiteral(" · ") + time;
        return s;
    }
    if (type == QLatin1String("quest")) {
        PostStyle s{QStringLiteral("QUEST"), ShowcaseColors::questViolet, QStringLiteral("medal-star"), std::nullopt};
        const QJsonValue xp = post.value(QStringLiteral("quest_xp_reward"));
        // Needs a JSON number: 50 gives "+50 XP", the text "50" gives no meta.
        if (xp.isDouble())
            s.meta = QStringLiteral("+%1 XP").arg(xp.toInteger());
        return s;
    }
    if (type == QLatin1String("image"))
        return {QStringLiteral("FOTO"), AppColors::primary, QStringLiteral("image"), std::nullopt};
    return {QStringLiteral("AVVISO"), AppColors::primary, QStringLiteral("note-1"), std::nullopt};
}

// Uses the same type names as styleFor, so a new type has to be added to both. Images, texts and
// unknown types count as news. Category::all is never returned, so a filter must handle it apart:
// comparing a post's category with it matches nothing.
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
    // There is no default branch, so a compiler's switch warning can point out a category added
    // without a label. A value outside the enum gets the empty string.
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
    // Built on first use and then shared by reference. The list is kept by hand, so a new Category
    // must be added here too.
    static const QList<Category> all{Category::all, Category::promo, Category::event, Category::news,
                                     Category::challenge};
    return all;
}

namespace {

// Lines with nothing but spaces are dropped, yet the kept ones are not trimmed. titleOf and restOf
// both start from this list, so the line used as title is exactly the one restOf skips.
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
    // Trims the ends of the joined text only, so inner lines keep their indentation: lines "A", "
    // b" and " c" with the separator "/" give "b/ c".
    return lines.mid(1).join(separator).trimmed();
}

// Does nothing without a context widget. routeBannerCta goes first, and a true result from it ends
// the tap; otherwise the promotion sheet opens, whatever the post's type. With no sheet handler
// installed the tap leaves just a log line.
void openPost(QWidget* context, ProviderContainer& ref, const std::optional<QJsonObject>& gym, const QJsonObject& post)
{
    if (!context)
        return;
    std::optional<QVariantMap> gymMap;
    if (gym)
        gymMap = gym->toVariantMap();
    const QVariantMap item = post.toVariantMap();
    const QJsonValue target = post.value(QStringLiteral("banner_cta_target"));
    // A target that is missing or no text becomes nullopt, while an empty text is passed on as a
    // present but empty link.
    const std::optional<QString> link = target.isString() ? std::optional<QString>(target.toString()) : std::nullopt;
    if (routeBannerCta(context, gymMap, item, ref, link))
        return;
    const auto sheets = ref.read(intentSheetsProvider);
    if (sheets && sheets->promoDetail)
        sheets->promoDetail(context, item);
    else
        qDebug().noquote() << "[Showcase] no promotion sheet installed";
}

// A total at or below the number shown gives the short form, so no negative remainder is printed:
// 4 shown of 9 gives "4 trainer · +5", 4 shown with a total of 0 gives "4 trainer".
QString trainerLine(int shown, qint64 trainerCount)
{
    const qint64 more = trainerCount - shown;
    return more < 1 ? QStringLiteral("%1 trainer").arg(shown) : QStringLiteral("%1 trainer · +%2").arg(shown).arg(more);
}

// toInteger() yields 0 for a missing or non-numeric figure, and a figure of zero or less adds no
// part. One member, no check-ins and the city Roma give "1 membro · Roma". With no part at all the
// text is empty and buildHeader leaves the label out.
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
    // With nothing to show the widget remains as a childless strip of height 0 and m_pager stays
    // nullptr. paintEvent repeats this test so that no card is drawn either.
    if (!m_gym && m_posts.isEmpty()) {
        setFixedHeight(0);
        return;
    }
    if (m_gym)
        col->addWidget(buildHeader(*m_gym));
    if (!m_posts.isEmpty()) {
        // The pager's lambda owns a copy of the callback and does not reach back into this widget.
        // It tests the copy because calling an empty std::function throws.
        auto onTap = m_actions.onPostTap;
        m_pager = new PromoPager(m_ref, m_posts, [onTap](const QJsonObject& post) {
            if (onTap)
                onTap(post);
        }, this);
        col->addWidget(m_pager);
    }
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
    // The inset is the layout margins 12, 10, 12 and 8 plus half a pixel, which centres the
    // 1-pixel pen on the pixels. Change it together with the margins, and the radius of 20
    // together with the header's top corners.
    p.drawRoundedRect(QRectF(rect()).adjusted(12.5, 10.5, -12.5, -8.5), 20, 20);
}

// Logo and name appear in every header; figures, bio, trainers and the button are added only when
// there is something to show or call.
QWidget* PinnedShowcase::buildHeader(const QJsonObject& gym)
{
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("showcaseHeader"));
    QColor tint = AppColors::primary;
    tint.setAlphaF(0.12);
    // The object name in the selector matters: QLabel is a QFrame too, so a plain QFrame rule
    // would also tint the labels inside. HexArgb keeps the alpha, which name() drops by default.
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
        // Caps the wrapped bio at two lines of its own font plus 2 pixels, so a long text cannot
        // push the pager down.
        b->setMaximumHeight(2 * b->fontMetrics().lineSpacing() + 2);
        col->addWidget(b);
    }
    const QJsonArray trainers = gym.value(QStringLiteral("trainers")).toArray();
    // Either trainers or a booking callback is enough for this row. With booking alone, the
    // stretch still pushes the button to the right edge.
    if (!trainers.isEmpty() || m_actions.onBook) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        if (!trainers.isEmpty()) {
            const int shown = std::min<int>(4, int(trainers.size()));
            auto* stack = new QWidget(header);
            stack->setObjectName(QStringLiteral("showcaseTrainerStack"));
            // Avatars are 40 wide (radius 20) and start 22 apart, so each covers 18 pixels of the
            // one before. Four need 3 * 22 + 40 = 106, a single one 40.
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
            // The total may exceed the trainers listed, so trainer_count wins when the key is
            // present. Without it, seven listed trainers give "4 trainer · +3".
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
    // The filter sits on the header as a whole. The button consumes its own clicks, so booking
    // does not also count as a tap on the gym.
    if (m_actions.onGymTap) {
        auto onGym = m_actions.onGymTap;
        new ShowcaseTap(header, [onGym] { onGym(); });
    }
    return header;
}

