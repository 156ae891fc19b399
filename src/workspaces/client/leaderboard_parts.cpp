/*
 * Draws and runs the parts of the leaderboard: tier badges, the ranking list and the quests. The
 * ranking model keeps its rows untouched and holds a separate gem delta, added to the user's own
 * row when it is read or painted, so the delta can change or be withdrawn without new rows. A
 * quest shows its new state at once, then writes it; success invalidates the providers, whose
 * fresh data returns through the quest list, and failure takes back the tick and the gems.
 * Painting relies on cached pixmaps, and the pulse runs only while its badge is shown.
 */
#include "workspaces/client/leaderboard_parts.h"

#include "core/theme/social_palette.h"
#include "core/theme/theme.h"
#include "features/chat/chat_list_paint.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"
#include "workspaces/client/client_account_ops.h"
#include "workspaces/client/client_account_ops_provider.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/dashboard_cards.h"
#include "workspaces/client/member_profile_sheet.h"
#include "workspaces/client/social_sheet_parts.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The tier glyphs: 1st and 2nd a shield, 3rd a rosette, 4th an outlined and 5th a filled diamond.
void paintTierGlyph(QPainter& p, const QRectF& box, int position, const QColor& colour)
{
    // Positions count from 0, so 0 and 1 give the shield, 2 the rosette and 3 the outlined
    // diamond; 4 and above share the filled one, so position 7 becomes 4.
    const int kind = std::min(position, 4);
    QPainterPath path;
    const QPointF c = box.center();
    // Half extents: the shapes are built outward from the centre and so scale with the box.
    const qreal w = box.width() / 2;
    const qreal h = box.height() / 2;
    if (kind <= 1) {
        path.moveTo(c.x(), c.y() - h);
        path.lineTo(c.x() + w * 0.85, c.y() - h * 0.6);
        path.lineTo(c.x() + w * 0.75, c.y() + h * 0.2);
        path.quadTo(c.x() + w * 0.5, c.y() + h * 0.75, c.x(), c.y() + h);
        path.quadTo(c.x() - w * 0.5, c.y() + h * 0.75, c.x() - w * 0.75, c.y() + h * 0.2);
        path.lineTo(c.x() - w * 0.85, c.y() - h * 0.6);
        path.closeSubpath();
    } else if (kind == 2) {
        // Sixteen points 22.5 degrees apart, starting at the top. Even ones lie on the full radius
        // and odd ones at 72 % of it, which gives eight tips: in a 24 px box the radius alternates
        // between 12 and 8.64.
        for (int i = 0; i < 16; ++i) {
            const qreal a = M_PI * i / 8 - M_PI / 2;
            const qreal r = i % 2 ? w * 0.72 : w;
            const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
            i ? path.lineTo(pt) : path.moveTo(pt);
        }
        path.closeSubpath();
    } else {
        path.moveTo(c.x() - w * 0.6, c.y() - h * 0.6);
        path.lineTo(c.x() + w * 0.6, c.y() - h * 0.6);
        path.lineTo(c.x() + w, c.y() - h * 0.15);
        path.lineTo(c.x(), c.y() + h);
        path.lineTo(c.x() - w, c.y() - h * 0.15);
        path.closeSubpath();
    }
    // The line grows with the box but stays at least 1.5 px: a box of 36 gets 3 px, one of 12
    // would get 1 and is lifted to 1.5.
    p.setPen(QPen(colour, std::max<qreal>(1.5, box.width() / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The two diamonds share one path; the brush alone tells them apart.
    p.setBrush(kind == 4 ? QBrush(colour) : QBrush(Qt::NoBrush));
    p.drawPath(path);
}

// The podium's badge (ranks 1 to 3): a tinted circle and its glyph.
void paintRankBadge(QPainter& p, const QRectF& box, int rank)
{
    // Anything other than 1 or 2 falls through to bronze, so the caller has to keep ranks outside
    // the podium away.
    const QColor ring = rank == 1 ? SocialPalette::gold : rank == 2 ? SocialPalette::silver : SocialPalette::bronze;
    const QColor ink = rank == 1 ? SocialPalette::goldIcon : rank == 2 ? SocialPalette::silverIcon : SocialPalette::bronzeIcon;
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::withOpacity(ring, 0.2));
    p.drawEllipse(box);
    // The glyph is inset by 8 px, which leaves 16 in the list's 32 px circle. The number passed is
    // a glyph position, not a rank: the winner gets the rosette, the other two the filled diamond.
    paintTierGlyph(p, box.adjusted(8, 8, -8, -8), rank == 1 ? 2 : 4, ink);
}

} // namespace

// ---- tier badge

LeaderboardTierBadge::LeaderboardTierBadge(int side, int iconSide, int position, QColor colour, bool current,
                                           QWidget* parent)
    : QWidget(parent)
    , m_side(side)
    , m_icon(iconSide)
    , m_position(position)
    , m_colour(colour)
    , m_current(current)
{
    setObjectName(QStringLiteral("leaderboardTier%1").arg(position));
    // Room for the widest glow (a blur of 24 reaches half of it past the square).
    const int margin = current ? 12 : 0;
    // The current tier's widget is 24 px larger than its square, so a side of 56 takes up 80.
    // Layouts around it see the larger size.
    setFixedSize(side + 2 * margin, side + 2 * margin);
    if (current) {
        // The animation drives the property by name, so "glow" must stay the name of the property
        // that setGlow writes. Other badges get no animation, and the methods below test for that.
        m_pulse = new QPropertyAnimation(this, "glow", this);
        m_pulse->setDuration(kGlowMs);
        m_pulse->setStartValue(0.0);
        m_pulse->setEndValue(1.0);
        // Forward, then back, without end.
        connect(m_pulse, &QAbstractAnimation::finished, this, [this] {
            // finished comes only when a run reaches its end, not after stop(), so hiding the
            // badge breaks this chain and showing it starts the chain again.
            m_pulse->setDirection(m_pulse->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                       : QAbstractAnimation::Forward);
            m_pulse->start();
        });
    }
}

void LeaderboardTierBadge::setGlow(qreal glow)
{
    m_glow = glow;
    update();
}

bool LeaderboardTierBadge::isPulsing() const
{
    // False for a badge that isn't current, as it has no animation, and for a current one that is
    // hidden.
    return m_pulse && m_pulse->state() == QAbstractAnimation::Running;
}

void LeaderboardTierBadge::showEvent(QShowEvent*)
{
    // A start from the stopped state begins at the end that fits the direction: a badge hidden
    // during a backward run resumes at full glow and fades.
    if (m_pulse && m_pulse->state() != QAbstractAnimation::Running)
        m_pulse->start();
}

void LeaderboardTierBadge::hideEvent(QHideEvent*)
{
    // Without this the animation would keep ticking for a badge nobody sees.
    if (m_pulse)
        m_pulse->stop();
}

void LeaderboardTierBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centres the square in the widget, which puts it 12 px in from each edge when the glow's
    // margin is there and at 0 otherwise.
    const QRectF square(QPointF((width() - m_side) / 2.0, (height() - m_side) / 2.0), QSizeF(m_side, m_side));
    constexpr qreal kRadius = 14;
    if (m_current) {
        // The shadow: layers spread over half the blur, 30 % of the colour where they all meet.
        constexpr int kLayers = 6;
        const qreal reach = blurRadius() / 2;
        p.setPen(Qt::NoPen);
        // The 30 % is shared out over the six layers, 5 % each, and builds up where they overlap.
        p.setBrush(AppColors::withOpacity(m_colour, 0.30 / kLayers));
        // From the outermost inwards: with a reach of 12 the layers stick out 12, 10, 8, 6, 4 and
        // 2 px, so fewer overlap further out and the glow fades. The corner radius grows with the
        // offset to keep the corners concentric.
        for (int i = kLayers; i >= 1; --i) {
            const qreal e = reach * i / kLayers;
            p.drawRoundedRect(square.adjusted(-e, -e, e, e), kRadius + e, kRadius + e);
        }
    }
    const qreal pen = m_current ? 2.0 : 1.0;
    // The fill over the glow: the surface beneath first, so the square reads as its own.
    if (m_current) {
        // The tint drawn next is only 8 % opaque, so without this solid layer the glow would show
        // through the square.
        p.setPen(Qt::NoPen);
        p.setBrush(SocialPalette::page);
        p.drawRoundedRect(square, kRadius, kRadius);
    }
    p.setPen(QPen(AppColors::withOpacity(m_colour, 0.30), pen));
    p.setBrush(AppColors::withOpacity(m_colour, 0.08));
    // A stroke is centred on its path; insetting by half the pen, 1 px for the 2 px pen, keeps it
    // inside the square.
    p.drawRoundedRect(square.adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), kRadius, kRadius);
    const QRectF icon(square.center() - QPointF(m_icon / 2.0, m_icon / 2.0), QSizeF(m_icon, m_icon));
    paintTierGlyph(p, icon, m_position, m_colour);
}

// ---- ranking

int LeaderboardRankingModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant LeaderboardRankingModel::data(const QModelIndex& index, int role) const
{
    // Only the name is offered through roles, for accessibility and other standard users. The
    // delegate takes the whole row from rowAt instead.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_rows.at(index.row()).name;
    return {};
}

RankingRowView LeaderboardRankingModel::row(int i) const
{
    // A copy, so adding the delta leaves the stored row as it was: 120 gems with a delta of -10
    // come out as 110 on each call. An index out of range gives a default row.
    RankingRowView v = m_rows.value(i);
    if (v.own)
        v.gems += m_delta;
    return v;
}

void LeaderboardRankingModel::setRows(const QJsonArray& rows)
{
    // The rows are replaced as a whole inside a model reset, so the views drop what they knew of
    // the old ones. The delta is left alone and applies to the new rows too.
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(rows.size());
    for (const QJsonValue& v : rows)
        m_rows.append(RankingRowView::of(v.toObject(), 0));
    endResetModel();
}

void LeaderboardRankingModel::setGemsDelta(int delta)
{
    // An unchanged delta causes no repaint.
    if (delta == m_delta)
        return;
    m_delta = delta;
    // The model doesn't track where the own row is, so it reports the full range. An empty model
    // must be skipped, as its last index would be row -1.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
}

LeaderboardRankingDelegate::LeaderboardRankingDelegate(QListView* view)
    : QStyledItemDelegate(view)
    , m_avatars(std::make_unique<ChatListAvatars>(view))
    , m_nameFont(AppTheme::font(14, 600))
    , m_gemFont(AppTheme::font(14, 700))
    , m_smallFont(AppTheme::font(12, 500))
    , m_rankFont(AppTheme::font(14, 700))
{
    // The flame is drawn once at the screen's pixel ratio and then copied into the rows: at a
    // ratio of 2 the 12 px flame is 24 device pixels wide and stays sharp.
    const qreal dpr = view->devicePixelRatioF();
    m_flame = QPixmap(QSize(12, 12) * dpr);
    m_flame.setDevicePixelRatio(dpr);
    m_flame.fill(Qt::transparent);
    QPainter flame(&m_flame);
    flame.setRenderHint(QPainter::Antialiasing);
    dashboard::paintStreakFlame(flame, QRectF(0, 0, 12, 12));
}
LeaderboardRankingDelegate::~LeaderboardRankingDelegate() = default;

QSize LeaderboardRankingDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The height is the same for each row, which the list's uniform item sizes and fitRows both
    // rely on.
    return {option.rect.width(), kRowHeight};
}

void LeaderboardRankingDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The cast is unchecked: this delegate fits only views that use LeaderboardRankingModel
    // directly, without a proxy in between.
    const auto* model = static_cast<const LeaderboardRankingModel*>(index.model());
    const RankingRowView& v = model->rowAt(index.row());
    // rowAt gives the stored count, so the delta is added here. Taking the row from row() instead
    // would count it twice.
    const int gemsShown = v.own ? v.gems + model->gemsDelta() : v.gems;
    // The next rows' avatars, ready when they scroll in.
    for (int ahead = 1; ahead <= 3 && index.row() + ahead < model->rowCount(); ++ahead)
        m_avatars->precache(model->rowAt(index.row() + ahead).picture);
    p->save();
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    // The last 8 px of the row stay empty and form the gap to the next card.
    const QRectF card = QRectF(option.rect).adjusted(0, 0, 0, -8);
    // The local rectangle hides the method of the same name, hence this->.
    p->drawPixmap(card.topLeft(), this->card(card.size().toSize(), v.own, dpr));
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF rank(card.left() + 12, card.center().y() - 16, 32, 32);
    if (v.rank >= 1 && v.rank <= 3) {
        paintRankBadge(*p, rank, v.rank);
    } else {
        p->setFont(m_rankFont);
        p->setPen(AppColors::textSecondary);
        p->drawText(rank, Qt::AlignCenter, QString::number(v.rank));
    }
    // The rank box starts at 12 and is 32 wide; with a gap of 10 the avatar starts at 54.
    const QRectF avatar(card.left() + 54, card.center().y() - 20, 40, 40);
    // Members without a picture share a cached image of their initial; the others are painted
    // through the avatar store.
    if (v.picture.isEmpty())
        p->drawPixmap(avatar.topLeft(), initial(memberInitial(v.rawName), dpr));
    else
        social::paintAvatar(*p, avatar, v.picture, v.rawName, *m_avatars);

    // The gem count and its diamond, right-aligned.
    const QString gems = QString::number(gemsShown);
    const QFontMetrics gemMetrics(m_gemFont);
    // The right side is laid out from the edge inwards. On a card from 0 to 360 a count 30 px wide
    // spans 316 to 346, the diamond is centred at 306, and the name may run from 106 to 292. A
    // longer count therefore narrows the name.
    const qreal gemW = gemMetrics.horizontalAdvance(gems);
    const qreal gemRight = card.right() - 14;
    p->setFont(m_gemFont);
    p->setPen(SocialPalette::gemYellow);
    p->drawText(QRectF(gemRight - gemW, card.top(), gemW, card.height()), Qt::AlignRight | Qt::AlignVCenter, gems);
    const QPointF d(gemRight - gemW - 10, card.center().y());
    p->setPen(Qt::NoPen);
    p->setBrush(SocialPalette::orange);
    p->drawPolygon(QPolygonF{d + QPointF(0, -6), d + QPointF(6, 0), d + QPointF(0, 6), d + QPointF(-6, 0)});

    const qreal textLeft = avatar.right() + 12;
    // In a very narrow list the count could leave less than nothing, so the width stops at 0.
    const qreal textW = std::max<qreal>(0, d.x() - 14 - textLeft);
    p->setFont(m_nameFont);
    p->setPen(v.own ? SocialPalette::lime : AppColors::text);
    p->drawText(QRectF(textLeft, card.top() + 12, textW, 20), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(m_nameFont).elidedText(v.name, Qt::ElideRight, int(textW)));
    p->drawPixmap(QPointF(textLeft, card.top() + 36), m_flame);
    p->setFont(m_smallFont);
    p->setPen(AppColors::textSecondary);
    p->drawText(QRectF(textLeft + 16, card.top() + 33, textW - 16, 18), Qt::AlignLeft | Qt::AlignVCenter,
                QString::number(v.streak));
    // Hands the painter back as it came, since the view uses the same one for the other rows.
    p->restore();
}

const QPixmap& LeaderboardRankingDelegate::card(const QSize& size, bool own, qreal dpr) const
{
    // The key holds all that changes the card's look: size, own or not, and pixel ratio. A new
    // variation of the drawing has to be added here, or a stale card would be reused.
    const QString key = QStringLiteral("card%1x%2%3@%4").arg(size.width()).arg(size.height()).arg(own).arg(dpr);
    auto it = m_pixmaps.find(key);
    if (it != m_pixmaps.end())
        return *it;
    QPixmap pm(size * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1 px outline on whole pixels, so it looks crisp and isn't
    // cut off at the edge.
    const QRectF r = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5);
    if (own) {
        QLinearGradient fill(r.topLeft(), r.topRight());
        fill.setColorAt(0, AppColors::withOpacity(SocialPalette::limeBorder, 0.10));
        fill.setColorAt(1, AppColors::withOpacity(SocialPalette::limeBorder, 0.05));
        p.setBrush(fill);
        p.setPen(QPen(AppColors::withOpacity(SocialPalette::limeBorder, 0.4), 1));
    } else {
        p.setBrush(AppColors::white(0.04));
        p.setPen(QPen(AppColors::white(0.06), 1));
    }
    p.drawRoundedRect(r, 16, 16);
    p.end();
    // A window resized through many widths leaves cards of old widths: start again.
    if (m_pixmaps.size() > 96)
        m_pixmaps.clear();
    // The reference points into the cache and is meant to be used at once; a later insert or clear
    // may end it.
    return *m_pixmaps.insert(key, pm);
}

const QPixmap& LeaderboardRankingDelegate::initial(const QString& letter, qreal dpr) const
{
    // Keyed by letter and pixel ratio, not by member, so members with the same initial share one
    // image. The prefix keeps these entries apart from the cards in the same cache.
    const QString key = QStringLiteral("initial") + letter + QLatin1Char('@') + QString::number(dpr);
    auto it = m_pixmaps.find(key);
    if (it != m_pixmaps.end())
        return *it;
    QPixmap pm(QSize(40, 40) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    social::paintAvatar(p, QRectF(0, 0, 40, 40), QString(), letter, *m_avatars);
    p.end();
    return *m_pixmaps.insert(key, pm);
}

LeaderboardRankingList::LeaderboardRankingList(QWidget* parent)
    : QListView(parent)
    , m_model(new LeaderboardRankingModel(this))
{
    setObjectName(QStringLiteral("leaderboardRanking"));
    setModel(m_model);
    setItemDelegate(new LeaderboardRankingDelegate(this));
    // The view measures one row and assumes the rest are alike, which spares it a size request for
    // each member.
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // Works on a copy of the row, so the user id stays valid even if a receiver of the signal
    // replaces the model's rows. Rows that aren't tappable ignore the click.
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        const RankingRowView v = m_model->row(index.row());
        if (v.tappable)
            Q_EMIT memberTapped(v.userId);
    });
}

void LeaderboardRankingList::fitRows()
{
    // The list takes the full height of its rows and no longer scrolls by itself, which suits a
    // page that scrolls around it. The height is fixed for the present count, so this must run
    // again after setRows changes it.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedHeight(m_model->rowCount() * LeaderboardRankingDelegate::kRowHeight);
}

// ---- quests

LeaderboardQuestRow::LeaderboardQuestRow(ProviderContainer& ref, QJsonObject quest, int index, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_quest(std::move(quest))
    , m_index(index)
    , m_completed(m_quest.value(QLatin1String("completed")).toBool(false))
{
    setObjectName(QStringLiteral("leaderboardQuest%1").arg(index));
    setCursor(Qt::PointingHandCursor);
    // The 64 px include the 8 px gap that paintEvent leaves below the card.
    setFixedHeight(64);
}

void LeaderboardQuestRow::setQuest(const QJsonObject& quest)
{
    // The shown state follows the data only when the data itself changed. After a tick, a refresh
    // that still says "not completed" compares false with false and keeps the tick; wiping it
    // would make the row flicker.
    const bool before = m_quest.value(QLatin1String("completed")).toBool(false);
    const bool now = quest.value(QLatin1String("completed")).toBool(false);
    m_quest = quest;
    // While a write is running, toggle alone decides the shown state.
    if (before != now && !m_busy)
        m_completed = now;
    update();
}

QCoro::Task<> LeaderboardQuestRow::toggle()
{
    // A second click before the first write has ended is dropped, so two writes for one row never
    // overlap.
    if (m_busy)
        co_return;
    // The quest list may delete this row while the write is awaited. What is needed afterwards is
    // therefore held in locals of the coroutine, and the members are touched again only once self
    // has been checked.
    QPointer<LeaderboardQuestRow> self(this);
    ProviderContainer& ref = m_ref;
    const bool next = !m_completed;
    const int xp = social::integer(m_quest, "xp", 0);
    // A quest worth 20 gives +20 when ticked and -20 when unticked.
    const int change = next ? xp : -xp;
    const int index = m_index;
    m_completed = next;
    m_busy = true;
    update();
    // Announced before the write, so the gems can move together with the tick.
    beginQuestGems(ref, change);
    const std::shared_ptr<ClientAccountOps> ops = ref.read(clientAccountOpsProvider);
    bool ok = false;
    try {
        co_await ops->setQuestCompletion(index, next);
        ok = true;
    } catch (...) {
        qDebug().noquote() << "[Leaderboard] quest toggle failed";
    }
    // This part runs even if the row is gone, since the providers and the gem change outlive it.
    if (ok) {
        ref.invalidate(leaderboardProvider);
        ref.invalidate(clientDataProvider);
        ref.invalidate(rawClientDataProvider);
    } else {
        // Must get the same amount that was begun, or the gem count would stay off.
        undoQuestGems(ref, change);
    }
    if (!self)
        co_return;
    // Back to the state before the click. It comes before m_busy is cleared, so the row accepts a
    // new click only once it is consistent.
    if (!ok)
        m_completed = !next;
    m_busy = false;
    update();
}

void LeaderboardQuestRow::mouseReleaseEvent(QMouseEvent* e)
{
    // As with a button, dragging off the row before releasing cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        fireAndForget(toggle(), "[Leaderboard]");
}

void LeaderboardQuestRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -8.5);
    p.setPen(QPen(m_completed ? AppColors::withOpacity(SocialPalette::orange, 0.3) : AppColors::white(0.06), 1));
    p.setBrush(AppColors::white(0.04));
    p.drawRoundedRect(card, 16, 16);
    const QRectF circle(card.left() + 14, card.center().y() - 11, 22, 22);
    if (m_completed) {
        p.setPen(Qt::NoPen);
        p.setBrush(SocialPalette::orange);
        p.drawEllipse(circle);
        p.setPen(QPen(Qt::white, 2));
        p.drawPolyline(QPolygonF{circle.center() + QPointF(-5, 0), circle.center() + QPointF(-1, 4),
                                 circle.center() + QPointF(5, -4)});
    } else {
        p.setPen(QPen(AppColors::white(0.2), 2));
        p.setBrush(Qt::NoBrush);
        // The inset keeps the 2 px stroke within the 22 px that the filled circle covers, so
        // ticking doesn't change its size.
        p.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
    const QString xp = QStringLiteral("+") + QString::number(social::integer(m_quest, "xp", 0));
    p.setFont(AppTheme::font(13, 700));
    p.setPen(SocialPalette::orange);
    p.drawText(card.adjusted(0, 0, -14, 0), Qt::AlignRight | Qt::AlignVCenter, xp);
    p.setFont(AppTheme::font(14, 500));
    p.setPen(AppColors::text);
    // On a card 300 wide the text starts at 48 and gets 180, so it ends at 228 and leaves 72 px
    // for the reward on the right.
    p.drawText(QRectF(circle.right() + 12, card.top(), card.width() - 120, card.height()), Qt::AlignLeft | Qt::AlignVCenter,
               social::text(m_quest, "text"));
}

LeaderboardQuestList::LeaderboardQuestList(ProviderContainer& ref, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
{
    setObjectName(QStringLiteral("leaderboardQuestList"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(0);
    m_state = StyledText::label(QString(), 13, 500, AppColors::textSecondary, this);
    m_state->setObjectName(QStringLiteral("leaderboardQuestState"));
    m_state->setAlignment(Qt::AlignCenter);
    col->addWidget(m_state);
    m_spinner = new ProgressRing(18, 2, AppColors::primary, this);
    m_spinner->setObjectName(QStringLiteral("leaderboardQuestSpinner"));
    col->addWidget(m_spinner, 0, Qt::AlignHCenter);
    QPointer<LeaderboardQuestList> self(this);
    // Started last, because show uses the label and the spinner and may be called as soon as the
    // watch exists.
    ref.watch<QJsonArray>(rawClientDataProvider, this, [self](const AsyncValue<QJsonArray>& v) {
        if (self)
            self->show(v);
    });
}

bool LeaderboardQuestList::isSpinnerShown() const
{
    // Asks whether the spinner is shown within the list, which holds even when the list itself is
    // on a page that isn't visible.
    return m_spinner->isVisibleTo(this);
}

QString LeaderboardQuestList::stateText() const
{
    return m_state->isVisibleTo(this) ? m_state->text() : QString();
}

void LeaderboardQuestList::show(const AsyncValue<QJsonArray>& v)
{
    auto* col = static_cast<QVBoxLayout*>(layout());
    // No value means either loading or failure: the first shows the spinner, the second the
    // message. A value that comes with an error takes the path below and keeps its quests on show.
    if (!v.hasValue()) {
        qDeleteAll(m_rows);
        m_rows.clear();
        m_state->setText(QStringLiteral("Errore caricamento sfide"));
        m_state->setVisible(v.hasError());
        m_spinner->setVisible(!v.hasError());
        return;
    }
    const QJsonArray quests = *v.value;
    // With an equal count the rows are updated in place, so one in the middle of a write keeps its
    // busy state. Another count rebuilds them, as a row's index is its position and is what the
    // write sends.
    if (quests.size() != m_rows.size()) {
        qDeleteAll(m_rows);
        m_rows.clear();
        for (int i = 0; i < quests.size(); ++i) {
            auto* row = new LeaderboardQuestRow(m_ref, quests.at(i).toObject(), i, this);
            col->addWidget(row);
            m_rows.append(row);
        }
    } else {
        for (int i = 0; i < quests.size(); ++i)
            m_rows.at(i)->setQuest(quests.at(i).toObject());
    }
    m_spinner->hide();
    m_state->setText(QStringLiteral("Nessuna sfida oggi"));
    // The text for an empty list is set each time but seen only when there are no quests.
    m_state->setVisible(quests.isEmpty());
}

QString leaderboardQuestBadgeText(const AsyncValue<QJsonArray>& v)
{
    // Counts what the data says, not what the rows show, so a fresh tick counts once the data is
    // reloaded. Two of five give "2/5"; loading and errors give "0/0".
    int done = 0;
    int all = 0;
    if (v.hasValue() && !v.hasError()) {
        all = int(v.value->size());
        for (const QJsonValue& q : *v.value)
            done += q.toObject().value(QLatin1String("completed")).toBool(false) ? 1 : 0;
    }
    return QString::number(done) + QLatin1Char('/') + QString::number(all);
}
