/*
 * Builds a sheet about one client from a single JSON row: initials, name, status pill, three
 * figures, an information box and two buttons. The constructor reads the row once, keeps the texts
 * in members and lays out the widgets from them, so later changes to the caller's row do not show.
 * The CRM data helpers supply the name, initials and pill wording. The buttons only emit signals;
 * opening the details or the chat, and closing the sheet, is left to whoever listens.
 */
#include "workspaces/owner/crm/owner_crm_detail.h"

#include "core/theme/crm_palette.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "workspaces/owner/crm/owner_crm_data.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The colour comes by value, so the caller's copy keeps its alpha. The result has the form
// #AARRGGBB, which Qt style sheets accept; an alpha of 0.08 gives the leading pair 14. Any alpha
// the colour already had is replaced.
QString crmDetailHex(QColor c, qreal alpha = 1.0)
{
    c.setAlphaF(alpha);
    return c.name(QColor::HexArgb);
}

QLabel* crmDetailLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    // A later setStyleSheet on the same label replaces this rule entirely, so callers that restyle
    // it must state the text colour again.
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(crmDetailHex(colour)));
    return l;
}

// A tile: icon, value, caption, on the colour at 8 %.
QWidget* crmDetailStatCard(const QString& icon, const QString& value, const QString& caption, const QColor& colour,
                           QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("crmDetailStat"));
    // Makes the style draw the background given in the style sheet.
    box->setAttribute(Qt::WA_StyledBackground);
    // The rule names the object, so the fill and the rounded corners do not spread to the labels
    // inside the tile.
    box->setStyleSheet(QStringLiteral("#crmDetailStat { background: %1; border-radius: 12px; }").arg(crmDetailHex(colour, 0.08)));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(8, 12, 8, 12);
    col->setSpacing(0);
    auto* ic = new QLabel(box);
    ic->setPixmap(IconsaxIcon::pixmap(icon, 20, colour, box->devicePixelRatioF()));
    col->addWidget(ic, 0, Qt::AlignHCenter);
    col->addSpacing(6);
    QLabel* v = crmDetailLabel(value, AppTheme::font(15, 700), colour, box);
    v->setAlignment(Qt::AlignCenter);
    col->addWidget(v);
    col->addSpacing(2);
    QLabel* c = crmDetailLabel(caption, AppTheme::font(10), AppColors::grey500, box);
    c->setAlignment(Qt::AlignCenter);
    col->addWidget(c);
    return box;
}

QWidget* crmDetailInfoRow(const QString& icon, const QString& label, const QString& value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    auto* ic = new QLabel(row);
    ic->setPixmap(IconsaxIcon::pixmap(icon, 16, AppColors::grey600, row->devicePixelRatioF()));
    h->addWidget(ic);
    h->addSpacing(10);
    h->addWidget(crmDetailLabel(label + QStringLiteral(": "), AppTheme::font(12), AppColors::grey500, row));
    QLabel* v = crmDetailLabel(value, AppTheme::font(12, 600), AppColors::text, row);
    v->setObjectName(QStringLiteral("crmDetailValue"));
    // Ignoring the width hint lets a long plan name or address be clipped instead of widening the
    // sheet. The stretch factor below then gives the label all the width that is left.
    v->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(v, 1);
    return row;
}

} // namespace

// Both copies are made before the body runs, because initials() reads m_name and pillText() reads
// m_client while the widgets are being built. The copy of the row also serves the button handlers
// long after the caller's object may be gone.
CrmClientDetailSheet::CrmClientDetailSheet(const QJsonObject& client, QWidget* parent)
    : QWidget(parent)
    , m_client(client)
    , m_name(crmDisplayName(client))
{
    setObjectName(QStringLiteral("crmClientDetail"));
    // Text is kept as it is, even when empty, and a number is turned into text by crmText.
    // Anything else, null and missing included, gives the fallback. The lambda holds the row by
    // reference, so it must not be kept beyond the constructor.
    const auto textOr = [&client](const char* key, const QString& fallback) {
        const QJsonValue v = client.value(QLatin1String(key));
        return v.isString() ? v.toString() : v.isDouble() ? crmText(client, key) : fallback;
    };
    const QString trainer = textOr("trainer_name", QStringLiteral("-"));
    // The order matters: the first two tiles below read positions 0 and 1. A missing streak or
    // score shows as 0.
    m_stats = {QString::number(crmInt(client, "streak")), QString::number(crmInt(client, "health_score")), trainer};
    m_info = {{QStringLiteral("Piano"), textOr("plan_name", QStringLiteral("Nessun piano attivo"))},
              {QStringLiteral("Ultimo allenamento"), textOr("last_workout_date", QStringLiteral("Mai"))}};
    // The email row has no placeholder: without a text value it is left out and the box shows two
    // rows instead of three.
    if (client.value(QLatin1String("email")).isString())
        m_info.append({QStringLiteral("Email"), client.value(QLatin1String("email")).toString()});

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 12, 20, 24);
    col->setSpacing(0);
    col->addWidget(new SheetDragHandle(this), 0, Qt::AlignHCenter);
    col->addSpacing(20);
    auto* tile = crmDetailLabel(initials(), AppTheme::font(18, 700), CrmPalette::stageAtRisk, this);
    tile->setObjectName(QStringLiteral("crmDetailInitials"));
    tile->setFixedSize(56, 56);
    tile->setAlignment(Qt::AlignCenter);
    // Replaces the sheet set by crmDetailLabel, hence the repeated text colour.
    tile->setStyleSheet(QStringLiteral("QLabel#crmDetailInitials { color: %1; background: %2; border-radius: 16px; }")
                            .arg(crmDetailHex(CrmPalette::stageAtRisk), crmDetailHex(CrmPalette::sheetInitials, 0.12)));
    col->addWidget(tile, 0, Qt::AlignHCenter);
    col->addSpacing(12);
    QLabel* name = crmDetailLabel(m_name, AppTheme::font(18, 700), AppColors::text, this);
    name->setObjectName(QStringLiteral("crmDetailName"));
    col->addWidget(name, 0, Qt::AlignHCenter);
    col->addSpacing(6);
    // The same test as in crmDetailPill, so the pill's colours and its wording change together.
    // Any status but "churning" gets the at-risk look.
    const bool churning = crmText(client, "pipeline_status") == QLatin1String("churning");
    QLabel* pill = crmDetailLabel(pillText(), AppTheme::font(12, 600),
                                  churning ? CrmPalette::stageChurning : CrmPalette::stageAtRisk, this);
    pill->setObjectName(QStringLiteral("crmDetailPill"));
    // As with the initials tile, this drops the label's first style sheet, so the colour chosen
    // above is given a second time.
    pill->setStyleSheet(QStringLiteral("QLabel#crmDetailPill { color: %1; background: %2; border-radius: 12px; padding: 4px 12px; }")
                            .arg(crmDetailHex(churning ? CrmPalette::stageChurning : CrmPalette::stageAtRisk),
                                 crmDetailHex(churning ? CrmPalette::churnPill : CrmPalette::sheetInitials, 0.12)));
    col->addWidget(pill, 0, Qt::AlignHCenter);
    col->addSpacing(20);
    auto* stats = new QHBoxLayout;
    stats->setSpacing(10);
    stats->addWidget(crmDetailStatCard(QStringLiteral("ai-ac"), m_stats.at(0), QStringLiteral("Record"), AppColors::primary, this), 1);
    stats->addWidget(crmDetailStatCard(QStringLiteral("diamonds"), m_stats.at(1), QStringLiteral("Salute"), CrmPalette::stageNew, this), 1);
    stats->addWidget(crmDetailStatCard(QStringLiteral("profile"), trainer, QStringLiteral("Trainer"), CrmPalette::stageActive, this), 1);
    col->addLayout(stats);
    col->addSpacing(12);
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("crmDetailInfo"));
    box->setAttribute(Qt::WA_StyledBackground);
    // The colour must be written with its alpha; the plain name() form would drop it and paint a
    // solid white box.
    box->setStyleSheet(QStringLiteral("#crmDetailInfo { background: %1; border-radius: 12px; }").arg(AppColors::white(0.04).name(QColor::HexArgb)));
    auto* bcol = new QVBoxLayout(box);
    bcol->setContentsMargins(14, 14, 14, 14);
    bcol->setSpacing(10);
    // Paired with m_info by position, so the email row has to stay third. Adding a row there needs
    // an icon here, since at() does not allow an index past the end.
    const QStringList icons = {QStringLiteral("contact"), QStringLiteral("dumbbell"), QStringLiteral("send")};
    for (int i = 0; i < m_info.size(); ++i)
        bcol->addWidget(crmDetailInfoRow(icons.at(i), m_info.at(i).first, m_info.at(i).second, box));
    col->addWidget(box);
    col->addSpacing(16);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_details = new QPushButton(QStringLiteral("Dettagli"), this);
    m_details->setObjectName(QStringLiteral("crmDetailDetails"));
    m_details->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("lens"), 16, AppColors::text, devicePixelRatioF())));
    m_details->setCursor(Qt::PointingHandCursor);
    m_details->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                                            " border-radius: 12px; padding: 13px 12px; font-weight: 600; }")
                                 .arg(AppColors::text.name(), AppColors::white(0.15).name(QColor::HexArgb)));
    m_chat = new QPushButton(QStringLiteral("Apri Chat"), this);
    m_chat->setObjectName(QStringLiteral("crmDetailChat"));
    m_chat->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("conversation-box"), 16, AppColors::background, devicePixelRatioF())));
    m_chat->setCursor(Qt::PointingHandCursor);
    m_chat->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 12px;"
                                         " padding: 14px 12px; font-weight: 700; }")
                              .arg(AppColors::primary.name()));
    // Stretch factors 1 and 2 give the chat button about twice the width of the details button.
    buttons->addWidget(m_details, 1);
    buttons->addWidget(m_chat, 2);
    col->addLayout(buttons);

    connect(m_details, &QPushButton::clicked, this, [this] {
        // The id may be text or a number: 42 is sent as "42". With no usable id the click does
        // nothing, so listeners never receive an empty one.
        const QString id = crmText(m_client, "id");
        if (!id.isEmpty())
            Q_EMIT detailsRequested(id);
    });
    // Sends the whole stored row, not just the id, and does so even when the id is missing.
    // Passing this as the context ends the connection together with the sheet.
    connect(m_chat, &QPushButton::clicked, this, [this] { Q_EMIT chatRequested(m_client); });
}

QString CrmClientDetailSheet::initials() const
{
    // Works on the display name, so a client with a username shows its first two letters. With
    // neither username nor name the tile stays blank.
    return crmInitials(m_name);
}

QString CrmClientDetailSheet::pillText() const
{
    // Reads the stored row, so the pill keeps the inactivity count from the moment the sheet was
    // built.
    return crmDetailPill(m_client);
}
