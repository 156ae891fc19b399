/*
 * Builds the two team sheets as plain widget trees, one for a professional's figures and one for
 * managing the team and sharing the gym code. Both read their maps once, in the constructor, so
 * new data needs a new sheet. The sheets change no data themselves: buttons emit signals, and
 * whoever opened the sheet acts on them and closes it. Object names carry real weight here,
 * because the lookup methods find labels and rows by name. Each sheet reports a size hint from its
 * full content, which lets the surrounding sheet grow until a cap makes the scroll area scroll.
 */
#include "workspaces/owner/team/owner_team_sheets.h"

#include "core/theme/team_palette.h"
#include "core/theme/theme.h"
#include "core/utils/money_format.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/net_avatar.h"
#include "kit/styled_text.h"
#include "workspaces/owner/team/owner_team_rules.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A check (or a cross) stroked in colour on a size-pixel square.
QIcon teamActionGlyph(bool check, const QColor& colour, int size, qreal dpr)
{
    // The pixmap has size times dpr real pixels, but drawing stays in logical units: size 16 at a
    // ratio of 2 gives 32 by 32 pixels with coordinates still running from 0 to 16. Without the
    // ratio set on the pixmap the glyph would fill only a quarter of it.
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke scales with the glyph, about 2.3 units wide at size 16. Round caps reach half of
    // that past the end points, which the margins in the coordinates below leave room for.
    p.setPen(QPen(colour, size / 7.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal s = size;
    if (check) {
        p.drawPolyline(QPolygonF({QPointF(s * 0.18, s * 0.52), QPointF(s * 0.42, s * 0.76), QPointF(s * 0.84, s * 0.28)}));
    } else {
        p.drawLine(QPointF(s * 0.24, s * 0.24), QPointF(s * 0.76, s * 0.76));
        p.drawLine(QPointF(s * 0.76, s * 0.24), QPointF(s * 0.24, s * 0.76));
    }
    // Painting must end before the pixmap is copied into the icon, since a pixmap should not be
    // shared while a painter is still active on it.
    p.end();
    return QIcon(pm);
}

// Gives "#AARRGGBB" with the alpha first, the order Qt style sheets read: red at alpha 128 becomes
// "#80ff0000". The plain name() would drop the alpha and turn every tint opaque.
QString teamSheetCss(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

// Draws the initial on a tinted circle. The radius is half the side, 18 for size 36 and 32 for
// size 64, and the letter is 0.42 of the side, so both sizes used here keep the same proportions.
QLabel* teamSheetAvatar(const QString& name, int size, QWidget* parent)
{
    auto* a = new QLabel(ownerTeamInitial(name), parent);
    a->setObjectName(QStringLiteral("teamAvatar"));
    a->setFixedSize(size, size);
    a->setAlignment(Qt::AlignCenter);
    a->setFont(AppTheme::font(size * 0.42, 700));
    // The first arg() call fills %1 and %2 together; the second one then fills %3, the lowest
    // marker left.
    a->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: %3px;")
                         .arg(teamSheetCss(AppColors::primary),
                              teamSheetCss(AppColors::withOpacity(AppColors::primary, 0.18)))
                         .arg(size / 2));
    return a;
}

// One colour serves twice, in full for the text and at 0.15 opacity for the background. The object
// name is what valueText() and badgeTexts() later search for.
QLabel* teamSheetChip(const QString& text, const QColor& colour, QWidget* parent, const QString& objectName)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(objectName);
    l->setFont(AppTheme::font(11, 600));
    l->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 3px 9px;")
                         .arg(teamSheetCss(colour), teamSheetCss(AppColors::withOpacity(colour, 0.15))));
    return l;
}

// Rounds to a whole percent for display, halves away from zero: 12.4 shows as "12" and 12.5 as
// "13". No amount is computed from the rounded figure.
QString teamSheetRate(double rate)
{
    return QString::number(std::llround(rate));
}

} // namespace

// The fixed object name ties this badge to OwnerTeamManageSheet::badgeTexts(), which collects
// labels by that name. Changing it in one place empties the other's result.
QLabel* ownerRoleBadgeLabel(const QString& role, QWidget* parent)
{
    const OwnerRoleBadgeLook b = ownerRoleBadge(role);
    return teamSheetChip(b.text, b.colour, parent, QStringLiteral("teamRoleBadge"));
}

// Reads every value into locals first and then builds the column from top to bottom. The name and
// rate come from the professional, the revenue figures and counts from the commission row. Nothing
// here listens for later changes.
OwnerTrainerDetailSheet::OwnerTrainerDetailSheet(const QVariantMap& professional,
                                                 const std::optional<QVariantMap>& commission,
                                                 QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ownerTrainerDetailSheet"));
    m_name = ownerTeamText(professional, QStringLiteral("username"));
    m_id = ownerTeamText(professional, QStringLiteral("id"));
    // This label uses role alone, while the row badges go through ownerBadgeRoleOf(), which
    // prefers sub_role. The two can therefore differ for the same professional.
    QString role = ownerTeamText(professional, QStringLiteral("role"));
    if (role.isEmpty())
        role = QStringLiteral("trainer");
    // An empty text leaves m_picture unset. That one state selects the initial in the header below
    // and is handed on through picture() when a chat is opened.
    const QString picture = ownerTeamText(professional, QStringLiteral("profile_picture"));
    if (!picture.isEmpty())
        m_picture = picture;
    const double rate = ownerTeamNumber(professional, QStringLiteral("commission_rate"));
    // Without a commission row an empty map stands in, and ownerTeamNumber() gives 0 for each
    // missing key. The sheet then shows zero amounts and counts instead of needing a second
    // layout.
    const QVariantMap c = commission.value_or(QVariantMap());
    const double revenue = ownerTeamNumber(c, QStringLiteral("total_revenue"));
    const double due = ownerTeamNumber(c, QStringLiteral("commission_due"));
    // Counts arrive as doubles and are rounded to whole numbers. Values that are not finite have
    // already become 0 in ownerTeamNumber(), so llround() never receives one it cannot represent
    // for that reason.
    const qint64 clients = std::llround(ownerTeamNumber(c, QStringLiteral("client_count")));
    const qint64 apptCount = std::llround(ownerTeamNumber(c, QStringLiteral("appt_count")));
    const double apptRevenue = ownerTeamNumber(c, QStringLiteral("appt_revenue"));
    const qint64 subCount = std::llround(ownerTeamNumber(c, QStringLiteral("sub_count")));
    const double subRevenue = ownerTeamNumber(c, QStringLiteral("sub_revenue"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // The content follows the width of the viewport, so the cards stretch with the sheet and only
    // its height needs scrolling.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* content = new QWidget(scroll);
    // A rule without a selector also reaches the child widgets. Chips, cards and the button keep
    // their backgrounds because a widget's own style sheet wins over an inherited one.
    content->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(20, 12, 20, 20);
    col->setSpacing(12);
    // Kept as a member because whether it belongs on screen is known only after the sheet has been
    // opened; see setHandleVisible().
    m_handle = new SheetDragHandle(content);
    m_handle->setObjectName(QStringLiteral("trainerDetailHandle"));
    col->addWidget(m_handle, 0, Qt::AlignHCenter);

    // Header: avatar, name, role and rate chips.
    auto* head = new QHBoxLayout;
    head->setSpacing(14);
    // Both branches occupy the same space: a radius of 32 for the picture equals the 64 pixel side
    // of the drawn initial. The same initial serves as the fallback of the network picture.
    if (m_picture) {
        NetAvatarParams params;
        params.url = *m_picture;
        params.radius = 32;
        params.size = NetImageSize::avatarMd;
        params.fallback = NetAvatar::initialFallback(m_name, 32);
        auto* avatar = new NetAvatar(params, content);
        avatar->setObjectName(QStringLiteral("trainerDetailAvatar"));
        head->addWidget(avatar);
    } else {
        head->addWidget(teamSheetAvatar(m_name, 64, content));
    }
    auto* headText = new QVBoxLayout;
    headText->setSpacing(6);
    headText->addWidget(
        StyledText::named(StyledText::label(m_name, 18, 700, AppColors::text, content),
                          QStringLiteral("trainerDetailName")));
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    chips->addWidget(teamSheetChip(ownerRoleLabel(role), AppColors::grey500, content, QStringLiteral("trainerDetailRole")));
    chips->addWidget(teamSheetChip(teamSheetRate(rate) + QStringLiteral("% commissione"), AppColors::primary, content,
                                   QStringLiteral("trainerDetailRate")));
    chips->addStretch(1);
    headText->addLayout(chips);
    head->addLayout(headText, 1);
    col->addLayout(head);

    // Two rows of two figure cards.
    auto* grid1 = new QHBoxLayout;
    grid1->setSpacing(10);
    // Equal stretch factors share the row between the two cards, whatever the length of their
    // amounts.
    grid1->addWidget(detailCard(QStringLiteral("Ricavi Totali"), formatMoney(revenue, MoneyStyle::euroPoint),
                                QStringLiteral("chart"), AppColors::primary, QStringLiteral("trainerDetailRevenue")), 1);
    grid1->addWidget(detailCard(QStringLiteral("Spettanza"), formatMoney(due, MoneyStyle::euroPoint),
                                QStringLiteral("diamonds"), TeamPalette::due, QStringLiteral("trainerDetailDue")), 1);
    col->addLayout(grid1);
    auto* grid2 = new QHBoxLayout;
    grid2->setSpacing(10);
    grid2->addWidget(detailCard(QStringLiteral("Clienti"), QString::number(clients), QStringLiteral("profile"),
                                TeamPalette::clients, QStringLiteral("trainerDetailClients")), 1);
    grid2->addWidget(detailCard(QStringLiteral("Appuntamenti"), QString::number(apptCount),
                                QStringLiteral("calendar"), TeamPalette::appointments,
                                QStringLiteral("trainerDetailAppointments")), 1);
    col->addLayout(grid2);

    col->addSpacing(4);
    col->addWidget(StyledText::label(QStringLiteral("Dettaglio Ricavi"), 13, 600,
                                     AppColors::textSecondary, content));
    // The name given here is only a prefix. The row appends "Count" and "Amount", so
    // valueText("trainerDetailApptCount") returns the number of appointments.
    col->addWidget(breakdownRow(QStringLiteral("Appuntamenti"), apptCount, apptRevenue, QStringLiteral("trainerDetailAppt")));
    col->addWidget(breakdownRow(QStringLiteral("Abbonamenti"), subCount, subRevenue, QStringLiteral("trainerDetailSub")));
    auto* divider = new QFrame(content);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(teamSheetCss(AppColors::white(0.08))));
    col->addWidget(divider);
    auto* total = new QHBoxLayout;
    total->addWidget(
        StyledText::label(QStringLiteral("Totale"), 14, 700, AppColors::text, content));
    total->addStretch(1);
    // This is the row's own total_revenue, the same value as the first card. It is not added up
    // from the two amounts above, so it need not equal their sum.
    total->addWidget(
        StyledText::named(StyledText::label(formatMoney(revenue, MoneyStyle::euroPoint), 14, 700,
                                            AppColors::primary, content),
                          QStringLiteral("trainerDetailTotal")));
    col->addLayout(total);
    // The rate is only part of the label. The amount beside it is commission_due as received and
    // is not recalculated from rate and revenue.
    auto* commissionLine = new QHBoxLayout;
    commissionLine->addWidget(
        StyledText::named(StyledText::label(QStringLiteral("Commissione (") + teamSheetRate(rate) +
                                                QStringLiteral("%)"),
                                            13, 500, AppColors::textSecondary, content),
                          QStringLiteral("trainerDetailCommissionLabel")));
    commissionLine->addStretch(1);
    commissionLine->addWidget(
        StyledText::named(StyledText::label(formatMoney(due, MoneyStyle::euroPoint), 14, 700,
                                            TeamPalette::due, content),
                          QStringLiteral("trainerDetailCommissionDue")));
    col->addLayout(commissionLine);

    m_chat = new QPushButton(QStringLiteral("Apri Chat"), content);
    m_chat->setObjectName(QStringLiteral("trainerDetailChat"));
    m_chat->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("conversation-box"), 18, AppColors::onPrimary, 2.0)));
    m_chat->setCursor(Qt::PointingHandCursor);
    m_chat->setMinimumHeight(46);
    m_chat->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 14px;"
                                         " font-weight: 700; font-size: 15px; }")
                              .arg(teamSheetCss(AppColors::primary), teamSheetCss(AppColors::onPrimary)));
    col->addSpacing(6);
    col->addWidget(m_chat);
    // The scroll area takes ownership of the content here. Its layout is already filled at this
    // point, as QScrollArea expects the layout to be in place before setWidget().
    scroll->setWidget(content);
    outer->addWidget(scroll);
    // sizeHint() uses this pointer without a null check, so it has to be set before the
    // constructor ends.
    m_content = content;
    // The click is only forwarded. The receiver reads trainerId(), trainerName() and picture()
    // from the sheet and decides when to close it.
    connect(m_chat, &QPushButton::clicked, this, &OwnerTrainerDetailSheet::chatRequested);
}

// A hidden widget no longer takes part in the layout, so the column closes up and no gap stays
// where the handle was.
void OwnerTrainerDetailSheet::setHandleVisible(bool visible)
{
    m_handle->setVisible(visible);
}

// A scroll area limits its own size hint, so the content's hint is used instead: a content 700
// high gives 520 by 702. Where less height is granted, the scroll area takes over.
QSize OwnerTrainerDetailSheet::sizeHint() const
{
    return {520, m_content->sizeHint().height() + 2};
}

QWidget* OwnerTrainerDetailSheet::detailCard(const QString& label, const QString& value, const QString& icon,
                                             const QColor& colour, const QString& objectName)
{
    // The sheet is the parent only for a moment. When the row of cards joins the column, Qt moves
    // the cards to the content widget that holds that layout.
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("trainerDetailCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the border and the tint on the card itself; a bare rule would also
    // frame the icon and the labels. All cards share this name, and the passed objectName goes to
    // the value label alone.
    card->setStyleSheet(QStringLiteral("QWidget#trainerDetailCard { background: %1; border: 1px solid %2;"
                                       " border-radius: 14px; }")
                            .arg(teamSheetCss(AppColors::withOpacity(colour, 0.10)),
                                 teamSheetCss(AppColors::withOpacity(colour, 0.25))));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(4);
    col->addWidget(new IconsaxIcon(icon, 18, colour, card));
    col->addWidget(StyledText::named(StyledText::label(value, 18, 800, colour, card), objectName));
    col->addWidget(StyledText::label(label, 11, 500, AppColors::textSecondary, card));
    return card;
}

// Puts the label on the left and, past the stretch, the count and the amount on the right. Both
// figures get names derived from objectName, which must be unique within the sheet for valueText()
// to tell the rows apart.
QWidget* OwnerTrainerDetailSheet::breakdownRow(const QString& label, qint64 count, double amount,
                                               const QString& objectName)
{
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    h->addWidget(StyledText::label(label, 13, 500, AppColors::text, row));
    h->addStretch(1);
    h->addWidget(StyledText::named(
        StyledText::label(QString::number(count), 12, 500, AppColors::textSecondary, row),
        objectName + QStringLiteral("Count")));
    h->addSpacing(12);
    h->addWidget(StyledText::named(StyledText::label(formatMoney(amount, MoneyStyle::euroPoint), 13,
                                                     600, AppColors::text, row),
                                   objectName + QStringLiteral("Amount")));
    return row;
}

// Searches the whole tree below the sheet and takes the first QLabel of that name. A name that
// belongs to another kind of widget, such as the chat button, gives a null string as well.
QString OwnerTrainerDetailSheet::valueText(const QString& objectName) const
{
    auto* l = findChild<QLabel*>(objectName);
    return l ? l->text() : QString();
}

// Stacks the title, a scrolling list and a fixed footer. The lists are read only here: answering a
// request does not remove its row, so the opener is expected to close the sheet after an answer.
OwnerTeamManageSheet::OwnerTeamManageSheet(const QList<QVariantMap>& pending, const QList<QVariantMap>& trainers,
                                           const QString& gymCode, const QString& codeError, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ownerTeamManageSheet"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 12, 20, 16);
    col->setSpacing(10);
    col->addWidget(new SheetDragHandle(this), 0, Qt::AlignHCenter);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(
        StyledText::label(QStringLiteral("Gestione Team"), 18, 700, AppColors::text, this));
    titleRow->addStretch(1);
    m_close = new QPushButton(QStringLiteral("✕"), this);
    m_close->setObjectName(QStringLiteral("teamManageClose"));
    m_close->setFlat(true);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; font-size: 16px; padding: 4px 8px; }")
                               .arg(teamSheetCss(AppColors::textSecondary)));
    titleRow->addWidget(m_close);
    col->addLayout(titleRow);

    // The rows scroll between the title and the footer.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* rows = new QWidget(scroll);
    rows->setObjectName(QStringLiteral("teamManageRows"));
    rows->setStyleSheet(QStringLiteral("QWidget#teamManageRows { background: transparent; }"));
    auto* list = new QVBoxLayout(rows);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(8);
    // With nobody waiting, the heading is left out along with the rows. The active section
    // differs: its heading stays and a "Nessun trainer" line replaces the rows.
    if (!pending.isEmpty()) {
        auto* head = new QHBoxLayout;
        auto* dot = new QLabel(rows);
        dot->setFixedSize(8, 8);
        dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(teamSheetCss(TeamPalette::pending)));
        head->addWidget(dot);
        head->addWidget(
            StyledText::named(StyledText::label(QStringLiteral("Approvazioni in Attesa"), 13, 700,
                                                TeamPalette::pending, rows),
                              QStringLiteral("teamPendingHeading")));
        head->addStretch(1);
        list->addLayout(head);
        // trainerRow() appends to m_approve and m_reject as it goes, so this loop fixes their
        // order: the second button of each list belongs to pending[1].
        for (const QVariantMap& p : pending)
            list->addWidget(trainerRow(p, true, rows));
        list->addSpacing(12);
    }
    list->addWidget(StyledText::label(QStringLiteral("Trainer Attivi"), 13, 600,
                                      AppColors::textSecondary, rows));
    if (trainers.isEmpty()) {
        auto* none = StyledText::named(StyledText::label(QStringLiteral("Nessun trainer"), 13, 500,
                                                         AppColors::textSecondary, rows),
                                       QStringLiteral("teamManageEmpty"));
        none->setAlignment(Qt::AlignCenter);
        list->addWidget(none);
    } else {
        for (const QVariantMap& t : trainers)
            list->addWidget(trainerRow(t, false, rows));
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    list->addStretch(1);
    scroll->setWidget(rows);
    // The scroll area alone has a stretch factor, so it absorbs a change of height while the title
    // and the footer keep theirs.
    col->addWidget(scroll, 1);
    // Both pointers are kept for sizeHint(), which swaps the height of one for the height of the
    // other.
    m_rows = rows;
    m_rowsScroll = scroll;

    // Footer: the gym code and "Copia"; a failed read says so and leaves nothing to copy.
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("teamManageFooter"));
    footer->setAttribute(Qt::WA_StyledBackground);
    footer->setStyleSheet(QStringLiteral("QWidget#teamManageFooter { background: %1; border-radius: 14px; }")
                              .arg(teamSheetCss(AppColors::white(0.04))));
    auto* f = new QVBoxLayout(footer);
    f->setContentsMargins(14, 12, 14, 12);
    f->addWidget(
        StyledText::label(QStringLiteral("Condividi il codice palestra per invitare trainer"), 12,
                          500, AppColors::textSecondary, footer));
    auto* codeRow = new QHBoxLayout;
    // The test is for null, not for empty: a default QString() means the code was read, while an
    // empty but non-null text still counts as a failure. Callers must leave codeError untouched on
    // success.
    const bool failed = !codeError.isNull();
    m_code = StyledText::named(
        StyledText::label(failed ? QStringLiteral("Errore: ") + codeError : gymCode,
                          failed ? 12 : 18, failed ? 500 : 900,
                          failed ? AppColors::error : AppColors::primary, footer),
        QStringLiteral("teamGymCode"));
    // An error is a sentence that may need several lines; the code must stay on one.
    m_code->setWordWrap(failed);
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (!failed) {
        // The families are tried in order, and the style hint picks some monospaced face when none
        // of them is installed. The error text keeps the normal font.
        QFont mono = AppTheme::font(18, 900);
        mono.setFamilies({QStringLiteral("SFMono-Regular"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
        mono.setStyleHint(QFont::Monospace);
        mono.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        m_code->setFont(mono);
    }
    codeRow->addWidget(m_code, 1);
    m_copy = new QPushButton(QStringLiteral("Copia"), footer);
    m_copy->setObjectName(QStringLiteral("teamGymCodeCopy"));
    m_copy->setCursor(Qt::PointingHandCursor);
    m_copy->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 10px;"
                                         " padding: 8px 14px; font-weight: 700; font-size: 13px; }"
                                         " QPushButton:disabled { color: %3; background: %4; }")
                              .arg(teamSheetCss(AppColors::primary),
                                   teamSheetCss(AppColors::withOpacity(AppColors::primary, 0.15)),
                                   teamSheetCss(AppColors::textHint), teamSheetCss(AppColors::white(0.04))));
    // A read that succeeds with an empty code also leaves the button disabled, since there would
    // be nothing to put on the clipboard.
    m_copy->setEnabled(!failed && !gymCode.isEmpty());
    codeRow->addWidget(m_copy);
    f->addLayout(codeRow);
    col->addWidget(footer);

    connect(m_close, &QPushButton::clicked, this, &OwnerTeamManageSheet::closeRequested);
    // The code is captured by value because the constructor's reference is gone by the time of a
    // click. codeCopied lets the opener show the confirmation; the sheet itself shows none.
    connect(m_copy, &QPushButton::clicked, this, [this, gymCode] {
        if (gymCode.isEmpty())
            return;
        QGuiApplication::clipboard()->setText(gymCode);
        Q_EMIT codeCopied();
    });
}

// Builds one row for either list. withActions decides two things together: the object name that
// activeNames() filters by, and whether the approve and reject buttons are added and recorded.
QWidget* OwnerTeamManageSheet::trainerRow(const QVariantMap& professional, bool withActions, QWidget* parent)
{
    const QString name = ownerTeamText(professional, QStringLiteral("username"));
    const QString email = ownerTeamText(professional, QStringLiteral("email"));
    const QString id = ownerTeamText(professional, QStringLiteral("id"));
    auto* row = new QWidget(parent);
    row->setObjectName(withActions ? QStringLiteral("teamPendingRow") : QStringLiteral("teamActiveRow"));
    row->setAttribute(Qt::WA_StyledBackground);
    // The selector is made from the row's object name, so the name has to be set before this line.
    row->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border-radius: 12px; }")
                           .arg(row->objectName(), teamSheetCss(AppColors::white(0.03))));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(10, 8, 10, 8);
    h->setSpacing(10);
    h->addWidget(teamSheetAvatar(name, 36, row));
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(StyledText::named(StyledText::label(name, 14, 600, AppColors::text, row),
                                      QStringLiteral("teamRowName")));
    // A professional without an email gets no second label, which leaves the name centred beside
    // the avatar.
    if (!email.isEmpty())
        text->addWidget(
            StyledText::named(StyledText::label(email, 11, 400, AppColors::textSecondary, row),
                              QStringLiteral("teamRowEmail")));
    h->addLayout(text, 1);
    h->addWidget(ownerRoleBadgeLabel(ownerBadgeRoleOf(professional), row));
    if (withActions) {
        // The check and the cross are drawn: the text face has no such glyphs, and a fallback
        // face drew them a few pixels high.
        auto makeButton = [row](bool check, const QColor& colour, const QString& objectName, const QString& tip) {
            auto* b = new QPushButton(row);
            b->setObjectName(objectName);
            b->setToolTip(tip);
            b->setCursor(Qt::PointingHandCursor);
            b->setFixedSize(34, 34);
            // The icon is drawn for the button's pixel ratio at build time, at the same 16 units
            // as the icon size below, so it needs no scaling. The radius of 17 is half of the 34
            // pixel side and makes the button round.
            b->setIcon(teamActionGlyph(check, colour, 16, b->devicePixelRatioF()));
            b->setIconSize(QSize(16, 16));
            b->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 17px; }")
                                 .arg(teamSheetCss(AppColors::withOpacity(colour, 0.15))));
            return b;
        };
        auto* approve = makeButton(true, TeamPalette::nutritionist, QStringLiteral("teamApprove"), QStringLiteral("Approva"));
        auto* reject = makeButton(false, TeamPalette::reject, QStringLiteral("teamReject"), QStringLiteral("Rifiuta"));
        h->addWidget(approve);
        h->addWidget(reject);
        // These lists do not own the buttons; the row does, as their parent.
        m_approve << approve;
        m_reject << reject;
        // The id and the name are copied into the handlers, since the map behind them may be gone
        // when the button is clicked. The name travels with a rejection so that the question put
        // to the owner can mention it.
        connect(approve, &QPushButton::clicked, this, [this, id] { Q_EMIT approveRequested(id); });
        connect(reject, &QPushButton::clicked, this, [this, id, name] { Q_EMIT rejectRequested(id, name); });
    }
    return row;
}

// The layout's hint contains the scroll area's limited height, so that part is taken out and the
// full height of the rows put in. A base of 400 with a scroll hint of 150 and rows of 500 gives
// 750. The width is at least 520.
QSize OwnerTeamManageSheet::sizeHint() const
{
    // Title, rows and footer; the rows scroll when the cap is reached.
    const QSize base = QWidget::sizeHint();
    return {std::max(base.width(), 520), base.height() - m_rowsScroll->sizeHint().height() + m_rows->sizeHint().height()};
}

// Goes through the rows first, because the name labels of pending rows carry the same object name.
// Searching for the labels directly would mix both lists.
QStringList OwnerTeamManageSheet::activeNames() const
{
    QStringList out;
    for (QWidget* row : findChildren<QWidget*>(QStringLiteral("teamActiveRow")))
        if (auto* l = row->findChild<QLabel*>(QStringLiteral("teamRowName")))
            out << l->text();
    return out;
}

// Pending and active rows use the same badge name, so both are included: two pending and one
// active professional give three texts, while activeNames() gives one name.
QStringList OwnerTeamManageSheet::badgeTexts() const
{
    QStringList out;
    for (QLabel* l : findChildren<QLabel*>(QStringLiteral("teamRoleBadge")))
        out << l->text();
    return out;
}
