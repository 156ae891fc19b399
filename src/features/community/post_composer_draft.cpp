/*
 * Turns the state of a post being composed into what the composer shows and the request it sends.
 * The user's role is first reduced to rules, and the draft combines these with its mode flags to
 * decide the category, whether a banner applies and whether the post goes out as the gym. canPost
 * answers whether the required fields are there, while buildPostRequest does not ask it and leaves
 * out optional values that are missing. Both read typed numbers through readWholeNumber, so the
 * check and the request agree on the value.
 */
#include "features/community/post_composer_draft.h"

#include "core/models/user.h"
#include "core/theme/banner_palette.h"
#include "core/theme/theme.h"
#include "core/utils/server_time.h"

#include <QTextBoundaryFinder>

PostCategoryInfo postCategoryInfo(PostCategory category)
{
    switch (category) {
    case PostCategory::promo:
        return {QStringLiteral("Promo"), QStringLiteral("tag"), BannerPalette::promo, QStringLiteral("PROMO")};
    case PostCategory::event:
        return {QStringLiteral("Evento"), QStringLiteral("calendar"), BannerPalette::event, QStringLiteral("EVENTO")};
    case PostCategory::quest:
        return {QStringLiteral("Sfida"), QStringLiteral("trophy"), BannerPalette::challenge, QStringLiteral("SFIDA")};
    case PostCategory::news:
        break;
    }
    // News leaves the switch by break rather than through a default label, so compilers that warn
    // about unhandled enumerators can still point at a newly added category.
    return {QStringLiteral("News"), QStringLiteral("document"), AppColors::primary, QStringLiteral("NEWS")};
}

ComposerRules ComposerRules::of(const User* user)
{
    ComposerRules r;
    // Without a user the rules keep their defaults.
    if (!user)
        return r;
    const QString& role = user->role;
    r.hasGym = !user->gyms.isEmpty();
    r.isStaff = role == QLatin1String("staff");
    r.canPostAsGym = role == QLatin1String("owner");
    r.canCreatePromo = r.canPostAsGym || r.isStaff || role == QLatin1String("trainer");
    r.canCreateEvent = r.canPostAsGym || r.isStaff;
    return r;
}

QString attachmentLabel(const QString& kind)
{
    if (kind == QLatin1String("diet"))
        return QStringLiteral("Dieta");
    if (kind == QLatin1String("split"))
        return QStringLiteral("Piano");
    // Every kind other than diet and split counts as a workout, and statusLabel falls back the
    // same way, so a new kind needs a branch in both.
    return QStringLiteral("Workout");
}

PostCategory PostComposerDraft::category() const
{
    if (promoMode)
        return PostCategory::promo;
    if (eventMode)
        return PostCategory::event;
    if (questMode)
        return PostCategory::quest;
    return PostCategory::news;
}

// Sets all three flags together so that at most one is true; news is the state with none set. This
// matters because category() tests promo first, while canPost and buildPostRequest test event
// first, and two set flags would make them disagree.
void PostComposerDraft::selectCategory(PostCategory c)
{
    promoMode = c == PostCategory::promo;
    eventMode = c == PostCategory::event;
    questMode = c == PostCategory::quest;
}

bool PostComposerDraft::hasText() const { return !text.trimmed().isEmpty(); }

bool PostComposerDraft::canStyleAsBanner() const
{
    // Posting as the gym is not enough here: staff do so too, but only the owner role sets
    // canPostAsGym.
    return rules.canPostAsGym && (promoMode || eventMode || questMode);
}

// Staff post as the gym whatever the postAsGym switch says; for an owner the switch decides, and
// for other roles it is ignored.
bool PostComposerDraft::effectiveAsGym() const { return rules.isStaff || (rules.canPostAsGym && postAsGym); }

bool PostComposerDraft::hasBanner() const { return canStyleAsBanner() && banner.hasContent(); }

std::optional<QDateTime> PostComposerDraft::promoExpiry() const
{
    if (!promoDate)
        return std::nullopt;
    // A promo without a time lasts through its day: 10 May alone ends on 10 May at 23:59, local
    // time.
    return QDateTime(*promoDate, promoTime.value_or(QTime(23, 59)));
}

std::optional<QString> PostComposerDraft::capacityProblem() const
{
    // A capacity of 0 or less would make an event nobody can join.
    const std::optional<qint64> n = readWholeNumber(eventCapacity);
    // An empty field yields no number and so no problem, which leaves the capacity out of the
    // request.
    if (n && *n < 1)
        return QStringLiteral("I posti disponibili devono essere almeno 1");
    return std::nullopt;
}

bool PostComposerDraft::canPost(const QDateTime& nowLocal) const
{
    if (eventMode)
        return !eventTitle.trimmed().isEmpty() && eventDate && !capacityProblem();
    if (promoMode) {
        const std::optional<QDateTime> end = promoExpiry();
        // The end must lie strictly after now, so a promo for today without a time can be posted
        // until 23:59.
        return hasText() && end && *end > nowLocal;
    }
    if (questMode) {
        const std::optional<qint64> xp = readWholeNumber(xpReward);
        // The deadline counts from the start of its day, so today is already too late: at 09:00 on
        // 10 May, 10 May is refused and 11 May is accepted.
        return hasText() && xp && *xp > 0 && questDeadline && QDateTime(*questDeadline, QTime(0, 0)) > nowLocal;
    }
    return hasText() || !pictures.isEmpty() || attached.has_value();
}

QString PostComposerDraft::statusLabel() const
{
    QStringList parts;
    if (hasText())
        parts << QStringLiteral("testo");
    if (!pictures.isEmpty())
        parts << QStringLiteral("foto");
    if (attached) {
        if (attached->kind == QLatin1String("diet"))
            parts << QStringLiteral("dieta");
        else if (attached->kind == QLatin1String("split"))
            parts << QStringLiteral("piano");
        else
            parts << QStringLiteral("workout");
    }
    if (parts.isEmpty())
        return QStringLiteral("Vuoto");
    if (parts.size() == 1)
        return QStringLiteral("Solo ") + parts.first();
    // Only the first letter of the joined text is raised, so text and pictures give "Testo +
    // foto", while a single part reads "Solo foto".
    QString joined = parts.join(QStringLiteral(" + "));
    joined[0] = joined[0].toUpper();
    return joined;
}

namespace {

// The one picture an event, promo or challenge carries: the banner's own when it has one.
void addSinglePicture(const PostComposerDraft& d, CommunityPostOptions& o)
{
    std::optional<QByteArray> bytes;
    std::optional<QString> name;
    if (!d.pictures.isEmpty()) {
        bytes = d.pictures.first().bytes;
        name = d.pictures.first().filename;
    }
    // The banner's bytes and filename replace the first picture's independently, so a banner image
    // without a name keeps that picture's name. A draft that may not carry a banner ignores the
    // banner's image entirely.
    if (d.hasBanner()) {
        if (d.banner.imageBytes && !d.banner.imageBytes->isEmpty())
            bytes = d.banner.imageBytes;
        if (d.banner.imageFilename)
            name = d.banner.imageFilename;
    }
    // Bytes and name travel together or not at all.
    if (bytes && name) {
        o.imageBytes = bytes;
        o.imageFilename = name;
    }
}

void addBanner(const PostComposerDraft& d, CommunityPostOptions& o)
{
    if (!d.hasBanner())
        return;
    o.bannerHeadline = d.banner.headline.trimmed();
    o.bannerSubhead = d.banner.subhead;
    o.bannerCtaLabel = d.banner.ctaLabel;
    o.bannerCtaTarget = d.banner.ctaTarget;
    o.bannerTextColor = d.banner.hexTextColor();
    o.bannerOverlayOpacity = d.banner.overlayOpacity;
    o.bannerImageFocalX = d.banner.imageFocalX;
    o.bannerImageFocalY = d.banner.imageFocalY;
    o.bannerImageZoom = d.banner.imageZoom;
}

} // namespace

PostRequest buildPostRequest(const PostComposerDraft& d)
{
    PostRequest r;
    const QString text = d.text.trimmed();
    if (!text.isEmpty())
        r.content = text;
    r.postedAsGym = d.effectiveAsGym();
    CommunityPostOptions& o = r.options;
    // Promo and plain posts send "both" as "global"; events and quests ignore the chosen scope and
    // are always local.
    const QString scope = d.scope == QLatin1String("both") ? QStringLiteral("global") : d.scope;
    if (d.eventMode) {
        r.postType = QStringLiteral("event");
        o.scope = QStringLiteral("local");
        o.eventTitle = d.eventTitle.trimmed();
        if (d.eventDate)
            o.eventDate = dayKey(*d.eventDate);
        if (d.eventTime)
            o.eventTime = composerTimeText(*d.eventTime);
        if (!d.eventPlace.trimmed().isEmpty())
            o.eventLocation = d.eventPlace.trimmed();
        o.maxParticipants = readWholeNumber(d.eventCapacity);
        addSinglePicture(d, o);
        addBanner(d, o);
    } else if (d.promoMode) {
        r.postType = QStringLiteral("promo");
        o.scope = scope;
        if (const std::optional<QDateTime> end = d.promoExpiry())
            o.expiresAt = toServerTime(*end);
        addSinglePicture(d, o);
        addBanner(d, o);
    } else if (d.questMode) {
        r.postType = QStringLiteral("quest");
        o.scope = QStringLiteral("local");
        o.questXpReward = readWholeNumber(d.xpReward);
        if (d.questDeadline)
            o.questDeadline = dayKey(*d.questDeadline);
        addSinglePicture(d, o);
        addBanner(d, o);
    } else {
        // Only pictures make the type "image"; a post with just an attachment is sent as "text"
        // with its source fields set.
        r.postType = d.pictures.isEmpty() ? QStringLiteral("text") : QStringLiteral("image");
        o.scope = scope;
        o.images = d.pictures;
        if (d.attached) {
            o.sourceType = d.attached->kind;
            o.sourceId = d.attached->id;
        }
    }
    return r;
}

// Counts characters as the reader sees them, so an emoji stored as two UTF-16 units counts once.
// The finder starts at 0 and returns each following boundary, then -1 at the end: "ab" gives 1, 2,
// -1 and a count of 2.
int graphemeCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString composerCounterText(int count)
{
    return QString::number(count) + QLatin1Char('/') + QString::number(PostComposerDraft::kSoftLimit);
}

std::optional<qint64> readWholeNumber(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    // The whole trimmed text must be a number that fits 64 bits: " 12 " gives 12, while "12a" and
    // "1.5" give nothing. Zero and negatives pass, so callers check the range themselves.
    const qint64 n = t.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return n;
}

QString composerDateText(const QDate& date)
{
    // Day and month are not padded: 5 March 2025 reads "5/3/2025".
    return QStringLiteral("%1/%2/%3").arg(date.day()).arg(date.month()).arg(date.year());
}

// buildPostRequest also sends this text as the event's time, so changing the format changes the
// request too.
QString composerTimeText(const QTime& time) { return time.toString(QStringLiteral("HH:mm")); }
