/*
 * Provides two pieces that sit around the client list: a strip with the member and check-in
 * figures, and a scrolling row of filter chips. The strip is passive: its setters turn async
 * values into text and show "…" while there is nothing reliable to show. The chips hold the
 * current status and certificate filters but do not change them on a click. They report the wanted
 * value through a callback, and the owner answers with setFilters(), which repaints the selection.
 */
#include "workspaces/front_desk/desk/client_table.h"

#include "core/platform/provider_container.h"
#include "core/theme/desk_colors.h"
#include "core/theme/theme.h"
#include "core/utils/image_urls.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/net_image_loader.h"
#include "workspaces/front_desk/desk/desk_avatar.h"
#include "workspaces/front_desk/desk/desk_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

// StatsStrip

namespace {

QLabel* statsFigure(QWidget* parent, const char* name)
{
    // The figure starts as "…", the same text the setters use while a value is loading or failed.
    auto* l = new QLabel(QStringLiteral("…"), parent);
    l->setObjectName(QLatin1String(name));
    l->setFont(AppTheme::font(15, 800));
    return l;
}

QLabel* statsCaption(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(AppTheme::font(12, 500));
    QPalette pal = l->palette();
    // A QLabel takes its text colour from the WindowText role of its palette.
    pal.setColor(QPalette::WindowText, AppColors::textSecondary);
    l->setPalette(pal);
    return l;
}

} // namespace

StatsStrip::StatsStrip(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("statsStrip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(8);
    m_members = statsFigure(this, "statsMembers");
    m_checkins = statsFigure(this, "statsCheckins");
    row->addWidget(new DeskGlyphIcon(DeskGlyph::people, 16, AppColors::primary, this));
    row->addWidget(m_members);
    row->addWidget(statsCaption(QStringLiteral("clienti"), this));
    // The stretches on both sides of the line and after the last caption share the spare width
    // equally.
    row->addStretch(1);
    auto* line = new QFrame(this);
    line->setFixedSize(1, 22);
    // The alpha runs from 0 to 255, so 26 is about a tenth: a faint white line.
    line->setStyleSheet(QStringLiteral("background:rgba(255,255,255,26);"));
    row->addWidget(line);
    row->addStretch(1);
    row->addWidget(new DeskGlyphIcon(DeskGlyph::login, 16, AppColors::primary, this));
    row->addWidget(m_checkins);
    row->addWidget(statsCaption(QStringLiteral("check-in oggi"), this));
    row->addStretch(1);
}

void StatsStrip::setMembers(const AsyncValue<QJsonArray>& members)
{
    // A value that comes together with an error is not shown, so an old count cannot pass for a
    // current one. A loaded empty list gives "0", not "…".
    m_members->setText(members.hasValue() && !members.hasError()
                           ? QString::number(members.value->size())
                           : QStringLiteral("…"));
}

void StatsStrip::setCheckins(const AsyncValue<QJsonObject>& checkins)
{
    if (!checkins.hasValue() || checkins.hasError()) {
        m_checkins->setText(QStringLiteral("…"));
        return;
    }
    // The reply has arrived at this point, so a count that cannot be read shows "0" rather than
    // the loading mark.
    m_checkins->setText(deskField(*checkins.value, QLatin1String("count")).value_or(QStringLiteral("0")));
}

void StatsStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::white(0.06), 1));
    p.setBrush(AppColors::white(0.04));
    // Half a pixel inwards on each side puts the 1 px outline on whole pixels and keeps it inside
    // the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

// ClientsFilterChips

ClientsFilterChips::ClientsFilterChips(std::optional<QString> status, std::optional<QString> cert,
                                       Callback onStatus, Callback onCert, QWidget* parent)
    : QWidget(parent)
    , m_status(std::move(status))
    , m_cert(std::move(cert))
    , m_onStatus(std::move(onStatus))
    , m_onCert(std::move(onCert))
{
    setObjectName(QStringLiteral("clientsFilterChips"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The strip fills the area when there is room; in a narrow window it keeps its minimum width
    // and scrolls sideways within the fixed height.
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(40);
    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    struct Spec {
        const char* label;
        const char* value;
        QColor colour;
        bool status;
    };
    // Status chips must come before certificate chips, because the divider below is placed where
    // one group ends and the other begins. The value is what the callbacks receive; the label is
    // also the key for chip().
    const Spec specs[] = {
        {"Attivi", "active", AppColors::success, true},
        {"Cash", "cash", AppColors::primary, true},
        {"In ritardo", "lapsed", AppColors::warning, true},
        {"Cert valido", "valid", AppColors::success, false},
        {"In scadenza", "expiring", AppColors::warning, false},
        {"Scaduto", "expired", AppColors::error, false},
        {"Da verificare", "pending", DeskColors::pending, false},
        {"Cert mancante", "missing", AppColors::textHint, false},
    };
    for (const Spec& s : specs) {
        // True once, at "Cert valido", whose predecessor is still a status chip. The first spec is
        // a status one, so last() is not reached while m_entries is empty.
        if (!s.status && m_entries.last().status) {
            auto* line = new QFrame(strip);
            line->setFixedSize(1, 20);
            line->setStyleSheet(QStringLiteral("background:rgba(255,255,255,26);"));
            row->addWidget(line);
        }
        auto* b = new QPushButton(QString::fromUtf8(s.label), strip);
        b->setCursor(Qt::PointingHandCursor);
        b->setFlat(true);
        const Entry e{b, QString::fromLatin1(s.value), s.colour, s.status};
        m_entries << e;
        // The entry is captured by value, since e is gone after this turn of the loop. The members
        // are reached through this, so the click sees the filters as they are at that time.
        connect(b, &QPushButton::clicked, this, [this, e] {
            std::optional<QString>& current = e.status ? m_status : m_cert;
            const Callback& cb = e.status ? m_onStatus : m_onCert;
            // A click on the selected chip clears its group: with "active" set, clicking "Attivi"
            // sends nullopt, while clicking "Cash" sends "cash". The other group is not touched.
            const std::optional<QString> next =
                current == e.value ? std::nullopt : std::optional<QString>(e.value);
            // m_status and m_cert are left alone here; the look changes when setFilters() is
            // called with the new choice.
            if (cb)
                cb(next);
        });
        row->addWidget(b);
    }
    row->addStretch(1);
    scroll->setWidget(strip);
    outer->addWidget(scroll);
    // Needs the full m_entries, so it runs after the loop.
    restyle();
}

void ClientsFilterChips::setFilters(const std::optional<QString>& status,
                                    const std::optional<QString>& cert)
{
    // Does not call the callbacks, so an owner can call this from inside one without starting a
    // loop.
    m_status = status;
    m_cert = cert;
    restyle();
}

QPushButton* ClientsFilterChips::chip(const QString& label) const
{
    // Finds a chip by its exact visible text, and gives null for an unknown label.
    for (const Entry& e : m_entries)
        if (e.button->text() == label)
            return e.button;
    return nullptr;
}

void ClientsFilterChips::restyle()
{
    // Writes a colour with its alpha in the form style sheets accept; QColor::name() would drop
    // the alpha by default.
    auto rgba = [](const QColor& c) {
        return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
    };
    for (const Entry& e : m_entries) {
        // An unset filter equals no value, so with nullopt none of that group's chips is selected.
        const bool selected = (e.status ? m_status : m_cert) == e.value;
        e.button->setProperty("selected", selected);
        // Both looks have the same padding and a 1 px border, transparent when not selected, so
        // selecting a chip does not change its height.
        const QString style =
            selected ? QStringLiteral("QPushButton{background:%1;border:1px solid %2;color:%3;"
                                      "border-radius:14px;padding:5px 12px;font-size:12px;font-weight:700;}")
                           .arg(rgba(AppColors::withOpacity(e.colour, 0.22)),
                                rgba(AppColors::withOpacity(e.colour, 0.60)), rgba(e.colour))
                     : QStringLiteral("QPushButton{background:%1;border:1px solid transparent;color:%2;"
                                      "border-radius:14px;padding:5px 12px;font-size:12px;font-weight:500;}")
                           .arg(rgba(AppColors::white(0.05)), rgba(AppColors::textSecondary));
        e.button->setStyleSheet(style);
    }
}
