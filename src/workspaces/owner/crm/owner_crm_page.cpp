// The CRM page's widgets: header, pipeline section, tab bar and tabs, and how the state shows.
#include "workspaces/owner/crm/owner_crm_screen.h"

#include "core/platform/provider_container.h"
#include "core/theme/crm_palette.h"
#include "core/theme/owner_palette.h"
#include "core/theme/theme.h"
#include "features/payments/renewals/renewals_due_sheet.h"
#include "features/session/providers/gym_provider.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/layout_breakpoint.h"
#include "kit/pull_refresh_area.h"
#include "kit/shimmer.h"
#include "kit/styled_text.h"
#include "workspaces/owner/crm/owner_crm_documents_view.h"
#include "workspaces/owner/crm/owner_crm_front_desk.h"
#include "workspaces/owner/crm/owner_crm_lists.h"
#include "workspaces/owner/crm/owner_crm_pipeline.h"
#include "workspaces/owner/dashboard/owner_dashboard_layout.h"
#include "workspaces/owner/dashboard/owner_dashboard_live.h"
#include "workspaces/owner/owner_provider.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The values travel as the plain int which that the header buttons pass to runHeaderAction.
// crmRegister has no glyph of its own in crmHeaderGlyph, where it would fall into the last branch
// with crmRenewals; its button takes an IconsaxIcon pixmap instead.
enum CrmHeaderAction { crmJoinQr, crmScanQr, crmRenewals, crmRegister };

// The header's glyphs, white at 55 %.
QIcon crmHeaderGlyph(CrmHeaderAction kind, qreal dpr)
{
    // Drawing uses a logical 20 by 20 square whatever the screen: at a ratio of 2 the pixmap holds
    // 40 by 40 pixels, yet the coordinates below still run from 0 to 20. The ratio has to be set
    // on the pixmap before the painter opens on it.
    const int s = 20;
    QPixmap pm(QSize(s, s) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = AppColors::white(0.55);
    p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (kind == crmJoinQr) {
        // Three outlined squares sit in three corners of the icon; the two filled dots after the
        // loop take the fourth, at bottom right.
        for (const QPointF& o : {QPointF(2, 2), QPointF(12, 2), QPointF(2, 12)}) {
            p.drawRect(QRectF(o, QSizeF(6, 6)));
        }
        p.fillRect(QRectF(12.5, 12.5, 2.5, 2.5), c);
        p.fillRect(QRectF(15.5, 15.5, 2.5, 2.5), c);
    } else if (kind == crmScanQr) {
        for (int i = 0; i < 4; ++i) {
            // The low bit of i picks left or right and the high bit top or bottom, and the strokes
            // point inwards. For i = 3 the corner is (18, 18) with dx = dy = -5, so its lines end
            // at (13, 18) and (18, 13).
            const qreal x = i % 2 ? 18 : 2, y = i / 2 ? 18 : 2, dx = i % 2 ? -5 : 5, dy = i / 2 ? -5 : 5;
            p.drawLine(QPointF(x, y), QPointF(x + dx, y));
            p.drawLine(QPointF(x, y), QPointF(x, y + dy));
        }
        p.drawLine(QPointF(5, 10), QPointF(15, 10));
    } else {
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // arc starts at 30 degrees and sweeps 300, ending at 330, which leaves a 60 degree gap on
        // the right. The two lines after it form the arrowhead near the 30 degree end.
        p.drawArc(QRectF(3, 3, 14, 14), 30 * 16, 300 * 16);
        p.drawLine(QPointF(15.5, 3.5), QPointF(16.2, 7.2));
        p.drawLine(QPointF(16.2, 7.2), QPointF(12.5, 7.6));
    }
    return QIcon(pm);
}

// The button shows no text, so the tip doubles as its accessible name. The glyph is rendered once,
// at the pixel ratio the parent has at this moment.
QToolButton* crmHeaderButton(CrmHeaderAction kind, const QString& tip, const QString& name, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setIcon(crmHeaderGlyph(kind, parent->devicePixelRatioF()));
    b->setIconSize(QSize(20, 20));
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoRaise(true);
    b->setFixedSize(40, 40);
    // HexArgb keeps the alpha in the colour's name. The default name() drops it, and the 6 % hover
    // tint would become solid white.
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 10px; }"
                                    " QToolButton:hover { background: %1; }")
                         .arg(AppColors::white(0.06).name(QColor::HexArgb)));
    return b;
}

QLabel* crmCaption(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QFont f = AppTheme::font(11, 600);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    l->setFont(f);
    StyledText::setTextColour(l, AppColors::grey600);
    return l;
}

// Both states keep a 2 px bottom border, transparent when unselected, so a tab's text does not
// move up or down as the selection changes. render() applies the result to each tab button.
QString crmTabStyle(bool selected)
{
    return QStringLiteral("QPushButton { background: transparent; border: none; border-bottom: 2px solid %1;"
                          " color: %2; font-size: 14px; font-weight: %3; padding: 10px 4px; }")
        .arg(selected ? AppColors::primary.name() : QStringLiteral("transparent"),
             selected ? AppColors::primary.name() : AppColors::grey500.name(), selected ? "700" : "500");
}

} // namespace

// Builds both pages of m_views and shows them from the initial state; data is first asked for in
// start(), once the event loop runs. The build order matters: render() and arrange() use widgets
// that the three build methods create, so both come after them.
OwnerCrmScreen::OwnerCrmScreen(ProviderContainer& container, bool startTour, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_startTour(startTour)
{
    setObjectName(QStringLiteral("OwnerCrmScreen"));
    // A plain QWidget paints its palette's Window colour only with auto fill on; without it the
    // page colour set below would not show.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, OwnerPalette::page);
    setPalette(pal);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_views = new QStackedWidget(this);
    root->addWidget(m_views);
    auto* shimmer = new TableShimmer(10, 4, m_views);
    shimmer->setObjectName(QStringLiteral("crmShimmer"));
    // The shimmer must be added first and m_pull second, because render() picks the page by index:
    // 0 while loading, 1 for the content.
    m_views->addWidget(shimmer);

    m_pull = ownerPullArea(QStringLiteral("crmPull"), m_views);
    auto* outer = new QWidget(m_pull);
    outer->setObjectName(QStringLiteral("crmOuter"));
    auto* centre = new QHBoxLayout(outer);
    centre->setContentsMargins(20, 20, 20, 24);
    auto* content = new QWidget(outer);
    content->setObjectName(QStringLiteral("crmContent"));
    content->setMaximumWidth(1280);
    centre->addWidget(content, 1);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    buildHeader(col, content);
    buildPipeline(col, content);
    col->addSpacing(24);
    buildTabs(col, content);
    col->addStretch(1);
    m_pull->setWidget(outer);
    m_views->addWidget(m_pull);

    // Callbacks reach the screen through a QPointer, which turns null when the screen is
    // destroyed, so a late call does nothing instead of using a dead object. Lambdas hold their
    // own copy of it.
    QPointer<OwnerCrmScreen> self = this;
    connect(m_pull, &PullRefreshArea::refreshRequested, this, [self] {
        if (self) {
            self->m_pull->setRefreshing(true);
            self->loadAll(true);
        }
    });
    // The gym: the one seen now is recorded; a later, different one reloads, forced.
    m_lastGymId = container.get(activeGymIdProvider);
    container.listen(activeGymIdProvider, this,
                     std::function<void(const std::optional<QString>&)>([self](const std::optional<QString>& gym) {
                         if (!self)
                             return;
                         // The change is handled on the next turn of the event loop, outside the
                         // provider's notification. The gym is captured by value, so onGymChanged
                         // gets the one from this notification even if the provider has moved on
                         // by then.
                         QTimer::singleShot(0, self, [self, gym] {
                             if (self)
                                 self->onGymChanged(gym);
                         });
                     }));
    // The stage grid is still empty here, since buildPipeline places nothing in it. This first
    // call fills it in the narrow form, and resizeEvent switches to the wide one when the width
    // allows.
    arrange(false);
    render();
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->start();
    });
}

// Creates the wide and the narrow header together; arrange() shows one of them at a time. The four
// action buttons live in the wide header only, so they are hidden with it in the narrow layout.
void OwnerCrmScreen::buildHeader(QVBoxLayout* col, QWidget* content)
{
    m_wideHeader = new QWidget(content);
    m_wideHeader->setObjectName(QStringLiteral("crmWideHeader"));
    auto* row = new QHBoxLayout(m_wideHeader);
    row->setContentsMargins(0, 0, 0, 24);
    row->setSpacing(0);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(crmCaption(QStringLiteral("CRM"), m_wideHeader));
    m_wideTitle = new QLabel(QStringLiteral("Gestione Clienti"), m_wideHeader);
    m_wideTitle->setObjectName(QStringLiteral("crmWideTitle"));
    m_wideTitle->setFont(AppTheme::font(28, 900));
    StyledText::setTextColour(m_wideTitle, AppColors::text);
    titles->addWidget(m_wideTitle);
    row->addLayout(titles, 1);
    m_joinQr = crmHeaderButton(crmJoinQr, QStringLiteral("QR Invito"), QStringLiteral("crmJoinQr"), m_wideHeader);
    m_scanQr = crmHeaderButton(crmScanQr, QStringLiteral("Scan QR"), QStringLiteral("crmScanQr"), m_wideHeader);
    m_renewals = crmHeaderButton(crmRenewals, QStringLiteral("Rinnovi da registrare"), QStringLiteral("crmRenewals"),
                                 m_wideHeader);
    for (QToolButton* b : {m_joinQr, m_scanQr, m_renewals})
        row->addWidget(b, 0, Qt::AlignVCenter);
    row->addSpacing(4);
    m_register = new QPushButton(QStringLiteral("Registra"), m_wideHeader);
    m_register->setObjectName(QStringLiteral("crmRegister"));
    m_register->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("profile"), 16, AppColors::onPrimary, devicePixelRatioF())));
    m_register->setCursor(Qt::PointingHandCursor);
    m_register->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 12px;"
                                             " padding: 9px 16px; font-weight: 700; }")
                                  .arg(AppColors::primary.name()));
    row->addWidget(m_register, 0, Qt::AlignVCenter);
    col->addWidget(m_wideHeader);

    m_narrowHeader = new QWidget(content);
    m_narrowHeader->setObjectName(QStringLiteral("crmNarrowHeader"));
    auto* ncol = new QVBoxLayout(m_narrowHeader);
    ncol->setContentsMargins(0, 0, 0, 20);
    ncol->setSpacing(2);
    auto* gradient = new OwnerGymTitle(m_narrowHeader);
    gradient->setObjectName(QStringLiteral("crmNarrowTitle"));
    gradient->setText(QStringLiteral("CRM"));
    gradient->setAlignment(Qt::AlignCenter);
    m_narrowTitle = gradient;
    ncol->addWidget(gradient);
    QLabel* sub = crmCaption(QStringLiteral("Gestione clienti"), m_narrowHeader);
    sub->setAlignment(Qt::AlignCenter);
    ncol->addWidget(sub);
    col->addWidget(m_narrowHeader);

    QPointer<OwnerCrmScreen> self = this;
    // QAbstractButton is the common base of the three tool buttons and the push button, so one
    // loop can connect all four.
    const QList<QPair<QAbstractButton*, int>> actions = {
        {m_joinQr, crmJoinQr}, {m_scanQr, crmScanQr}, {m_renewals, crmRenewals}, {m_register, crmRegister}};
    for (const auto& a : actions) {
        // The lambda captures this copy by value; a reference to the loop variable would dangle by
        // the time of the click.
        const int which = a.second;
        connect(a.first, &QAbstractButton::clicked, this, [self, which] {
            if (self)
                fireAndForget(self->runHeaderAction(which), "[OwnerCrm]");
        });
    }
}

// Runs one header action as a coroutine. The two QR actions end without touching the data, while
// renewals and registration wait for their dialog to finish and then force a reload, as either may
// have changed what the page shows.
QCoro::Task<> OwnerCrmScreen::runHeaderAction(int which)
{
    QPointer<OwnerCrmScreen> self = this;
    // The desk is copied into the coroutine, so its callbacks stay alive across the co_await even
    // if the provider's value is replaced meanwhile. A callback left empty makes its button do
    // nothing.
    const OwnerCrmFrontDesk desk = *m_container.read(ownerCrmFrontDeskProvider);
    if (which == crmJoinQr) {
        if (desk.joinQrCode)
            co_await desk.joinQrCode(this, m_container);
        co_return;
    }
    if (which == crmScanQr) {
        // The reader is called without being awaited, unlike the other actions, so the coroutine
        // ends as soon as the call returns.
        if (desk.qrReader)
            desk.qrReader(this, m_container);
        co_return;
    }
    if (which == crmRenewals) {
        co_await showRenewalsDueSheet(this, m_container);
    } else {
        // Without a wizard the method leaves here, skipping the reload below because nothing was
        // registered.
        if (!desk.registrationWizard)
            co_return;
        co_await desk.registrationWizard(this, m_container);
    }
    // The screen may have been destroyed while the dialog was open, so self is checked before a
    // member is used again.
    if (self)
        self->loadAll(true);
}

// Creates the section title, the ring and one card per stage. The ring and cards become children
// of m_stageBlock but get no place in the grid; arrange() does that, and render() fills in counts,
// selection and the engagement text.
void OwnerCrmScreen::buildPipeline(QVBoxLayout* col, QWidget* content)
{
    m_titleRow = new QWidget(content);
    m_titleRow->setObjectName(QStringLiteral("crmPipelineTitle"));
    auto* row = new QHBoxLayout(m_titleRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* icon = new QLabel(m_titleRow);
    icon->setObjectName(QStringLiteral("crmSectionIcon"));
    icon->setFixedSize(32, 32);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(IconsaxIcon::pixmap(QStringLiteral("chart"), 16, AppColors::primary, devicePixelRatioF()));
    icon->setStyleSheet(QStringLiteral("QLabel#crmSectionIcon { background: %1; border: 1px solid %2; border-radius: 12px; }")
                            .arg(CrmPalette::card.name(), CrmPalette::border.name(QColor::HexArgb)));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Pipeline Clienti"), m_titleRow);
    QFont tf = AppTheme::font(12, 700);
    tf.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    title->setFont(tf);
    StyledText::setTextColour(title, AppColors::primary);
    texts->addWidget(title);
    auto* sub = new QLabel(QStringLiteral("Stato dei membri"), m_titleRow);
    sub->setFont(AppTheme::font(11));
    StyledText::setTextColour(sub, AppColors::grey600);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    m_engagement = new QLabel(m_titleRow);
    m_engagement->setObjectName(QStringLiteral("crmEngagement"));
    m_engagement->setFont(AppTheme::font(11, 600));
    // The pill's background is its text colour at 15 % opacity, written as HexArgb below so that
    // the alpha survives in the style sheet.
    QColor pill = CrmPalette::stageNew;
    pill.setAlphaF(0.15);
    m_engagement->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 4px 10px; }")
                                    .arg(CrmPalette::stageNew.name(), pill.name(QColor::HexArgb)));
    row->addWidget(m_engagement, 0, Qt::AlignVCenter);
    col->addWidget(m_titleRow);
    col->addSpacing(14);

    m_stageBlock = new QWidget(content);
    m_stageBlock->setObjectName(QStringLiteral("crmStageBlock"));
    m_stageGrid = new QGridLayout(m_stageBlock);
    m_stageGrid->setContentsMargins(0, 0, 0, 0);
    m_ring = new CrmRingChart(m_stageBlock);
    QPointer<OwnerCrmScreen> self = this;
    // The order of crmStages() fixes the order of m_stageCards, and arrange() turns a card's index
    // into its grid cell. Reordering the stages therefore moves the cards.
    for (const CrmGroup& g : crmStages()) {
        auto* card = new CrmStageCard(QString::fromLatin1(g.key), g.label, g.subtitle, g.colour, g.declining, m_stageBlock);
        const QString key = card->key();
        // A card and the chip of the same stage both end in onPipTileTap with the same key, so
        // they act on one selection, m_stage.
        connect(card, &QAbstractButton::clicked, this, [self, key] {
            if (self)
                fireAndForget(self->onPipTileTap(key), "[OwnerCrm]");
        });
        m_stageCards << card;
    }
    col->addWidget(m_stageBlock);
}

// Creates the tab buttons and their pages under the same four keys. m_tabButtons and m_tabPages
// must stay in step, since render() looks m_tab up in both; a new tab needs an entry in the list
// and a page() call.
void OwnerCrmScreen::buildTabs(QVBoxLayout* col, QWidget* content)
{
    m_tabBar = new QWidget(content);
    m_tabBar->setObjectName(QStringLiteral("crmTabBar"));
    // Makes a plain QWidget paint the style sheet's border; the rule is tied to the object name so
    // that the buttons inside do not inherit the line.
    m_tabBar->setAttribute(Qt::WA_StyledBackground);
    m_tabBar->setStyleSheet(QStringLiteral("#crmTabBar { border-bottom: 1px solid %1; }").arg(CrmPalette::border.name(QColor::HexArgb)));
    auto* bar = new QHBoxLayout(m_tabBar);
    // The 1 px bottom margin keeps the buttons from covering the bar's border line.
    bar->setContentsMargins(0, 0, 0, 1);
    bar->setSpacing(0);
    const QList<QPair<QString, QString>> tabs = {{QStringLiteral("clienti"), QStringLiteral("Clienti")},
                                                 {QStringLiteral("abbonamenti"), QStringLiteral("Abbonamenti")},
                                                 {QStringLiteral("certificati"), QStringLiteral("Certificati")},
                                                 {QStringLiteral("tesseramento"), QStringLiteral("Tesseramento")}};
    QPointer<OwnerCrmScreen> self = this;
    m_tabStack = new QStackedWidget(content);
    for (const auto& t : tabs) {
        auto* b = new QPushButton(t.second, m_tabBar);
        b->setObjectName(QStringLiteral("crmTab_") + t.first);
        b->setCursor(Qt::PointingHandCursor);
        const QString key = t.first;
        connect(b, &QPushButton::clicked, this, [self, key] {
            if (self)
                self->selectTab(key);
        });
        bar->addWidget(b, 1);
        m_tabButtons.insert(key, b);
    }
    col->addWidget(m_tabBar);
    col->addSpacing(16);

    QList<CrmChipRow::Item> stageItems, bucketItems;
    for (const CrmGroup& g : crmStages())
        stageItems.append({QString::fromLatin1(g.key), g.label, g.colour});
    for (const CrmGroup& g : crmBuckets())
        bucketItems.append({QString::fromLatin1(g.key), g.label, g.colour});
    // Stacks optional chips over a body and files the page under its key. Chips and body are
    // created without a parent; adding them to the layout hands them to the page widget, which
    // then owns them. The stretch keeps a short body at the top.
    const auto page = [this](const QString& key, QWidget* chips, QWidget* body) {
        auto* w = new QWidget(m_tabStack);
        w->setObjectName(QStringLiteral("crmPage_") + key);
        auto* c = new QVBoxLayout(w);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(12);
        if (chips)
            c->addWidget(chips);
        c->addWidget(body);
        c->addStretch(1);
        m_tabStack->addWidget(w);
        m_tabPages.insert(key, w);
    };
    // The chip row takes a plain callback rather than a signal connection, so no receiver object
    // ends it with the screen; the check on self does that job.
    m_stageChips = new CrmChipRow(stageItems, [self](QString key) {
        if (self)
            fireAndForget(self->onPipTileTap(key), "[OwnerCrm]");
    });
    m_clients = new CrmListSection(CrmListKind::clients);
    connect(m_clients, &CrmListSection::rowTapped, this, &OwnerCrmScreen::showClientDetail);
    // A retry repeats the fetch for the stage selected at the time of the click, and does nothing
    // if none is. The first argument of fetchGroup tells the sides apart: true here with a stage,
    // false below with a bucket.
    connect(m_clients, &CrmListSection::retryRequested, this, [self] {
        if (self && self->m_stage)
            fireAndForget(self->fetchGroup(true, *self->m_stage), "[OwnerCrm]");
    });
    page(QStringLiteral("clienti"), m_stageChips, m_clients);

    m_bucketChips = new CrmChipRow(bucketItems, [self](QString key) {
        if (self)
            fireAndForget(self->onAbbTileTap(key), "[OwnerCrm]");
    });
    m_memberships = new CrmListSection(CrmListKind::memberships);
    connect(m_memberships, &CrmListSection::rowTapped, this, &OwnerCrmScreen::openSubscription);
    // crmMembershipContact decides the channel from the row itself: WhatsApp opens with the row's
    // phone and a prepared message, and any other result opens the in-app chat.
    connect(m_memberships, &CrmListSection::contactTapped, this, [self](const QJsonObject& row) {
        if (!self)
            return;
        if (crmMembershipContact(row) == CrmContact::whatsapp) {
            fireAndForget(self->openWhatsApp(crmText(row, "phone"), crmWhatsappMessage(row)), "[OwnerCrm]");
        } else {
            const QString name = crmText(row, "name");
            // The chat expects a client object, so one is put together from the membership row.
            // The row's name fills both name and username.
            fireAndForget(self->openChatWithClient(QJsonObject{{QStringLiteral("id"), row.value(QLatin1String("id"))},
                                                               {QStringLiteral("name"), name},
                                                               {QStringLiteral("username"), name},
                                                               {QStringLiteral("profile_picture"),
                                                                row.value(QLatin1String("profile_picture"))}}),
                          "[OwnerCrm]");
        }
    });
    connect(m_memberships, &CrmListSection::retryRequested, this, [self] {
        if (self && self->m_bucket)
            fireAndForget(self->fetchGroup(false, *self->m_bucket), "[OwnerCrm]");
    });
    page(QStringLiteral("abbonamenti"), m_bucketChips, m_memberships);
    // The two document sections get the container instead of rows, and render() hands them no
    // data. They also pass no chips, so their pages hold the section alone.
    m_certificates = new CrmDocsSection(m_container, crmdocs::Tab::certificates);
    page(QStringLiteral("certificati"), nullptr, m_certificates);
    m_cards = new CrmDocsSection(m_container, crmdocs::Tab::cards);
    page(QStringLiteral("tesseramento"), nullptr, m_cards);
    col->addWidget(m_tabStack);
}

// Copies the whole state into the widgets: loading flag, counts, selection, tab and list data. It
// works only from members and fetches nothing, so it can be repeated freely; a change to those
// members shows up once it runs again.
void OwnerCrmScreen::render()
{
    m_views->setCurrentIndex(m_loading ? 0 : 1);
    m_engagement->setText(m_data.engagement + QStringLiteral(" coinv."));
    // m_stage is an optional, and an empty one equals no key, so without a selection each card is
    // drawn unselected. The chip rows below rely on the same comparison.
    for (CrmStageCard* card : m_stageCards) {
        card->setCount(m_data.stageCount(card->key()));
        card->setSelected(m_stage == card->key());
    }
    QList<CrmRingChart::Segment> segments;
    for (const CrmGroup& g : crmStages())
        segments.append({g.colour, g.label, m_data.stageCount(QString::fromLatin1(g.key))});
    m_ring->setSegments(segments);
    m_stageChips->update([this](const QString& k) { return m_data.stageCount(k); },
                         [this](const QString& k) { return m_stage == k; });
    // A bucket missing from the counts shows 0.
    m_bucketChips->update([this](const QString& k) { return m_data.bucketCounts.value(k, 0); },
                          [this](const QString& k) { return m_bucket == k; });
    for (auto it = m_tabButtons.constBegin(); it != m_tabButtons.constEnd(); ++it)
        it.value()->setStyleSheet(crmTabStyle(it.key() == m_tab));
    // A tab key without a page falls back to the clients page, so setCurrentWidget is not handed a
    // null widget.
    const QString shown = m_tabPages.contains(m_tab) ? m_tab : QStringLiteral("clienti");
    m_tabStack->setCurrentWidget(m_tabPages.value(shown));
    // Builds one section's input from the selected group. groupRows is set only when a list is
    // held for that group, which keeps two cases apart: a fetched group with no rows gives an
    // empty list, a group not fetched gives no value. With nothing selected, both groupRows and
    // error stay unset and only base carries rows.
    const auto groupData = [](const QList<QJsonObject>& base, const std::optional<QString>& sel,
                              const QHash<QString, QList<QJsonObject>>& lists, bool loading,
                              const QHash<QString, QString>& errors) {
        CrmListSection::Data d;
        d.base = base;
        d.selected = sel;
        d.loading = loading;
        if (sel && lists.contains(*sel))
            d.groupRows = lists.value(*sel);
        if (sel && errors.contains(*sel))
            d.error = errors.value(*sel);
        return d;
    };
    // Each side has a single loading flag, not one per group, while lists and errors are stored by
    // group key. Switching back to a stage whose list is held can therefore pass its rows at once.
    m_clients->setData(groupData(m_data.atRisk, m_stage, m_data.stageLists, m_stageLoading, m_stageErrors));
    m_memberships->setData(groupData(m_data.attention, m_bucket, m_data.bucketLists, m_bucketLoading, m_bucketErrors));
}

// Switches between the wide and narrow layouts, moving the same cards rather than creating new
// ones. It returns early when nothing changes, which keeps repeated resizes cheap; m_arranged lets
// the very first call through even if m_wide already has the wanted value.
void OwnerCrmScreen::arrange(bool wide)
{
    if (m_arranged && wide == m_wide)
        return;
    m_arranged = true;
    m_wide = wide;
    m_wideHeader->setVisible(wide);
    m_narrowHeader->setVisible(!wide);
    // takeAt gives up ownership of the layout item, so it is deleted here. That frees only the
    // item: the ring and cards still belong to m_stageBlock and are placed again below.
    while (m_stageGrid->count() > 0)
        delete m_stageGrid->takeAt(0);
    // A QGridLayout keeps column stretches after its items are gone. Going from wide to narrow,
    // columns 2 and up would still hold stretch 3 and take width from the two card columns, so
    // they are reset first.
    for (int c = 0; c < 8; ++c)
        m_stageGrid->setColumnStretch(c, 0);
    if (wide) {
        // The ring (3) beside the four cards (7), 200 high.
        m_stageGrid->setHorizontalSpacing(10);
        m_stageGrid->setVerticalSpacing(0);
        m_stageGrid->addWidget(m_ring, 0, 0);
        // The ring has stretch 6 against 3 for each card, so it weighs as much as two cards; with
        // four cards the split is 6 to 12.
        m_stageGrid->setColumnStretch(0, 6);
        for (int i = 0; i < m_stageCards.size(); ++i) {
            m_stageGrid->addWidget(m_stageCards.at(i), 0, i + 1);
            m_stageGrid->setColumnStretch(i + 1, 3);
        }
        // The narrow layout hides the ring explicitly, and putting it back in the grid does not
        // undo that.
        m_ring->show();
        m_stageBlock->setFixedHeight(200);
    } else {
        m_stageGrid->setHorizontalSpacing(12);
        m_stageGrid->setVerticalSpacing(12);
        // Two cards to a row: index 3 goes to row 1, column 1.
        for (int i = 0; i < m_stageCards.size(); ++i)
            m_stageGrid->addWidget(m_stageCards.at(i), i / 2, i % 2);
        m_stageGrid->setColumnStretch(0, 1);
        m_stageGrid->setColumnStretch(1, 1);
        // In this layout the ring is not in the grid, but it is still a child of the block; left
        // visible, it would stay at its old position among the cards.
        m_ring->hide();
        // Undoes setFixedHeight(200) from the wide layout, which sets both the minimum and the
        // maximum. Resetting only one would leave the block unable to shrink or to grow to fit its
        // rows.
        m_stageBlock->setMinimumHeight(0);
        m_stageBlock->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    // A tour step on screen points at widgets that have just moved or been swapped, so it is shown
    // again for the new layout.
    if (m_spotlight)
        showTourStep();
}

// Checks the breakpoint on each resize; arrange() does the work only when the answer differs from
// the current layout.
void OwnerCrmScreen::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    arrange(layoutbreakpoint::isDesktop(this));
}

// Finds a card by its stage key and returns nullptr for an unknown one, so callers must check the
// result.
CrmStageCard* OwnerCrmScreen::stageCard(const QString& key) const
{
    for (CrmStageCard* c : m_stageCards)
        if (c->key() == key)
            return c;
    return nullptr;
}

// Returns the title of the header now in use. The answer changes when arrange() switches layouts,
// so ask again rather than keeping the pointer.
QLabel* OwnerCrmScreen::titleLabel() const
{
    return m_wide ? m_wideTitle : m_narrowTitle;
}
