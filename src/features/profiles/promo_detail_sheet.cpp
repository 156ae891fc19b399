/*
 * Shows a pinned post of the community, such as a promotion or event, as a bottom sheet with its
 * offer, coupon, plan, trainers and action buttons. installProfileDetailSheets fills the slots
 * that open it; showPromoDetailSheet frames the PromoDetailSheet, whose constructor builds the
 * content from the post's JSON. The sheet never closes itself: it emits closeRequested and the
 * frame's AppSheet does the closing. Its two requests, openChat and apply, run as coroutines that
 * may outlive it, so they check a QPointer after each await before touching members.
 */
#include "features/profiles/promo_detail_sheet.h"

#include "core/net/api_client.h"
#include "core/platform/app_navigator.h"
#include "core/platform/clock.h"
#include "core/platform/provider_container.h"
#include "core/platform/text_clipboard.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "core/utils/display_labels.h"
#include "core/utils/money_format.h"
#include "features/chat/chat_ops_provider.h"
#include "features/chat/client_messaging_ops.h"
#include "features/community/mention_autocomplete_field.h"
#include "features/community/pinned_showcase.h"
#include "features/live/intent_sheets.h"
#include "features/live/websocket_service.h"
#include "features/profiles/event_detail_sheet.h"
#include "features/profiles/profile_format.h"
#include "features/profiles/user_profile_parts.h"
#include "kit/app_overlay.h"
#include "kit/draggable_sheet_frame.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/styled_text.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

namespace promodetail {

// Formats with the euro formatter and then swaps the symbol, so both currencies share one number
// layout: 12.5 in "usd" becomes "€12.50" and then "$12.50".
QString fmtPrice(double amount, const QString& currency)
{
    // The comparison ignores case, and a currency other than "usd", an empty one included, is
    // shown in euros.
    const QString symbol = currency.toLower() == QLatin1String("usd") ? QStringLiteral("$") : QStringLiteral("€");
    // Infinity and NaN have no readable amount, so they are shown as zero and never reach the
    // formatter.
    if (!std::isfinite(amount))
        return symbol + QStringLiteral("0");
    // The euro formatter writes whole amounts bare and others with two decimals and a point.
    QString text = formatMoney(amount, MoneyStyle::euroPointAdaptive);
    // The minus sign stays in front of the symbol. The euro sign is one QChar, so mid(2) removes
    // exactly "-€": "-€5" becomes "-$5".
    if (text.startsWith(QStringLiteral("-€")))
        return QStringLiteral("-") + symbol + text.mid(2);
    if (text.startsWith(QStringLiteral("€")))
        return symbol + text.mid(1);
    return symbol + text;
}

QString discountPill(const QJsonObject& offer)
{
    const double raw = offer.value(QStringLiteral("discount_value")).toDouble(0);
    // Decimals are cut, not rounded, so 12.9 gives "-12%". The finite check comes first because
    // converting infinity or NaN to an integer is undefined.
    const qint64 v = std::isfinite(raw) ? qint64(std::trunc(raw)) : 0;
    const QString type = offer.value(QStringLiteral("discount_type")).toString(QStringLiteral("percent"));
    // A missing type counts as percent through the default above; a present type other than
    // "percent" is read as an amount in euros.
    return type == QLatin1String("percent") ? QStringLiteral("-%1%").arg(v) : QStringLiteral("-€%1").arg(v);
}

// An unknown or empty interval gives an empty suffix, so the price then stands alone.
QString packageSuffix(const QString& interval)
{
    if (interval == QLatin1String("monthly"))
        return QStringLiteral("/mese");
    if (interval == QLatin1String("trimester"))
        return QStringLiteral("/3 mesi");
    if (interval == QLatin1String("quadrimester"))
        return QStringLiteral("/4 mesi");
    if (interval == QLatin1String("yearly"))
        return QStringLiteral("/anno");
    return {};
}

// One sign is enough: the explicit flag, or an author role of gym or owner. Both the button's
// label and the route it opens depend on this answer, so they always agree.
bool isGymPost(const QJsonObject& post)
{
    const QString role = post.value(QStringLiteral("author_role")).toString();
    return post.value(QStringLiteral("posted_as_gym")).toBool(false) || role == QLatin1String("gym")
        || role == QLatin1String("owner");
}

QString profileCtaLabel(const QJsonObject& post)
{
    return isGymPost(post) ? QStringLiteral("Visita la palestra") : QStringLiteral("Visita il profilo");
}

namespace {
QString promoIdText(const QJsonValue& v)
{
    return profileformat::idText(v).trimmed();
}
} // namespace

// The real author wins over the displayed one, and ids are trimmed first, so a blank
// real_author_id falls through to author_id. The result is empty when neither is usable, and
// openProfile and openChat both stop on that.
QString authorTarget(const QJsonObject& post)
{
    const QString real = promoIdText(post.value(QStringLiteral("real_author_id")));
    return real.isEmpty() ? promoIdText(post.value(QStringLiteral("author_id"))) : real;
}

// Turns a failed renewal request into the text for the user. The result is never empty, and apply
// relies on that because it reads an empty failure text as success.
QString renewalErrorText(const std::exception_ptr& error)
{
    const QString fallback = QStringLiteral("Impossibile applicare lo sconto. Riprova più tardi.");
    try {
        // Rethrowing is the way to find the type behind an exception_ptr. The pointer must not be
        // null, which holds when it is taken by current_exception inside a handler.
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        qDebug().noquote() << "[Promo] apply-to-renewal failed:" << e.what();
        // An error without a response, or with a body that is not a JSON object, has no detail to
        // read.
        if (!e.response() || !e.response()->data.isObject())
            return fallback;
        const QJsonValue detail = e.response()->data.toObject().value(QStringLiteral("detail"));
        // The detail can be an object with a message or a plain string. {"detail": {"message": "
        // Scaduta "}} gives "Scaduta", and so does {"detail": "Scaduta"}; a blank text in either
        // form gives the fallback.
        if (detail.isObject()) {
            const QString message = detail.toObject().value(QStringLiteral("message")).toString().trimmed();
            return message.isEmpty() ? fallback : message;
        }
        if (detail.isString() && !detail.toString().trimmed().isEmpty())
            return detail.toString().trimmed();
        return fallback;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Promo] apply-to-renewal failed:" << e.what();
        return fallback;
    } catch (...) {
        return fallback;
    }
}

} // namespace promodetail

using namespace promodetail;

namespace {

// An icon of the set, or another one it holds when the first is missing; nullptr for neither.
IconsaxIcon* promoIcon(const QString& name, const QString& fallback, qreal size, const QColor& colour, QWidget* parent)
{
    if (IconsaxIcon::hasGlyphs(name))
        return new IconsaxIcon(name, size, colour, parent);
    if (!fallback.isEmpty() && IconsaxIcon::hasGlyphs(fallback))
        return new IconsaxIcon(fallback, size, colour, parent);
    return nullptr;
}

// The name is written as #AARRGGBB, which a Qt style sheet reads with its transparency; the
// default form of name() would drop the alpha.
QString tint(const QColor& c, qreal alpha)
{
    return AppColors::withOpacity(c, alpha).name(QColor::HexArgb);
}

// A missing or non-numeric value counts as 0, so the price labels built from it always have a
// number to format.
double numberOf(const QJsonObject& o, const char* key)
{
    const double v = o.value(QLatin1String(key)).toDouble(0);
    return std::isfinite(v) ? v : 0;
}

QLabel* struckPrice(const QString& text, QWidget* parent)
{
    QLabel* l = StyledText::named(StyledText::label(text, 12, 400, AppColors::textSecondary, parent,
                                                    StyledText::Option::paletteColour),
                                  "promoOriginalPrice");
    // font() returns a const reference, so the strike-out goes on a copy that is then set back.
    QFont f = l->font();
    f.setStrikeOut(true);
    l->setFont(f);
    return l;
}

} // namespace

// The Maximum policy makes the hinted width the upper limit, so a layout cannot stretch the chip
// wider than its code needs. The fixed height is the same 44 that sizeHint returns.
CouponChip::CouponChip(ProviderContainer& ref, QString code, QColor accent, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_code(std::move(code))
    , m_accent(std::move(accent))
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

CouponChip::~CouponChip() = default;

QSize CouponChip::sizeHint() const
{
    // These fonts, spacings and gaps must match paintEvent, which lays the parts out from left to
    // right with the same numbers. With a caption 50 wide and a code 80 wide the sum is 14 + 50 +
    // 10 + 80 + 10 + 16 + 14 = 194. A change in one method only would clip the mark or leave a
    // gap.
    QFont code = AppTheme::font(14, 800);
    code.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    QFont caps = AppTheme::font(10, 800);
    caps.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    const int w = 14 + QFontMetrics(caps).horizontalAdvance(QStringLiteral("CODICE")) + 10
                  + QFontMetrics(code).horizontalAdvance(m_code) + 10 + 16 + 14;
    return {w, 44};
}

void CouponChip::copy()
{
    m_ref.read(clipboardProvider)->setText(m_code);
    // Finished resets are cleared on the next tap and not in their own callback, where erasing one
    // would destroy the timer handle while its callback is still running.
    std::erase_if(m_resets, [](const std::unique_ptr<Reset>& r) { return r->fired; });
    m_copied = true;
    update();
    // Its own reset: the first tap's clears the mark even when a later tap came meanwhile.
    auto reset = std::make_unique<Reset>();
    // The raw pointer stays valid after the move into m_resets, since moving a unique_ptr does not
    // move the object it owns.
    Reset* mine = reset.get();
    QPointer<CouponChip> self(this);
    reset->timer = m_ref.read(communityTimersProvider)->singleShot(std::chrono::milliseconds(kCopiedMs), [self, mine] {
        // This check must come before mine is used, because the chip owns the Reset and it goes
        // when the chip does.
        if (!self)
            return;
        mine->fired = true;
        self->m_copied = false;
        self->update();
    });
    m_resets.push_back(std::move(reset));
}

// The tap counts on release and only inside the chip, so dragging out before letting go cancels
// it. Other buttons keep the default handling.
void CouponChip::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        copy();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

void CouponChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen one pixel wide is centred on the path, so the half-pixel inset keeps the whole border
    // inside the widget and on full pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(AppColors::withOpacity(m_accent, 0.30), 1));
    p.setBrush(AppColors::white(0.04));
    p.drawRoundedRect(box, 12, 12);
    QFont caps = AppTheme::font(10, 800);
    caps.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    // x moves along the chip as each part is drawn, in the steps that sizeHint adds up.
    qreal x = 14;
    p.setFont(caps);
    p.setPen(AppColors::textSecondary);
    const qreal capsW = QFontMetricsF(caps).horizontalAdvance(QStringLiteral("CODICE"));
    // The text rectangle is 2 wider than the measured text, which leaves room for rounding; x
    // still advances by the measured width alone.
    p.drawText(QRectF(x, 0, capsW + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("CODICE"));
    x += capsW + 10;
    QFont code = AppTheme::font(14, 800);
    code.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    p.setFont(code);
    p.setPen(m_accent);
    const qreal codeW = QFontMetricsF(code).horizontalAdvance(m_code);
    p.drawText(QRectF(x, 0, codeW + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, m_code);
    x += codeW + 10;
    // The mark is centred vertically: with a height of 44 it starts at (44 - 16) / 2 = 14.
    const QRectF mark(x, (height() - 16) / 2.0, 16, 16);
    if (m_copied) {
        p.setPen(QPen(AppColors::success, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // Within the 16 by 16 square, whose centre is (8, 8), the tick runs from (2, 8) down to
        // (6, 12) and up to (14, 4).
        p.drawPolyline(QPolygonF{mark.center() + QPointF(-6, 0), mark.center() + QPointF(-2, 4),
                                 mark.center() + QPointF(6, -4)});
    } else {
        // Two offset sheets: the copy icon.
        const QColor ink = AppColors::withOpacity(m_accent, 0.85);
        p.setPen(QPen(ink, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(mark.adjusted(4, 0, 0, -4), 2, 2);
        // The front sheet is drawn second and filled with the surface colour, so it hides the part
        // of the back sheet that it overlaps.
        p.setBrush(AppColors::surface);
        p.drawRoundedRect(mark.adjusted(0, 4, -4, 0), 2, 2);
    }
}

// Builds the whole sheet once from the post; later changes touch only the meta label and the
// buttons. The container is kept by reference and must outlive the sheet, while context is the
// widget that the chat is opened from after this sheet has closed.
PromoDetailSheet::PromoDetailSheet(ProviderContainer& ref, QJsonObject post, QWidget* context, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_post(std::move(post))
    , m_context(context)
{
    setObjectName(QStringLiteral("promoDetailSheet"));
    // Must be set before buildActionBar, which writes this colour into the profile button's style
    // sheet.
    m_accent = pinnedshowcase::styleFor(m_post, m_ref.read(clockProvider)->nowUtc()).colour;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(12, 0, 12, 0);
    auto* close = new QPushButton(QStringLiteral("✕"), this);
    close->setObjectName(QStringLiteral("promoClose"));
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setFixedSize(36, 36);
    close->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; font-size: 18px; }")
                             .arg(AppColors::text.name()));
    connect(close, &QPushButton::clicked, this, &PromoDetailSheet::closeRequested);
    top->addWidget(close);
    top->addStretch(1);
    column->addLayout(top);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    QWidget* content = buildContent();
    scroll->setWidget(content);
    // This has to follow setWidget, which turns automatic background filling on for the widget it
    // receives; the sheet's own surface would otherwise be covered.
    content->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    // The bar is added to the outer column and not to the scroll area, so the buttons stay in view
    // while a long post scrolls.
    column->addWidget(buildActionBar());

    // A post without a type counts as "text" and so gets no timer.
    const QString type = m_post.value(QStringLiteral("post_type")).toString(QStringLiteral("text"));
    if (type == QLatin1String("promo") || type == QLatin1String("event") || type == QLatin1String("quest")) {
        // Keeps the countdown current while the sheet is open; it ends with the sheet.
        QPointer<PromoDetailSheet> self(this);
        // The meta text is recalculated once a minute, so it can lag the clock by up to about that
        // long. The lambda holds a QPointer and not a bare this, so a late tick on a destroyed
        // sheet does nothing.
        m_tick = m_ref.read(communityTimersProvider)->repeating(std::chrono::seconds(60), [self] {
            if (!self)
                return;
            ++self->m_tickRedraws;
            self->renderMeta();
        });
    }
}

PromoDetailSheet::~PromoDetailSheet() = default;

// Builds the scrolling part: badge and meta text, title, remaining text, offer and author. The
// page is made without a parent because the scroll area takes ownership in setWidget. The badge
// colour is passed on to buildOffer, so the offer cards share the accent.
QWidget* PromoDetailSheet::buildContent()
{
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(20, 0, 20, 24);
    col->setSpacing(0);
    const pinnedshowcase::PostStyle style = pinnedshowcase::styleFor(m_post, m_ref.read(clockProvider)->nowUtc());

    auto* badgeRow = new QHBoxLayout;
    badgeRow->setSpacing(10);
    auto* badge = new QFrame(page);
    badge->setObjectName(QStringLiteral("promoBadge"));
    badge->setStyleSheet(QStringLiteral("QFrame#promoBadge { background: %1; border-radius: 8px; }").arg(tint(style.colour, 0.2)));
    auto* bl = new QHBoxLayout(badge);
    bl->setContentsMargins(8, 4, 8, 4);
    bl->setSpacing(4);
    // promoIcon gives null when the set lacks the icon, and the badge then carries its text alone.
    if (IconsaxIcon* icon = promoIcon(style.icon, {}, 12, style.colour, badge))
        bl->addWidget(icon);
    bl->addWidget(StyledText::named(StyledText::label(style.label, 11, 700, style.colour, badge,
                                                      StyledText::Option::paletteColour),
                                    "promoBadgeText"));
    badgeRow->addWidget(badge);
    m_meta =
        StyledText::named(StyledText::label(style.meta.value_or(QString()), 13, 700, style.colour,
                                            page, StyledText::Option::paletteColour),
                          "promoMeta");
    // The label is created even when there is no meta text, only hidden, because renderMeta writes
    // to it without a null check and may have to show it later.
    m_meta->setVisible(style.meta.has_value());
    badgeRow->addWidget(m_meta);
    badgeRow->addStretch(1);
    col->addLayout(badgeRow);
    col->addSpacing(14);

    QLabel* title = StyledText::named(StyledText::label(pinnedshowcase::titleOf(m_post), 22, 700,
                                                        AppColors::text, page,
                                                        StyledText::Option::paletteColour),
                                      "promoTitle");
    title->setWordWrap(true);
    col->addWidget(title);
    // The spacing is added only together with the body, so a post with nothing beyond its title
    // leaves no gap.
    if (const std::optional<QString> rest = pinnedshowcase::restOf(m_post, QStringLiteral("\n"))) {
        col->addSpacing(12);
        QLabel* body = StyledText::named(StyledText::label(*rest, 14, 400, AppColors::text, page,
                                                           StyledText::Option::paletteColour),
                                         "promoBody");
        body->setWordWrap(true);
        col->addWidget(body);
    }
    const QJsonValue offer = m_post.value(QStringLiteral("offer"));
    if (offer.isObject()) {
        col->addSpacing(18);
        col->addWidget(buildOffer(offer.toObject(), style.colour));
    }
    col->addSpacing(18);
    const QString author = m_post.value(QStringLiteral("author_username")).toString(QStringLiteral("Palestra"));
    col->addWidget(StyledText::named(StyledText::label(QStringLiteral("Da ") + author, 13, 500,
                                                       AppColors::textSecondary, page,
                                                       StyledText::Option::paletteColour),
                                     "promoAuthor"));
    col->addStretch(1);
    return page;
}

// Builds the offer box. Only the discount pill is certain to appear: duration, renewal button,
// coupon, plan and trainers each depend on their own field, and their spacing is added with them.
// The box and the cards inside it start without a parent and are adopted by the layout they are
// added to.
QWidget* PromoDetailSheet::buildOffer(const QJsonObject& offer, const QColor& accent)
{
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("promoOffer"));
    box->setStyleSheet(QStringLiteral("QFrame#promoOffer { background: %1; border: 1px solid %2; border-radius: 14px; }")
                           .arg(tint(accent, 0.06), tint(accent, 0.25)));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(14, 14, 14, 14);
    col->setSpacing(0);

    auto* pillRow = new QHBoxLayout;
    pillRow->setSpacing(10);
    QLabel* pill = StyledText::named(StyledText::label(discountPill(offer), 18, 700, accent, box,
                                                       StyledText::Option::paletteColour),
                                     "promoDiscount");
    pill->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; padding: 4px 10px; }").arg(tint(accent, 0.2)));
    pillRow->addWidget(pill);
    // A missing or non-integer duration counts as one month, and one month is not spelled out: 3
    // shows "per 3 mesi", 1 shows nothing.
    const qint64 months = offer.value(QStringLiteral("discount_duration_months")).toInteger(1);
    if (months > 1)
        pillRow->addWidget(StyledText::named(
            StyledText::label(QStringLiteral("per %1 mesi").arg(months), 13, 500,
                              AppColors::textSecondary, box, StyledText::Option::paletteColour),
            "promoDuration"));
    pillRow->addStretch(1);
    col->addLayout(pillRow);

    // Kept as a member because apply sends it later, when the offer object is no longer at hand.
    m_offerId = offer.value(QStringLiteral("offer_id")).toString().trimmed();
    const QString target = offer.value(QStringLiteral("offer_target")).toString(QStringLiteral("plan"));
    // The button needs both a plan as target, which is the default when the field is missing, and
    // an id to send. Without a button, renderApplyButton returns at once.
    if (target == QLatin1String("plan") && !m_offerId.isEmpty()) {
        col->addSpacing(14);
        m_apply = new QPushButton(box);
        m_apply->setObjectName(QStringLiteral("promoApplyRenewal"));
        m_apply->setCursor(Qt::PointingHandCursor);
        m_apply->setMinimumHeight(42);
        m_apply->setFont(AppTheme::font(14, 700));
        m_apply->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 10px; }"
                                              "QPushButton:disabled { background: %3; }")
                                   .arg(AppColors::onPrimary.name(), accent.name(), tint(accent, 0.4)));
        // A click handler cannot await, so the coroutine is started here and left to run; apply
        // itself turns away repeated clicks.
        connect(m_apply, &QPushButton::clicked, this, [this] { fireAndForget(apply(), "[Promo]"); });
        col->addWidget(m_apply);
        // The button was made without text, so this first call gives it its label and enabled
        // state.
        renderApplyButton();
    }
    // Trimmed first, so a code made only of spaces shows no chip.
    const QString coupon = offer.value(QStringLiteral("coupon_code")).toString().trimmed();
    if (!coupon.isEmpty()) {
        col->addSpacing(12);
        col->addWidget(buildCoupon(coupon, accent));
    }
    const QJsonValue plan = offer.value(QStringLiteral("plan"));
    if (plan.isObject()) {
        col->addSpacing(14);
        col->addWidget(buildPlanCard(plan.toObject(), accent));
    }
    const QJsonArray trainers = offer.value(QStringLiteral("trainers")).toArray();
    if (!trainers.isEmpty()) {
        col->addSpacing(14);
        col->addWidget(StyledText::named(StyledText::label(QStringLiteral("Trainer inclusi"), 13,
                                                           700, AppColors::text, box,
                                                           StyledText::Option::paletteColour),
                                         "promoTrainersHeading"));
        col->addSpacing(8);
        for (const QJsonValue& t : trainers) {
            // An entry that is not an object is passed over, so one bad element does not cost the
            // others their cards.
            if (!t.isObject())
                continue;
            col->addWidget(buildTrainerCard(t.toObject(), accent));
            col->addSpacing(8);
        }
    }
    return box;
}

// Puts the plan's name on the left and, on the right, the old price struck out above the new one.
// The left side has the stretch, so the prices keep to the right edge.
QWidget* PromoDetailSheet::buildPlanCard(const QJsonObject& plan, const QColor& accent)
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("promoPlanCard"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    auto* left = new QVBoxLayout;
    left->addWidget(StyledText::named(
        StyledText::label(plan.value(QStringLiteral("name")).toString(QStringLiteral("Piano")), 13,
                          700, AppColors::text, card, StyledText::Option::paletteColour),
        "promoPlanName"));
    left->addWidget(StyledText::label(QStringLiteral("Piano abbonamento"), 11, 400,
                                      AppColors::grey500, card, StyledText::Option::paletteColour));
    row->addLayout(left, 1);
    const QString currency = plan.value(QStringLiteral("currency")).toString(QStringLiteral("eur"));
    const QString interval = plan.value(QStringLiteral("billing_interval")).toString(QStringLiteral("month"));
    auto* right = new QVBoxLayout;
    QLabel* was = struckPrice(fmtPrice(numberOf(plan, "original_price"), currency), card);
    was->setAlignment(Qt::AlignRight);
    right->addWidget(was);
    // Plans say "year" where the trainers' packages say "yearly", so packageSuffix does not fit
    // here. An interval other than "year" is shown per month.
    QLabel* now = StyledText::named(
        StyledText::label(fmtPrice(numberOf(plan, "new_price"), currency) +
                              (interval == QLatin1String("year") ? QStringLiteral("/anno")
                                                                 : QStringLiteral("/mese")),
                          16, 700, accent, card, StyledText::Option::paletteColour),
        "promoNewPrice");
    now->setAlignment(Qt::AlignRight);
    right->addWidget(now);
    row->addLayout(right);
    return card;
}

// The card is a push button with a layout inside, which makes the whole surface clickable. It
// shows the trainer's initial, name and role, then one line per discounted package.
QWidget* PromoDetailSheet::buildTrainerCard(const QJsonObject& t, const QColor& accent)
{
    auto* card = new QPushButton;
    card->setObjectName(QStringLiteral("promoTrainerCard"));
    card->setCursor(Qt::PointingHandCursor);
    card->setStyleSheet(QStringLiteral("QPushButton#promoTrainerCard { background: %1; border: none; border-radius: 10px; text-align: left; }")
                            .arg(tint(AppColors::text, 0.04)));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(10, 10, 10, 10);
    auto* row = new QHBoxLayout;
    const QString username = t.value(QStringLiteral("username")).toString(QStringLiteral("?"));
    // Covers an empty username; a missing one has already become "?" above. "anna" gives "A".
    const QString initial = username.isEmpty() ? QStringLiteral("?") : username.left(1).toUpper();
    QLabel* avatar = StyledText::named(
        StyledText::label(initial, 16, 700, accent, card, StyledText::Option::paletteColour),
        "promoTrainerInitial");
    avatar->setFixedSize(40, 40);
    avatar->setAlignment(Qt::AlignCenter);
    // A radius of 20 is half the fixed size of 40, which makes the square a circle.
    avatar->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 20px; }").arg(tint(accent, 0.15)));
    row->addWidget(avatar);
    auto* names = new QVBoxLayout;
    names->addWidget(StyledText::named(StyledText::label(QStringLiteral("@") + username, 13, 700,
                                                         AppColors::text, card,
                                                         StyledText::Option::paletteColour),
                                       "promoTrainerName"));
    // Only "nutritionist" is told apart; another role, or none, is shown as a personal trainer.
    names->addWidget(StyledText::named(
        StyledText::label(
            t.value(QStringLiteral("role")).toString() == QLatin1String("nutritionist")
                ? labels::role(QStringLiteral("nutritionist"))
                : QStringLiteral("Personal Trainer"),
            11, 400, AppColors::textSecondary, card, StyledText::Option::paletteColour),
        "promoTrainerRole"));
    row->addLayout(names, 1);
    row->addWidget(StyledText::label(QStringLiteral("›"), 18, 700, AppColors::textSecondary, card,
                                     StyledText::Option::paletteColour));
    col->addLayout(row);
    const QJsonArray packages = t.value(QStringLiteral("applied_offerings")).toArray();
    // The divider separates the packages from the name row, so without packages it is left out.
    if (!packages.isEmpty())
        col->addWidget(profileparts::divider(card));
    for (const QJsonValue& pv : packages) {
        const QJsonObject p = pv.toObject();
        auto* line = new QHBoxLayout;
        line->addWidget(
            StyledText::named(
                StyledText::label(
                    p.value(QStringLiteral("title")).toString(QStringLiteral("Pacchetto")), 12, 500,
                    AppColors::text, card, StyledText::Option::paletteColour),
                "promoPackageTitle"),
            1);
        line->addWidget(struckPrice(fmtPrice(numberOf(p, "original_price")), card));
        line->addWidget(StyledText::named(
            StyledText::label(fmtPrice(numberOf(p, "new_price")) +
                                  packageSuffix(p.value(QStringLiteral("interval")).toString()),
                              12, 700, accent, card, StyledText::Option::paletteColour),
            "promoPackagePrice"));
        col->addLayout(line);
    }
    // A push button takes its size hint from its own text and icon, not from a layout placed in
    // it, so without this height the card would collapse over its rows. It must come after the
    // package lines, which add to the height.
    card->setMinimumHeight(col->sizeHint().height());
    const QString id = t.value(QStringLiteral("trainer_id")).toString().trimmed();
    // Without an id there is no profile to open, so the card is shown but cannot be clicked.
    card->setEnabled(!id.isEmpty());
    // The handler captures the container and the id, not the sheet, and the card as context object
    // ends the connection when it is destroyed.
    ProviderContainer* c = &m_ref;
    connect(card, &QPushButton::clicked, card, [c, id] {
        // The sheet stays open beneath the profile.
        if (!id.isEmpty())
            c->read(appNavigatorProvider)->push(QStringLiteral("/user/") + id);
    });
    return card;
}

QWidget* PromoDetailSheet::buildCoupon(const QString& code, const QColor& accent)
{
    auto* chip = new CouponChip(m_ref, code, accent);
    chip->setObjectName(QStringLiteral("promoCoupon"));
    return chip;
}

// Builds the two buttons below the scroll area, sharing the width 3 to 2 in favour of the profile.
QWidget* PromoDetailSheet::buildActionBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("promoActions"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 16, 16);
    row->setSpacing(10);
    QPushButton* profile = profileparts::actionButton(profileCtaLabel(m_post), profileparts::ButtonLook::filled,
                                                      QStringLiteral("promoProfile"), bar);
    profile->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 12px; }")
                               .arg(AppColors::onPrimary.name(), m_accent.name()));
    connect(profile, &QPushButton::clicked, this, &PromoDetailSheet::openProfile);
    row->addWidget(profile, 3);
    // Kept as a member because openChat marks it busy and restores it after a failure.
    m_contact = profileparts::actionButton(QStringLiteral("Contatta"), profileparts::ButtonLook::outlined,
                                           QStringLiteral("promoContact"), bar);
    connect(m_contact, &QPushButton::clicked, this, [this] { fireAndForget(openChat(), "[Promo]"); });
    row->addWidget(m_contact, 2);
    return bar;
}

// Works the style out again for the current time and refreshes only the meta label; badge, title
// and cards keep what the constructor gave them. A post whose style no longer has a meta text gets
// the label hidden.
void PromoDetailSheet::renderMeta()
{
    const pinnedshowcase::PostStyle style = pinnedshowcase::styleFor(m_post, m_ref.read(clockProvider)->nowUtc());
    m_meta->setText(style.meta.value_or(QString()));
    m_meta->setVisible(style.meta.has_value());
    // The label was made with the paletteColour option, so its colour is changed through the
    // palette and not through a style sheet.
    QPalette pal = m_meta->palette();
    pal.setColor(QPalette::WindowText, style.colour);
    m_meta->setPalette(pal);
}

// Draws the button from the two flags, so apply calls it after each change. A running request
// comes first and blanks the text; an applied offer stays disabled for as long as the sheet lives;
// otherwise the button can be pressed.
void PromoDetailSheet::renderApplyButton()
{
    if (!m_apply)
        return;
    if (m_applying) {
        m_apply->setText(QString());
        m_apply->setEnabled(false);
    } else if (m_applied) {
        m_apply->setText(QStringLiteral("✓  Applicato"));
        m_apply->setEnabled(false);
    } else {
        m_apply->setText(QStringLiteral("⚡  Applica al prossimo rinnovo"));
        m_apply->setEnabled(true);
    }
}

void PromoDetailSheet::openProfile()
{
    const QString target = authorTarget(m_post);
    if (target.isEmpty())
        return;
    QString location;
    // A gym post opens the gym by gym_id and falls back to the author's id: gym_id "7" with author
    // "42" gives "/gym/7", a blank gym_id gives "/gym/42". Other posts go to "/user/42".
    if (isGymPost(m_post)) {
        const QString gym = promoIdText(m_post.value(QStringLiteral("gym_id")));
        location = QStringLiteral("/gym/") + (gym.isEmpty() ? target : gym);
    } else {
        location = QStringLiteral("/user/") + target;
    }
    // The navigator is fetched before the signal, because closing may destroy the sheet. After the
    // emit only the locals nav and location are used.
    auto nav = m_ref.read(appNavigatorProvider);
    Q_EMIT closeRequested();
    nav->push(location);
}

// Opens a conversation with the post's author, then closes the sheet and hands the conversation to
// the chat slot. The flag stops a second tap from sending a second request while the first one
// runs.
QCoro::Task<> PromoDetailSheet::openChat()
{
    const QString target = authorTarget(m_post);
    if (target.isEmpty() || m_openingChat)
        co_return;
    m_openingChat = true;
    profileparts::setButtonBusy(m_contact, true);
    QPointer<PromoDetailSheet> self(this);
    // Held as a local in the coroutine frame, so the awaited call does not depend on the sheet's
    // members.
    auto ops = m_ref.read(clientMessagingOpsProvider);
    QJsonObject conversation;
    bool ok = false;
    try {
        conversation = co_await ops->openConversationWith(target);
        ok = true;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Promo] conversation not opened:" << e.what();
    }
    // The sheet can be closed while the request runs; no member may be read before this check.
    if (!self)
        co_return;
    if (ok) {
        // Context and slots are copied into locals before closeRequested, which may destroy the
        // sheet. m_openingChat stays true on this path, so the button cannot start another request
        // while the sheet closes.
        const QPointer<QWidget> context = m_context;
        const auto sheets = m_ref.read(intentSheetsProvider);
        Q_EMIT closeRequested();
        // The chat opens only if the widget beneath still exists and the slot has been filled;
        // otherwise the sheet just closes.
        if (context && sheets->chat)
            sheets->chat(context, conversation);
    } else {
        // After a failure the sheet stays open, so the flag and the button are put back to allow
        // another try.
        m_openingChat = false;
        profileparts::setButtonBusy(m_contact, false);
        if (OverlayHost* host = OverlayHost::of(this))
            host->showSnack(QStringLiteral("Impossibile aprire la conversazione"), AppColors::error, 4000);
    }
    // Checked again because closeRequested above may have destroyed the sheet in the meantime.
    if (self)
        Q_EMIT chatFinished();
}

// Sends the offer to be applied at the next renewal. The guard allows one request at a time and
// none after a success, and the flag is set before the first await so that a second click already
// finds it.
QCoro::Task<> PromoDetailSheet::apply()
{
    if (m_applying || m_applied || m_offerId.isEmpty())
        co_return;
    m_applying = true;
    renderApplyButton();
    QPointer<PromoDetailSheet> self(this);
    auto ops = m_ref.read(clientMessagingOpsProvider);
    QString failure;
    try {
        co_await ops->applyOfferToRenewal(m_offerId);
    } catch (...) {
        // The exception is turned into text inside the handler, where current_exception still
        // refers to it; the widgets are updated below, on one path for both outcomes.
        failure = renewalErrorText(std::current_exception());
    }
    if (!self)
        co_return;
    m_applying = false;
    // An empty text means success, since renewalErrorText never returns one. After a failure both
    // flags are false, so the button can be pressed again.
    m_applied = failure.isEmpty();
    renderApplyButton();
    if (OverlayHost* host = OverlayHost::of(this)) {
        if (failure.isEmpty())
            host->showSnack(QStringLiteral("Sconto applicato al prossimo rinnovo"), AppColors::success, 4000);
        else
            host->showSnack(failure, AppColors::error, 5000);
    }
    // Emitted after success and failure alike, once the button has its final state, but not when
    // the guard turned the call away or the sheet has gone.
    Q_EMIT applyFinished();
}

// Opens the sheet and finishes when it has closed. The post is taken by value, so the caller's
// copy need not last, but the container must outlive the sheet.
QCoro::Task<> showPromoDetailSheet(QWidget* context, ProviderContainer& ref, QJsonObject post)
{
    if (!context)
        co_return;
    auto* frame = new DraggableSheetFrame(0.85, 0.5, 0.95);
    frame->setObjectName(QStringLiteral("promoDetailFrame"));
    // The frame is the sheet's parent, so both are destroyed together, while context is only
    // remembered for opening the chat.
    auto* sheet = new PromoDetailSheet(ref, std::move(post), context, frame);
    frame->body()->addWidget(sheet);
    // The sheet's close button, openProfile and openChat all end up here. The AppSheet is looked
    // up at the time of the signal because the frame is not inside one yet.
    QObject::connect(sheet, &PromoDetailSheet::closeRequested, frame, [frame] {
        if (AppSheet* s = AppSheet::of(frame))
            s->close();
    });
    SheetOptions options;
    options.isScrollControlled = true;
    options.barrier = AppColors::withOpacity(QColor(Qt::black), 0.65);
    co_await showAppBottomSheet(context, frame, AppColors::surface, options);
}

// Fills the promo and event slots, so that callers can open these sheets without including them.
// The handlers keep a pointer to the container, which must outlive them.
void installProfileDetailSheets(ProviderContainer& container, IntentSheets& sheets)
{
    ProviderContainer* c = &container;
    sheets.promoDetail = [c](QWidget* context, const QVariantMap& item) {
        // The map is converted to a JSON object that the coroutine owns, and the handler does not
        // wait for the sheet to close.
        fireAndForget(showPromoDetailSheet(context, *c, QJsonObject::fromVariantMap(item)), "[Promo]");
    };
    sheets.eventDetail = [c](QWidget* context, const QVariantMap& item) {
        fireAndForget(showEventDetailSheet(context, *c, QJsonObject::fromVariantMap(item)), "[Event]");
    };
}
