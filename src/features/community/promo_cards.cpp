/*
 * Builds the two extra blocks of a community post: a promo block with a countdown, and a pill for
 * attached content that a tap saves. The free functions turn the post's JSON into dates, texts and
 * colours, and the widgets keep that JSON and derive what they show from it. In PromoCard the
 * constructor, setPost() and a repeating timer lead to refresh(), which sets the accent that
 * paintEvent() then draws with. SourcePreviewCard goes from idle to saving to saved in one
 * coroutine, and two flags tell paintEvent() which mark to draw. Both widgets call
 * markPostCardStale() when their look changes.
 */
#include "features/community/promo_cards.h"

#include "core/net/user_error_text.h"
#include "core/platform/app_navigator.h"
#include "core/platform/clock.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/theme/community_palette.h"
#include "core/theme/theme.h"
#include "features/community/client_community_ops.h"
#include "features/community/community_glyphs.h"
#include "features/community/community_ops_provider.h"
#include "features/community/community_post.h"
#include "features/community/mention_autocomplete_field.h"
#include "features/community/post_card_parts.h"
#include "features/live/websocket_service.h"
#include "kit/app_overlay.h"
#include "kit/styled_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimeZone>
#include <QVBoxLayout>

namespace {

// Wraps by default, since headline and body can run long; the header's caps label and badge switch
// it off again to stay on one line.
QLabel* promoLabel(const QFont& font, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setFont(font);
    l->setWordWrap(true);
    return l;
}

void promoColour(QLabel* l, const QColor& c)
{
    StyledText::setColour(l, c);
}

// split() keeps empty parts, so the list has at least one entry even for empty content. headline()
// depends on that when it calls first() without a check.
QStringList promoLines(const QJsonObject& post) { return communitypost::content(post).split(QLatin1Char('\n')); }

} // namespace

namespace promocard {

std::optional<QDateTime> expiresAt(const QJsonObject& post)
{
    const QString raw = communitypost::text(post, QStringLiteral("expires_at")).trimmed();
    if (raw.isEmpty())
        return std::nullopt;
    // The form with milliseconds is tried first and the plain ISO form second; text that neither
    // can read counts as no end at all, just like an empty field.
    QDateTime t = QDateTime::fromString(raw, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(raw, Qt::ISODate);
    if (!t.isValid())
        return std::nullopt;
    // Qt reports LocalTime for a string with neither "Z" nor an offset. Its digits are then taken
    // over as UTC rather than converted, so "2030-05-01T18:00:00.500" becomes 18:00:00 UTC on a
    // device in any zone. A string with an offset skips this step and is converted below: 18:00 at
    // +02:00 becomes 16:00 UTC.
    if (t.timeSpec() == Qt::LocalTime)
        t = QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()), Qt::UTC);
    return t.toUTC();
}

QString formatRemaining(qint64 secondsLeft)
{
    // These are three totals, not remainders, so each branch subtracts the larger unit itself.
    // 104400 seconds give 1 day and 29 hours, and 29 - 24 leaves "1g 5h"; 7200 seconds give 2
    // hours and 120 minutes, and 120 - 120 leaves "2h 0min". From one day up the minutes are
    // dropped.
    const qint64 days = secondsLeft / 86400;
    const qint64 hours = secondsLeft / 3600;
    const qint64 minutes = secondsLeft / 60;
    if (days >= 1) {
        const qint64 h = hours - days * 24;
        return h == 0 ? QStringLiteral("%1g").arg(days) : QStringLiteral("%1g %2h").arg(days).arg(h);
    }
    if (hours >= 1)
        return QStringLiteral("%1h %2min").arg(hours).arg(minutes - hours * 60);
    if (minutes >= 1)
        return QStringLiteral("%1min").arg(minutes);
    // Zero and negative values would end up here too; badgeText() keeps them out by asking only
    // from one second upwards.
    return QStringLiteral("meno di 1min");
}

QColor accentFor(std::optional<qint64> secondsLeft)
{
    // The division drops the part hour, so the switch falls exactly at one day: 86400 / 3600 is 24
    // and gives amber, 86399 / 3600 is 23 and gives red. The null test must come first, as it
    // guards the dereference.
    return !secondsLeft || *secondsLeft / 3600 >= 24 ? CommunityColors::promoAmber : CommunityColors::red;
}

bool isGymAuthor(const QJsonObject& post)
{
    const QString role = post.value(QStringLiteral("author_role")).toString();
    // Any one of the three signs is enough. The answer drives both the button's words and its
    // route, so the two stay in step.
    return communitypost::postedAsGym(post) || role == QLatin1String("gym") || role == QLatin1String("owner");
}

QString headline(const QJsonObject& post) { return promoLines(post).first().trimmed(); }

QString body(const QJsonObject& post)
{
    const QStringList lines = promoLines(post);
    // Trimming after the join removes blank lines between headline and body: "Sconto\n\n-20%\nfino
    // a sabato" gives the body "-20%\nfino a sabato". If the content starts with a line break, the
    // headline is empty and the whole text lands in the body.
    return lines.size() < 2 ? QString() : lines.mid(1).join(QLatin1Char('\n')).trimmed();
}

} // namespace promocard

namespace sourcepreview {

std::optional<QJsonObject> previewOf(const QJsonObject& post)
{
    const QJsonValue preview = post.value(QStringLiteral("source_preview"));
    // An object wins over source_type even when it is empty; labelOf() and iconName() have
    // defaults for the keys it lacks.
    if (preview.isObject())
        return preview.toObject();
    // A missing or null source_type means no preview, while a string of an unknown kind still gets
    // the generic one.
    const QJsonValue type = post.value(QStringLiteral("source_type"));
    if (type.isString())
        return fallbackPreview(type.toString());
    return std::nullopt;
}

// Answers with the same keys that the card reads from a real source_preview, so SourcePreviewCard
// need not know which of the two it was given.
QJsonObject fallbackPreview(const QString& type)
{
    const QString plans = QStringLiteral("Tocca Salva per copiarlo nei tuoi piani");
    if (type == QLatin1String("split"))
        return {{"type", type}, {"title", "Split allegato"}, {"subtitle", plans}, {"icon", "calendar_view_week"}};
    if (type == QLatin1String("workout"))
        return {{"type", type}, {"title", "Workout allegato"}, {"subtitle", plans}, {"icon", "fitness_center"}};
    if (type == QLatin1String("diet"))
        return {{"type", type},
                {"title", "Dieta allegata"},
                {"subtitle", "Tocca Salva per copiarla nelle tue impostazioni"},
                {"icon", "restaurant"}};
    // Without an "icon" key iconName() falls back to the bookmark, and the empty subtitle makes
    // the pill leave out its second text.
    return {{"type", type}, {"title", "Contenuto allegato"}, {"subtitle", ""}};
}

QColor accentFor(const QString& type)
{
    if (type == QLatin1String("split"))
        return CommunityColors::splitBlue;
    if (type == QLatin1String("diet"))
        return CommunityColors::dietGreen;
    // Workouts share the primary colour with unknown and missing kinds.
    return AppColors::primary;
}

QString labelOf(const QJsonObject& preview)
{
    const QString title = communitypost::text(preview, QStringLiteral("title"));
    if (!title.isEmpty())
        return title;
    const QString type = preview.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("split"))
        return QStringLiteral("split");
    if (type == QLatin1String("workout"))
        return QStringLiteral("workout");
    if (type == QLatin1String("diet"))
        return QStringLiteral("dieta");
    // Also reached when type is missing or not a string, since toString() then yields an empty
    // string.
    return QStringLiteral("condiviso");
}

QString savedMessage(const QJsonObject& answer)
{
    // The default "piano" matches none of the branches below, so it leads to the plain "Salvato".
    const QString type = communitypost::text(answer, QStringLiteral("type"), QStringLiteral("piano"));
    if (type == QLatin1String("split"))
        return QStringLiteral("Split salvato nei tuoi piani");
    if (type == QLatin1String("workout"))
        return QStringLiteral("Workout salvato nei tuoi piani");
    if (type == QLatin1String("diet")) {
        const qint64 meals = communitypost::integer(answer, QStringLiteral("meals_cloned"));
        // A count of zero or less is not worth showing, so the message then leaves it out; a count
        // of 3 reads "Dieta salvata · 3 pasti copiati".
        return meals <= 0 ? QStringLiteral("Dieta salvata nelle tue impostazioni")
                          : QStringLiteral("Dieta salvata · %1 pasti copiati").arg(meals);
    }
    return QStringLiteral("Salvato");
}

} // namespace sourcepreview

// ---- promo

PromoCard::PromoCard(ProviderContainer& ref, QJsonObject post, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_post(std::move(post))
    , m_clock(ref.read(clockProvider))
    , m_timers(ref.read(communityTimersProvider))
{
    setObjectName(QStringLiteral("promoCard"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(14, 12, 14, 14);
    v->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    // The amber here is only a starting value; refresh() sets the glyph's colour from the time
    // left before the constructor ends.
    m_tag = new CommunityGlyph(QStringLiteral("tag"), 16, CommunityColors::promoAmber, this);
    header->addWidget(m_tag);
    QFont caps = AppTheme::font(11, 800);
    caps.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    m_label = promoLabel(caps, this);
    m_label->setText(QStringLiteral("PROMO"));
    m_label->setWordWrap(false);
    header->addWidget(m_label);
    header->addStretch(1);
    QFont figures = AppTheme::font(11, 700);
    m_badge = promoLabel(figures, this);
    m_badge->setObjectName(QStringLiteral("promoBadge"));
    m_badge->setWordWrap(false);
    header->addWidget(m_badge);
    v->addLayout(header);
    m_headline = promoLabel(AppTheme::font(18, 800), this);
    promoColour(m_headline, AppColors::text);
    v->addWidget(m_headline);
    m_body = promoLabel(AppTheme::font(14), this);
    promoColour(m_body, AppColors::white(0.8));
    v->addWidget(m_body);
    v->addSpacing(4);
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("promoButton"));
    m_button->setMinimumHeight(38);
    m_button->setFont(AppTheme::font(14, 700));
    m_button->setCursor(Qt::PointingHandCursor);
    v->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, [this] { openAuthorProfile(); });
    // The timer callback holds a guarded pointer instead of this, so a tick that finds the card
    // destroyed does nothing.
    QPointer<PromoCard> self = this;
    m_ticker = m_timers->repeating(std::chrono::milliseconds(promocard::kRebuildMs), [self] {
        if (self)
            self->refresh();
    });
    // Fills the texts and m_accent right away. Otherwise the card would stay blank until the first
    // tick, a full minute later.
    refresh();
}

// Defined here rather than in the header because ArmedTimer is only forward-declared there, and
// unique_ptr needs the complete type to destroy m_ticker.
PromoCard::~PromoCard() = default;

void PromoCard::setPost(const QJsonObject& post)
{
    m_post = post;
    refresh();
}

QString PromoCard::badgeText() const
{
    const auto end = promocard::expiresAt(m_post);
    if (!end)
        return {};
    // Whole seconds, cut towards zero: 59999 ms left give 59 and "Scade fra meno di 1min", while
    // 900 ms give 0 and no badge. An end in the past gives no badge either.
    const qint64 left = (end->toMSecsSinceEpoch() - m_clock->nowMs()) / 1000;
    return left >= 1 ? QStringLiteral("Scade fra ") + promocard::formatRemaining(left) : QString();
}

QString PromoCard::buttonText() const
{
    return promocard::isGymAuthor(m_post) ? QStringLiteral("Visita la palestra") : QStringLiteral("Visita il profilo");
}

QString PromoCard::profileRoute() const
{
    const QString author = communitypost::realAuthorId(m_post);
    // Checked before the gym case, so a post without a real author id leads nowhere even if it
    // carries a gym_id.
    if (author.isEmpty())
        return {};
    // The author id is handed over as the default for gym_id, so a gym's post without that field
    // leads to "/gym/" plus the author's id.
    if (promocard::isGymAuthor(m_post))
        return QStringLiteral("/gym/") + communitypost::text(m_post, QStringLiteral("gym_id"), author);
    return QStringLiteral("/user/") + author;
}

void PromoCard::openAuthorProfile()
{
    const QString route = profileRoute();
    // The button stays visible and clickable without a route; the click then simply has no effect.
    if (!route.isEmpty())
        m_ref.read(appNavigatorProvider)->push(route);
}

void PromoCard::refresh()
{
    const auto end = promocard::expiresAt(m_post);
    std::optional<qint64> left;
    // A past end keeps its zero or negative value here, unlike in badgeText(). So an expired promo
    // loses its badge but keeps the red accent, and only a post without an end falls back to
    // amber.
    if (end)
        left = (end->toMSecsSinceEpoch() - m_clock->nowMs()) / 1000;
    m_accent = promocard::accentFor(left);
    m_tag->setGlyph(QStringLiteral("tag"), m_accent);
    promoColour(m_label, m_accent);
    const QString badge = badgeText();
    m_badge->setText(badge);
    m_badge->setVisible(!badge.isEmpty());
    // HexArgb keeps the alpha in the style sheet; plain name() would drop it and paint an opaque
    // background behind text of the same colour.
    m_badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 2px 8px;")
                               .arg(m_accent.name(), AppColors::withOpacity(m_accent, 0.15).name(QColor::HexArgb)));
    const QString head = promocard::headline(m_post);
    m_headline->setText(head);
    m_headline->setVisible(!head.isEmpty());
    const QString text = promocard::body(m_post);
    m_body->setText(text);
    m_body->setVisible(!text.isEmpty());
    m_button->setText(buttonText() + QStringLiteral("  →"));
    m_button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2; "
                                           "border-radius: 12px; }")
                                .arg(m_accent.name(), AppColors::withOpacity(m_accent, 0.5).name(QColor::HexArgb)));
    // Background and border are painted by this widget from m_accent, so changing the child labels
    // alone would leave the old colour around them.
    update();
    markPostCardStale(this);
}

void PromoCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    g.setColorAt(0, AppColors::withOpacity(m_accent, 0.14));
    g.setColorAt(1, AppColors::withOpacity(m_accent, 0.04));
    p.setBrush(g);
    p.setPen(QPen(AppColors::withOpacity(m_accent, 0.3), 1));
    // The inset of half a pixel centres the 1 px pen on the pixel row, which keeps the border
    // sharp and inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

// ---- attached content

SourcePreviewCard::SourcePreviewCard(ProviderContainer& ref, QString postId, QJsonObject preview, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_postId(std::move(postId))
    , m_preview(std::move(preview))
{
    setObjectName(QStringLiteral("sourcePreviewCard"));
    setCursor(Qt::PointingHandCursor);
    // Maximum makes sizeHint() the widest the pill gets: it hugs its text, may shrink down to
    // minimumSizeHint() with the text elided, and does not stretch across the post.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QColor SourcePreviewCard::accent() const
{
    return sourcepreview::accentFor(m_preview.value(QStringLiteral("type")).toString());
}

QString SourcePreviewCard::label() const { return sourcepreview::labelOf(m_preview); }

QString SourcePreviewCard::subtitle() const { return communitypost::text(m_preview, QStringLiteral("subtitle")); }

QString SourcePreviewCard::markName() const
{
    // Saving is tested before saved, the same order paintEvent() uses for its mark; a change here
    // has to be made there too.
    return m_saving ? QStringLiteral("progress") : m_saved ? QStringLiteral("check") : QStringLiteral("bookmark");
}

QString SourcePreviewCard::iconName() const
{
    // Translates the icon names found in previews into names of community glyphs; a missing or
    // unknown icon becomes the bookmark.
    const QString icon = m_preview.value(QStringLiteral("icon")).toString();
    if (icon == QLatin1String("fitness_center"))
        return QStringLiteral("dumbbell");
    if (icon == QLatin1String("calendar_view_week"))
        return QStringLiteral("week");
    if (icon == QLatin1String("restaurant"))
        return QStringLiteral("cutlery");
    return QStringLiteral("bookmark");
}

void SourcePreviewCard::tap()
{
    // Without this guard a second tap would start a second copy. A failed save clears m_saving and
    // leaves m_saved false, which opens the way for another try.
    if (m_saving || m_saved)
        return;
    fireAndForget(save(), "[Community]");
}

QCoro::Task<> SourcePreviewCard::save()
{
    // A QCoro task runs at once up to its first suspension, so the flag is already set when tap()
    // returns and the next tap sees it.
    m_saving = true;
    update();
    markPostCardStale(this);
    QPointer<SourcePreviewCard> self = this;
    const auto ops = m_ref.read(clientCommunityOpsProvider);
    // The id and the ops object live in the coroutine's frame, so the request does not depend on
    // the card while it runs.
    const QString postId = m_postId;
    QString failure;
    QJsonObject answer;
    try {
        answer = co_await ops->savePostToMyPlans(postId);
    } catch (const std::exception& e) {
        failure = userMessage(e, "[Community]");
    }
    // The card may have been destroyed during the await. No member may be touched before this
    // check.
    if (!self)
        co_return;
    m_saving = false;
    markPostCardStale(this);
    // An empty text stands for success, so this relies on userMessage() returning some words for
    // each exception.
    if (failure.isEmpty()) {
        m_saved = true;
        update();
        communitySnack(this, sourcepreview::savedMessage(answer), 3000);
    } else {
        update();
        communitySnack(this, QStringLiteral("Salvataggio fallito: ") + failure);
    }
}

QSize SourcePreviewCard::sizeHint() const
{
    const QFontMetrics bold(AppTheme::font(13, 700));
    const QFontMetrics plain(AppTheme::font(13));
    // Left margin, icon, gap, label, gap, mark, right margin: 76 px plus the label, so a label of
    // 60 px asks for 136. paintEvent() uses the same numbers, and changing them in one place only
    // would elide text that has room or leave a gap.
    int w = 14 + 16 + 8 + bold.horizontalAdvance(label()) + 8 + 16 + 14;
    if (!subtitle().isEmpty())
        w += plain.horizontalAdvance(QStringLiteral("  ·  ") + subtitle());
    return {w, 36};
}

QSize SourcePreviewCard::minimumSizeHint() const { return {80, 36}; }

void SourcePreviewCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = accent();
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(AppColors::withOpacity(c, 0.05));
    p.setPen(QPen(AppColors::withOpacity(c, 0.45), 1));
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    paintCommunityGlyph(p, QRectF(14, (height() - 16) / 2.0, 16, 16), iconName(), c);
    const QRectF mark(width() - 14 - 16, (height() - 16) / 2.0, 16, 16);
    if (m_saving) {
        p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arcs in sixteenths of a degree. This one starts at twelve o'clock and runs 270
        // degrees clockwise, as the negative span says, leaving the upper left quarter open.
        p.drawArc(mark.adjusted(2, 2, -2, -2), 90 * 16, -270 * 16);
    } else {
        paintCommunityGlyph(p, mark, m_saved ? QStringLiteral("check") : QStringLiteral("bookmark"),
                            m_saved ? c : CommunityColors::grey500);
    }
    // What remains between icon and mark. At a width of 136 the mark starts at 106, so the box is
    // 106 - 8 - 38 = 60 px wide, just the label that sizeHint() allowed for.
    const QRect textBox(14 + 16 + 8, 0, int(mark.left()) - 8 - (14 + 16 + 8), height());
    const QFont bold = AppTheme::font(13, 700);
    const QFont plain = AppTheme::font(13);
    const QFontMetrics boldM(bold);
    const QString name = boldM.elidedText(label(), Qt::ElideRight, textBox.width());
    p.setFont(bold);
    p.setPen(AppColors::text);
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, name);
    const int used = boldM.horizontalAdvance(name);
    // The label takes its space first and the subtitle gets the rest, so in a narrow pill the
    // subtitle is shortened or left out before the label loses a letter.
    if (!subtitle().isEmpty() && used < textBox.width()) {
        const QRect rest = textBox.adjusted(used, 0, 0, 0);
        p.setFont(plain);
        p.setPen(CommunityColors::grey500);
        p.drawText(rest, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(plain).elidedText(QStringLiteral("  ·  ") + subtitle(), Qt::ElideRight, rest.width()));
    }
}

void SourcePreviewCard::mouseReleaseEvent(QMouseEvent* e)
{
    // Counts as a tap only if the left button is let go inside the pill, so sliding off it before
    // releasing cancels the save.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        tap();
}
