/*
 * Builds the heading and the filter chips shown above the desk's client list. The heading forwards
 * its button clicks to the functions it was given and shows whatever total it is told. The chip
 * row keeps the current filter and passes a tap to its owner as a request; the chips change their
 * look only once the owner answers with setFilter. Counts come in separately through setMembers or
 * setRecords, so neither filter nor counts depend on which is set first. Labels, filter values and
 * counts are matched by position, so their order has to stay the same throughout.
 */
#include "workspaces/front_desk/desk/client_table.h"

#include "core/theme/desk_colors.h"
#include "core/theme/theme.h"
#include "kit/icons/iconsax_icon.h"
#include "workspaces/front_desk/desk/desk_text.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

// The desk list's header and its filter chips.
// RightPanelHeader

namespace {

QToolButton* clientIconButton(DeskGlyph glyph, const QString& tooltip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setToolTip(tooltip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(36, 36);
    auto* lay = new QHBoxLayout(b);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new DeskGlyphIcon(glyph, 20, AppColors::textSecondary, b), 0, Qt::AlignCenter);
    return b;
}

} // namespace

RightPanelHeader::RightPanelHeader(std::function<void()> onRegister, std::function<void()> onScanQr,
                                   std::function<void()> onShowQr, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("rightPanelHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Clienti"), this);
    title->setFont(AppTheme::font(20, 800));
    QPalette titlePal = title->palette();
    titlePal.setColor(QPalette::WindowText, AppColors::text);
    title->setPalette(titlePal);
    m_total = new QLabel(deskclients::totalMembersText(std::nullopt), this);
    m_total->setObjectName(QStringLiteral("clientTotal"));
    m_total->setFont(AppTheme::font(12, 500));
    QPalette pal = m_total->palette();
    pal.setColor(QPalette::WindowText, AppColors::textSecondary);
    m_total->setPalette(pal);
    texts->addWidget(title);
    texts->addWidget(m_total);
    row->addLayout(texts, 1);

    // Each of the three callbacks is moved into its click handler and tested there, so an empty
    // function leaves a button that does nothing when clicked.
    QToolButton* showQr = clientIconButton(DeskGlyph::qrCode, QStringLiteral("Mostra QR invito"), this);
    showQr->setObjectName(QStringLiteral("showJoinQr"));
    connect(showQr, &QToolButton::clicked, this, [f = std::move(onShowQr)] { if (f) f(); });
    QToolButton* scan = clientIconButton(DeskGlyph::qrScanner, QStringLiteral("Scansiona QR"), this);
    scan->setObjectName(QStringLiteral("scanQr"));
    connect(scan, &QToolButton::clicked, this, [f = std::move(onScanQr)] { if (f) f(); });
    auto* reg = new QPushButton(QStringLiteral("Registra"), this);
    reg->setObjectName(QStringLiteral("registerClient"));
    reg->setCursor(Qt::PointingHandCursor);
    reg->setIcon(QIcon(QPixmap::fromImage([] {
        QImage img(36, 36, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, so it has to be cleared before the glyph is
        // painted over it.
        img.fill(Qt::transparent);
        QPainter p(&img);
        paintDeskGlyph(p, QRectF(0, 0, 36, 36), DeskGlyph::personAdd, AppColors::onPrimary);
        return img;
    }())));
    reg->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;"
                                      "border-radius:10px;padding:8px 14px;font-weight:600;}")
                           .arg(AppColors::primary.name()));
    connect(reg, &QPushButton::clicked, this, [f = std::move(onRegister)] { if (f) f(); });
    row->addWidget(showQr);
    row->addWidget(scan);
    row->addSpacing(6);
    row->addWidget(reg);
}

// None means the total is still loading and brings the loading text back; 1 gives the singular
// text and 12 gives "12 clienti totali".
void RightPanelHeader::setTotal(std::optional<int> total)
{
    m_total->setText(deskclients::totalMembersText(total));
}

// Clears the label directly, because setTotal without a value would announce a load in progress. A
// later setTotal fills the label again.
void RightPanelHeader::setUnavailable()
{
    m_total->clear();
}

QString RightPanelHeader::totalText() const
{
    return m_total->text();
}

// FilterChip

FilterChip::FilterChip(const QString& label, int count, bool selected, const QColor& colour,
                       std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_count(count)
    , m_selected(selected)
    , m_colour(colour)
    , m_onTap(std::move(onTap))
    , m_blend(selected ? 1.0 : 0.0)
    , m_anim(new QVariantAnimation(this))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Never narrower than its label and count: a narrow row scrolls instead.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_anim->setDuration(150);
    // Each animation step stores how far the chip is between its plain look (0) and its selected
    // look (1), then repaints. The constructor starts the blend at its final value, so a new chip
    // appears without a fade.
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_blend = v.toReal();
        update();
    });
    setFixedHeight(32);
}

void FilterChip::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    // The width hint depends on the digits of the count, so the layout must ask for it again:
    // going from 9 to 1000 can widen the badge.
    updateGeometry();
    update();
}

void FilterChip::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    // start() does nothing on a running animation, hence the stop. Starting from the current blend
    // rather than from 0 or 1 avoids a jump: a chip deselected at 0.4 fades from 0.4 to 0.
    m_anim->stop();
    m_anim->setStartValue(m_blend);
    m_anim->setEndValue(selected ? 1.0 : 0.0);
    m_anim->start();
}

// Measures the label in the selected weight even when the chip is not selected, so selecting it
// does not change its width and push its neighbours. With a label 40 wide and a count 7 wide, the
// badge takes its minimum of 20 and the chip is 12 + 40 + 6 + 20 + 10 = 88.
QSize FilterChip::sizeHint() const
{
    const QFontMetrics label(AppTheme::font(13, 700));
    const QFontMetrics badge(AppTheme::font(11, 700));
    const int badgeW = std::max(20, badge.horizontalAdvance(QString::number(m_count)) + 10);
    return QSize(12 + label.horizontalAdvance(m_label) + 6 + badgeW + 10, 32);
}

void FilterChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal t = m_blend;
    // Blends channel by channel, alpha included: t = 0 gives a, t = 1 gives b, and a channel going
    // from 0.2 to 0.6 is 0.4 halfway.
    auto mix = [t](const QColor& a, const QColor& b) {
        return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t,
                                a.greenF() + (b.greenF() - a.greenF()) * t,
                                a.blueF() + (b.blueF() - a.blueF()) * t,
                                a.alphaF() + (b.alphaF() - a.alphaF()) * t);
    };
    // The half-pixel inset puts the 1 px outline on pixel centres, so it stays sharp and is not
    // clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(mix(AppColors::white(0.06), AppColors::withOpacity(m_colour, 0.55)), 1));
    p.setBrush(mix(AppColors::white(0.03), AppColors::withOpacity(m_colour, 0.16)));
    p.drawRoundedRect(box, 8, 8);

    // The weight follows m_selected and switches at once, while the colours fade with the blend.
    // The badge is placed after the label's width as painted, so it shifts slightly with the
    // weight.
    const QFont labelFont = AppTheme::font(13, m_selected ? 700 : 500);
    p.setFont(labelFont);
    p.setPen(mix(AppColors::textSecondary, m_colour));
    const int labelW = QFontMetrics(labelFont).horizontalAdvance(m_label);
    p.drawText(QRectF(12, 0, labelW + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);

    const QFont badgeFont = AppTheme::font(11, 700);
    const QString count = QString::number(m_count);
    const qreal badgeW = std::max(20, QFontMetrics(badgeFont).horizontalAdvance(count) + 10);
    const QRectF badge(12 + labelW + 6, (height() - 18) / 2.0, badgeW, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(mix(AppColors::white(0.05), AppColors::withOpacity(m_colour, 0.20)));
    p.drawRoundedRect(badge, 9, 9);
    p.setFont(badgeFont);
    p.setPen(mix(AppColors::textHint, m_colour));
    p.drawText(badge, Qt::AlignCenter, count);
}

// A left press that is dragged off the chip before release does not count as a tap. The chip does
// not select itself here; that is left to whoever handles the callback.
void FilterChip::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

// ClientFilterRow

ClientFilterRow::ClientFilterRow(FilterCallback onFilter, QWidget* parent)
    : QWidget(parent)
    , m_onFilter(std::move(onFilter))
{
    setObjectName(QStringLiteral("clientFilterRow"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The strip is stretched to the viewport when there is room, with the trailing stretch keeping
    // the chips at the left; when there is not, the strip keeps its minimum width and scrolls.
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFixedHeight(40);
    scroll->viewport()->setAutoFillBackground(false);
    auto* strip = new QWidget;
    strip->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    struct Spec {
        const char* label;
        const char* value;
        QColor colour;
    };
    // The order here fixes the positions in m_chips and m_values, and the counts array in
    // setRecords must follow it. The null value is the "no filter" chip, which starts selected
    // because m_filter starts empty.
    const Spec specs[] = {
        {"Tutti", nullptr, AppColors::primary},
        {"Attivi", "active", AppColors::success},
        {"In ritardo", "lapsed", DeskColors::lapsed},
        {"Cash", "cash", AppColors::primary},
        {"In scadenza", "cert_expiring", AppColors::warning},
        {"Scaduto", "cert_expired", AppColors::error},
        {"Da verificare", "cert_pending", DeskColors::pending},
    };
    for (const Spec& s : specs) {
        const std::optional<QString> value =
            s.value ? std::optional<QString>(QString::fromLatin1(s.value)) : std::nullopt;
        m_values << value;
        auto* chip = new FilterChip(QString::fromUtf8(s.label), 0, !value, s.colour,
                                    [this, value] {
                                        if (!m_onFilter)
                                            return;
                                        // m_filter is read at the time of the tap, so tapping the
                                        // chip of the current filter removes it: with "cash" set,
                                        // "Cash" asks for none and "Attivi" asks for "active".
                                        // m_filter itself is not changed here.
                                        if (!value || m_filter == value)
                                            m_onFilter(std::nullopt);
                                        else
                                            m_onFilter(value);
                                    },
                                    strip);
        m_chips << chip;
        row->addWidget(chip);
    }
    row->addStretch(1);
    // The scroll area takes ownership of the strip, which was created without a parent.
    scroll->setWidget(strip);
    outer->addWidget(scroll);
}

// Reads the list into a temporary index just for counting; a caller that already holds an index
// avoids that second reading with setRecords.
void ClientFilterRow::setMembers(const QJsonArray& members)
{
    setRecords(deskclients::MemberIndex(members));
}

void ClientFilterRow::setRecords(const deskclients::MemberIndex& records)
{
    const deskclients::MemberCounts c = deskclients::countRecords(records);
    // One count per chip, in the order of the specs. The loop below runs over the chips, so a chip
    // added there needs its entry here too, or the read goes past the end.
    const int counts[] = {c.total, c.active, c.lapsed, c.cash, c.certExpiring, c.certExpired,
                          c.certPending};
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setCount(counts[i]);
}

// Does not call m_onFilter, so the owner can call it from inside that callback without a loop. An
// empty filter matches only "Tutti"; a value that no chip carries leaves every chip unselected.
void ClientFilterRow::setFilter(const std::optional<QString>& filter)
{
    m_filter = filter;
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setSelected(m_values[i] == filter);
}
