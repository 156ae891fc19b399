/*
 * Shows the certificates or cards tab of the CRM: a stack of state pages, a chip row, a search
 * field and a painted list. The section starts watching its provider when it is first shown; each
 * delivery rebuilds the index and counts, and every change of data, chip or query then runs
 * through refilter, which stores the rows and calls render. The delegate paints each row directly
 * from its JSON with the crmdocs rules. On the cards tab an import button sends a file to the
 * service and then invalidates the provider, so fresh rows come back through the same watch.
 * Callbacks and coroutines that may outlive their widget hold it in a QPointer and test it before
 * use.
 */
#include "workspaces/owner/crm/owner_crm_documents_view.h"

#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/theme/crm_palette.h"
#include "core/theme/theme.h"
#include "features/records/certificate_detail_sheet.h"
#include "features/records/client_full_details_sheet.h"
#include "features/records/member_documents_provider.h"
#include "features/records/tesseramento_import_result_dialog.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/progress_ring.h"
#include "workspaces/owner/crm/owner_crm_lists.h"
#include "workspaces/owner/crm/owner_crm_pipeline.h"
#include "workspaces/owner/owner_service.h"
#include "workspaces/owner/owner_service_provider.h"
#include "workspaces/owner/owner_tesseramento.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The colour is taken by value, so the palette constant passed in keeps its own alpha.
QColor docsAlpha(QColor c, qreal a)
{
    c.setAlphaF(a);
    return c;
}

// A small upward arrow over a tray.
void docsPaintUpload(QPainter& p, const QPointF& c, const QColor& colour)
{
    // save and restore keep this pen from leaking into the caller's later drawing, since the
    // delegate goes on painting with the same painter.
    p.save();
    p.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(c + QPointF(0, 3), c + QPointF(0, -4));
    p.drawLine(c + QPointF(-3, -1), c + QPointF(0, -4));
    p.drawLine(c + QPointF(3, -1), c + QPointF(0, -4));
    p.drawLine(c + QPointF(-4, 5), c + QPointF(4, 5));
    p.restore();
}

QList<CrmChipRow::Item> docsChipItems(crmdocs::Tab tab)
{
    // The keys must be ones that Counts::of and the filters know. This tab has no "pending" chip:
    // that filter is switched by the banner through tapBanner.
    if (tab == crmdocs::Tab::certificates)
        return {{QStringLiteral("valid"), QStringLiteral("Validi"), CrmPalette::stageNew},
                {QStringLiteral("expiring"), QStringLiteral("In Scadenza"), CrmPalette::docsAmber},
                {QStringLiteral("expired"), QStringLiteral("Scaduti"), CrmPalette::docsError},
                {QStringLiteral("missing"), QStringLiteral("Mancanti"), CrmPalette::docsMissing}};
    return {{QStringLiteral("valid"), QStringLiteral("Validi"), CrmPalette::stageNew},
            {QStringLiteral("expiring"), QStringLiteral("In Scadenza"), CrmPalette::docsAmber},
            {QStringLiteral("expired"), QStringLiteral("Scadute"), CrmPalette::docsError},
            {QStringLiteral("pending"), QStringLiteral("Da Emettere"), CrmPalette::stageActive},
            {QStringLiteral("missing"), QStringLiteral("Mancanti"), CrmPalette::docsMissing}};
}

QWidget* docsBox(const QString& name, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    box->setAttribute(Qt::WA_StyledBackground);
    // The id selector limits the background and the radius to the box itself, so the labels inside
    // do not take them on.
    box->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 16px; }").arg(name, CrmPalette::card.name()));
    return box;
}

template <typename T> QString docsErrorText(const AsyncValue<T>& v)
{
    // A stored exception is turned into a user message; the plain error text serves only when
    // there is none.
    return v.exception ? userMessage(v.exception, "[OwnerCrm]") : v.error;
}

} // namespace

// The fonts are built once here because paint runs for every visible row on each repaint and only
// points to them.
CrmDocsDelegate::CrmDocsDelegate(crmdocs::Tab tab, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_tab(tab)
    , m_initialsFont(AppTheme::font(11, 800))
    , m_nameFont(AppTheme::font(13, 600))
    , m_lineFont(AppTheme::font(11))
    , m_smallFont(AppTheme::font(10))
    , m_pillFont(AppTheme::font(11, 600))
{
}

QSize CrmDocsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // buildContent passes the same constants to CrmRowsView as its row height, so a change of
    // height has to reach both.
    return {option.rect.width(), m_tab == crmdocs::Tab::certificates ? kCertRowHeight : kCardRowHeight};
}

// The pill is painted before the texts because its left edge, known only once it is laid out,
// limits how wide they may be.
void CrmDocsDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    using namespace crmdocs;
    const QJsonObject member = index.data(CrmRowsModel::kRowRole).value<QJsonObject>();
    const QRect r = option.rect;
    const bool certs = m_tab == Tab::certificates;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver)
        p->fillRect(r, AppColors::white(0.02));
    const QString name = displayName(member);
    const QColor accent = certs ? certAccent(certClass(member)) : cardAccent(cardClass(member));
    crmPaintInitials(*p, QRectF(r.left() + 14, r.center().y() - 18, 36, 36), accent, m_initialsFont, name);
    crmPaintChevron(*p, r);
    const Pill pill = certs ? certPill(member) : cardPill(member);
    // Extra width is reserved inside the pill only when there is an icon, which is then drawn into
    // that gap.
    const qreal icon = pill.icon == Pill::none ? 0 : 14;
    // The pill is placed 14 + 18 + 6 = 38 pixels in from the row's right edge, which leaves room
    // for the chevron.
    const qreal pillLeft = crmPaintPill(*p, r.right() - 14 - 18 - 6, r.center().y(), pill.text, pill.colour, m_pillFont,
                                        6, 0.15, icon);
    if (pill.icon == Pill::upload)
        docsPaintUpload(*p, QPointF(pillLeft + 8 + 5, r.center().y()), pill.colour);
    else if (pill.icon == Pill::hourglass)
        crmPaintHourglass(*p, QPointF(pillLeft + 8 + 5, r.center().y()), 10, pill.colour);

    // The name and its lines, centred as a block.
    struct DocsLine {
        QString text;
        // Points to fonts owned by the delegate, which outlive this local list.
        const QFont* font;
        QColor colour;
    };
    QList<DocsLine> lines{{name, &m_nameFont, AppColors::text}};
    if (certs) {
        const bool held = mapOf(member, "medical_certificate").has_value();
        // Amber marks a member without a certificate map; with one, the line is grey whatever the
        // certificate's status.
        lines.append({certSecondLine(member), &m_lineFont, held ? AppColors::grey600 : CrmPalette::docsAmber});
    } else {
        const bool held = mapOf(member, "tessera").has_value();
        lines.append({cardLine(member), &m_lineFont, held ? AppColors::grey600 : CrmPalette::docsAmber});
        const QString expiry = cardExpiryLine(member);
        // Empty lines are left out rather than drawn blank, because each entry adds to the block's
        // height and would push the others off centre.
        if (!expiry.isEmpty())
            lines.append({expiry, &m_smallFont, AppColors::grey600});
        const QString extra = cardExtraLine(member);
        if (!extra.isEmpty())
            lines.append({extra, &m_smallFont, AppColors::primary});
    }
    // The texts start 60 pixels in: 14 margin, 36 initials, 10 gap. With the row at 0 and the pill
    // starting at 300, the width is 300 - 8 - 60 = 232; the clamp to 0 covers rows too narrow for
    // any text.
    const qreal left = r.left() + 14 + 36 + 10;
    const qreal width = std::max<qreal>(0, pillLeft - 8 - left);
    qreal height = 0;
    for (const DocsLine& l : lines)
        height += QFontMetricsF(*l.font).height() + 1;
    qreal y = r.center().y() - height / 2;
    for (const DocsLine& l : lines) {
        const QFontMetricsF fm(*l.font);
        p->setFont(*l.font);
        p->setPen(l.colour);
        p->drawText(QRectF(left, y, width, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    fm.elidedText(l.text, Qt::ElideRight, width));
        y += fm.height() + 1;
    }
    // The last row gets no separator.
    if (index.row() + 1 < index.model()->rowCount()) {
        p->setPen(QPen(CrmPalette::border, 1));
        p->drawLine(QPointF(r.left(), r.bottom() + 0.5), QPointF(r.right(), r.bottom() + 0.5));
    }
    p->restore();
}

// The button draws its content with child labels in a layout and leaves its own text empty, which
// is why sizeHint is overridden. The callback runs after a successful import only.
ImportEpsCsvButton::ImportEpsCsvButton(ProviderContainer& container, std::function<void()> onImported, QWidget* parent)
    : QPushButton(parent)
    , m_container(container)
    , m_onImported(std::move(onImported))
{
    setObjectName(QStringLiteral("importEpsCsvButton"));
    setToolTip(QStringLiteral("Importa la risposta del portale EPS (CSV o Excel)"));
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(36);
    setStyleSheet(QStringLiteral("QPushButton#importEpsCsvButton { background: %1; border: 1px solid %2; border-radius: 8px;"
                                 " padding: 0 12px; }")
                      .arg(docsAlpha(CrmPalette::stageActive, 0.12).name(QColor::HexArgb),
                           docsAlpha(CrmPalette::stageActive, 0.35).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(6);
    m_icon = new QLabel(this);
    // The pixmap is allocated in device pixels and then given the ratio, so the drawing below
    // works in 16 by 16 logical units: at ratio 2 it holds 32 by 32 pixels and stays sharp.
    QPixmap arrow(QSize(16, 16) * devicePixelRatioF());
    arrow.setDevicePixelRatio(devicePixelRatioF());
    arrow.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is handed to the label; a pixmap
        // should not be shared while it is still being painted on.
        QPainter painter(&arrow);
        painter.setRenderHint(QPainter::Antialiasing);
        docsPaintUpload(painter, QPointF(8, 8), CrmPalette::stageActive);
    }
    m_icon->setPixmap(arrow);
    // Lets clicks on the icon pass through to the button beneath; the text label needs the same.
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_icon);
    m_ring = new ProgressRing(14, 2, CrmPalette::stageActive, this);
    // The ring shares its place with the icon, and setBusy shows one or the other.
    m_ring->hide();
    row->addWidget(m_ring);
    m_text = new QLabel(QStringLiteral("Importa CSV"), this);
    m_text->setFont(AppTheme::font(12, 700));
    m_text->setStyleSheet(QStringLiteral("color: %1;").arg(CrmPalette::stageActive.name()));
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_text);
    QPointer<ImportEpsCsvButton> self = this;
    connect(this, &QPushButton::clicked, this, [self] {
        // A click during an import is dropped here, since the button stays enabled while busy.
        if (self && !self->m_busy)
            fireAndForget(self->pickAndImport(), "[OwnerCrm]");
    });
}

QSize ImportEpsCsvButton::sizeHint() const
{
    const QFontMetrics fm(m_text->font());
    // Takes the wider of the two captions so the button keeps its width when setBusy swaps them.
    // With a text of 70 pixels the hint is 50 + 70 = 120.
    const int text = std::max(fm.horizontalAdvance(QStringLiteral("Importa CSV")), fm.horizontalAdvance(QStringLiteral("Importando…")));
    return {12 + 16 + 6 + text + 12 + 4, 36};
}

QString ImportEpsCsvButton::label() const
{
    return m_text->text();
}

// Sets the flag that guards against a second import together with its visible signs, so the two
// cannot disagree.
void ImportEpsCsvButton::setBusy(bool busy)
{
    m_busy = busy;
    m_icon->setVisible(!busy);
    m_ring->setVisible(busy);
    m_text->setText(busy ? QStringLiteral("Importando…") : QStringLiteral("Importa CSV"));
}

// Picks a file, sends it, shows the report and then calls the callback. Each co_await may resume
// after the button is destroyed, so self is tested after each one before any member is touched.
QCoro::Task<> ImportEpsCsvButton::pickAndImport()
{
    if (m_busy)
        co_return;
    QPointer<ImportEpsCsvButton> self = this;
    // The reference is taken before the first suspension, so it does not have to be read from the
    // button afterwards.
    ProviderContainer& container = m_container;
    const std::optional<PickedMedia> picked = co_await tesseramento::pickPortalAnswer(container);
    // The button is not yet busy while the picker is open, so m_busy is tested again: if another
    // import started in the meantime, this pick is dropped.
    if (!self || !picked || self->m_busy)
        co_return;
    setBusy(true);
    // The shared pointer lives in the coroutine's frame and keeps the service alive until the
    // request ends, even if the provider lets go of it.
    std::shared_ptr<OwnerService> owner = container.read(ownerServiceProvider);
    try {
        const QJsonObject report = co_await owner->tesseramentoImportCsv(picked->bytes, picked->name);
        if (!self)
            co_return;
        // The button stays busy until the dialog's task completes, and only then is the list asked
        // to reload.
        co_await showTesseramentoImportResultDialog(self, report);
        if (!self)
            co_return;
        if (self->m_onImported)
            self->m_onImported();
    } catch (const std::exception& e) {
        // The request can also fail after the button is gone; then there is no widget to show the
        // message on and the error ends here.
        if (self)
            ::showSnack(self, tesseramento::failureText(e, QStringLiteral("Importazione fallita")));
    }
    // Reached after success and after a caught failure alike, so the button becomes usable again
    // in both cases.
    if (self)
        self->setBusy(false);
}

CrmDocsSection::CrmDocsSection(ProviderContainer& container, crmdocs::Tab tab, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_tab(tab)
{
    const bool certs = tab == crmdocs::Tab::certificates;
    setObjectName(certs ? QStringLiteral("crmCertificatesSection") : QStringLiteral("crmCardsSection"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    // The order in which pages are added is their meaning: 0 loading, 1 error, 2 notice, 3
    // content. render and shownState use these numbers, so a new page belongs at the end or all
    // three places change.
    m_states = new QStackedWidget(this);
    col->addWidget(m_states);

    QWidget* loading = docsBox(QStringLiteral("crmDocsLoading"), m_states);
    auto* lrow = new QHBoxLayout(loading);
    lrow->setContentsMargins(0, 28, 0, 28);
    lrow->addWidget(new CrmSpinner(loading), 0, Qt::AlignCenter);
    m_states->addWidget(loading);

    QWidget* failed = docsBox(QStringLiteral("crmDocsError"), m_states);
    auto* frow = new QHBoxLayout(failed);
    frow->setContentsMargins(20, 24, 20, 24);
    m_error = new QLabel(failed);
    m_error->setObjectName(QStringLiteral("crmDocsErrorText"));
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setFont(AppTheme::font(13));
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(CrmPalette::docsError.name()));
    frow->addWidget(m_error);
    m_states->addWidget(failed);

    // The page for gyms not eligible for cards. It is built for both tabs, but render picks it
    // only on the cards tab.
    m_notice = new QWidget(m_states);
    m_notice->setObjectName(QStringLiteral("crmCardsNotice"));
    m_notice->setAttribute(Qt::WA_StyledBackground);
    m_notice->setStyleSheet(QStringLiteral("#crmCardsNotice { background: %1; border: 1px solid %2; border-radius: 12px; }")
                                .arg(CrmPalette::card.name(), AppColors::white(0.1).name(QColor::HexArgb)));
    auto* nrow = new QHBoxLayout(m_notice);
    nrow->setContentsMargins(16, 16, 16, 16);
    nrow->setSpacing(12);
    auto* info = new IconsaxIcon(QStringLiteral("info"), 20, CrmPalette::stageActive, m_notice);
    info->setObjectName(QStringLiteral("crmCardsNoticeIcon"));
    nrow->addWidget(info, 0, Qt::AlignTop);
    auto* ntexts = new QVBoxLayout;
    auto* ntitle = new QLabel(QStringLiteral("Tesseramento non applicabile"), m_notice);
    ntitle->setObjectName(QStringLiteral("crmCardsNoticeTitle"));
    ntitle->setFont(AppTheme::font(14, 700));
    ntitle->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::text.name()));
    ntexts->addWidget(ntitle);
    auto* nbody = new QLabel(QStringLiteral("Le tessere EPS (CSEN, OPES, UISP…) sono disponibili solo per palestre configurate "
                                            "come ASD o SSD. Aggiorna il regime fiscale in Anagrafica Fiscale per attivare "
                                            "questo modulo."),
                             m_notice);
    nbody->setObjectName(QStringLiteral("crmCardsNoticeText"));
    nbody->setWordWrap(true);
    nbody->setFont(AppTheme::font(12));
    nbody->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::grey500.name()));
    ntexts->addWidget(nbody);
    nrow->addLayout(ntexts, 1);
    m_states->addWidget(m_notice);

    // The content has to exist before render runs, because render may touch the chips, the view
    // and the empty row.
    m_states->addWidget(buildContent());
    render();
}

QWidget* CrmDocsSection::buildContent()
{
    const bool certs = m_tab == crmdocs::Tab::certificates;
    auto* content = new QWidget(m_states);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    QPointer<CrmDocsSection> self = this;
    // The chip row reports only the key; tapChip decides whether that sets or clears the filter.
    m_chips = new CrmChipRow(docsChipItems(m_tab), [self](QString key) {
        if (self)
            self->tapChip(key);
    });
    m_chips->setParent(content);
    top->addWidget(m_chips, 1);
    if (!certs) {
        // Only the cards tab has the import button. A finished import does not edit the rows: it
        // marks the provider stale and the watch brings the new list.
        m_import = new ImportEpsCsvButton(m_container, [self] {
            if (self)
                self->invalidateList();
        }, content);
        top->addWidget(m_import, 0, Qt::AlignVCenter);
    }
    col->addLayout(top);
    if (certs) {
        // Only the certificates tab has a banner, so render tests the pointer before using it.
        m_banner = new CrmAttentionBanner(content);
        m_banner->setObjectName(QStringLiteral("crmCertificatesBanner"));
        m_banner->setIcon(CrmAttentionBanner::Icon::hourglass);
        m_banner->setCursor(Qt::PointingHandCursor);
        connect(m_banner, &CrmAttentionBanner::tapped, this, &CrmDocsSection::tapBanner);
        col->addWidget(m_banner);
    }

    const QString prefix = certs ? QStringLiteral("crmCertificates") : QStringLiteral("crmCards");
    // crmListPanel hands back the panel's inner layout through this pointer, and the search field
    // and the list are added to it.
    QVBoxLayout* pcol = nullptr;
    QWidget* panel = crmListPanel(prefix, pcol, content);
    m_search = crmPanelSearch(prefix, panel, pcol);
    crmStyleSearch(m_search, certs ? CrmPalette::stageNew : CrmPalette::stageActive);
    m_panelStates = new QStackedWidget(panel);
    // Page 0 of the panel is the empty row and page 1 the list; panelState and render rely on that
    // order.
    m_panelStates->addWidget(crmEmptyRow(prefix, m_emptyIcon, m_emptyText, m_panelStates));
    m_view = new CrmRowsView(new CrmDocsDelegate(m_tab),
                             certs ? CrmDocsDelegate::kCertRowHeight : CrmDocsDelegate::kCardRowHeight, m_panelStates);
    m_view->setObjectName(prefix + QStringLiteral("List"));
    m_panelStates->addWidget(m_view);
    pcol->addWidget(m_panelStates);
    col->addWidget(panel);
    // The stretch takes up spare height, so a short list stays at the top.
    col->addStretch(1);

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_query = text;
        refilter();
    });
    connect(m_view, &CrmRowsView::rowTapped, this, &CrmDocsSection::openRow);
    return content;
}

void CrmDocsSection::showEvent(QShowEvent* e)
{
    // Watching starts with the first show, so a tab the user does not open does not subscribe to
    // its provider.
    QWidget::showEvent(e);
    ensureWatching();
}

void CrmDocsSection::ensureWatching()
{
    // Show events come again each time the tab returns to view; the flag keeps it to one
    // subscription for the section's life.
    if (m_watching)
        return;
    m_watching = true;
    QPointer<CrmDocsSection> self = this;
    if (m_tab == crmdocs::Tab::certificates) {
        m_container.watch(staffMembersDocumentsProvider, this,
                          std::function<void(const AsyncValue<QJsonArray>&)>([self](const AsyncValue<QJsonArray>& v) {
                              if (!self)
                                  return;
                              // Loading counts only while there is no value yet. During a refresh
                              // that keeps its earlier value the rows stay on screen instead of
                              // giving way to the spinner.
                              self->m_loading = v.isLoading() && !v.hasValue();
                              self->m_errorText = v.hasError() ? docsErrorText(v) : QString();
                              // An error wins even if an older value is still held: the rows are
                              // left as they were and render shows the error page.
                              if (v.hasValue() && !v.hasError()) {
                                  QList<QJsonObject> members;
                                  members.reserve(v.value->size());
                                  // An entry that is not an object becomes an empty one and still
                                  // takes a row; the cards branch below skips such entries.
                                  for (const QJsonValue& m : *v.value)
                                      members.append(m.toObject());
                                  self->setMembers(members);
                              } else {
                                  self->render();
                              }
                          }));
        return;
    }
    m_container.watch(staffMembersTesseramentoProvider, this,
                      std::function<void(const AsyncValue<QJsonObject>&)>([self](const AsyncValue<QJsonObject>& v) {
                          if (!self)
                              return;
                          self->m_loading = v.isLoading() && !v.hasValue();
                          self->m_errorText = v.hasError() ? docsErrorText(v) : QString();
                          if (v.hasValue() && !v.hasError()) {
                              // An absent or non-boolean flag reads as false, which leads to the
                              // notice page. The members are stored all the same, and render
                              // decides what is seen.
                              self->m_eligible = v.value->value(QLatin1String("tessere_eligible")).toBool(false);
                              QList<QJsonObject> members;
                              for (const QJsonValue& m : v.value->value(QLatin1String("members")).toArray())
                                  if (m.isObject())
                                      members.append(m.toObject());
                              self->setMembers(members);
                          } else {
                              self->render();
                          }
                      }));
}

// The chosen chip and the query survive new data, because refilter applies them to the new index
// at once.
void CrmDocsSection::setMembers(const QList<QJsonObject>& members)
{
    m_index.reset(m_tab, members);
    // Counted over all members, not the filtered rows, so the chip numbers stay put while the user
    // searches or filters.
    m_counts = m_tab == crmdocs::Tab::certificates ? crmdocs::certCounts(members) : crmdocs::cardCounts(members);
    refilter();
}

// The one path from a changed filter, query or member list to the screen. m_rows must be set
// before render reads it, and rowsChanged goes out last, when the widgets already match.
void CrmDocsSection::refilter()
{
    m_rows = m_index.filter(m_filter, m_query);
    render();
    Q_EMIT rowsChanged();
}

QString CrmDocsSection::shownState() const
{
    // The names follow the order in which the constructor adds the pages.
    static const char* names[] = {"loading", "error", "notice", "content"};
    return QString::fromLatin1(names[m_states->currentIndex()]);
}

QString CrmDocsSection::panelState() const
{
    return m_panelStates->currentIndex() == 0 ? QStringLiteral("empty") : QStringLiteral("rows");
}

QString CrmDocsSection::emptyText() const
{
    // A query of blanks only counts as no query. A real query is named before the chip, so with
    // both active the text speaks of the search.
    const QString q = m_query.trimmed();
    if (!q.isEmpty())
        return QStringLiteral("Nessun risultato per \"") + q + QLatin1Char('"');
    if (m_filter)
        return QStringLiteral("Nessun cliente in questo stato.");
    return m_tab == crmdocs::Tab::certificates ? QStringLiteral("Nessun cliente con documenti.")
                                               : QStringLiteral("Nessun cliente nella palestra.");
}

// Picks one page by priority: loading, then error, then the notice, then the content. The early
// returns leave the content widgets untouched while hidden; they are brought up to date the next
// time the content is chosen.
void CrmDocsSection::render()
{
    if (m_loading) {
        m_states->setCurrentIndex(0);
        return;
    }
    if (!m_errorText.isEmpty()) {
        m_error->setText(QStringLiteral("Errore: ") + m_errorText);
        m_states->setCurrentIndex(1);
        return;
    }
    if (m_tab == crmdocs::Tab::cards && !m_eligible) {
        m_states->setCurrentIndex(2);
        return;
    }
    m_states->setCurrentIndex(3);
    m_chips->update([this](const QString& k) { return m_counts.of(k); },
                    [this](const QString& k) { return m_filter == k; });
    if (m_banner) {
        // Depends on the count, not on the rows, so the banner stays in place while its own filter
        // is on and can be tapped again to clear it.
        m_banner->setVisible(m_counts.pending > 0);
        m_banner->setTexts(CrmPalette::docsAmber, QStringLiteral("Certificati da verificare"),
                           crmdocs::pendingBannerText(m_counts.pending));
    }
    if (m_rows.isEmpty()) {
        const bool searched = !m_query.trimmed().isEmpty();
        m_emptyIcon->setPixmap(IconsaxIcon::pixmap(searched ? QStringLiteral("lens") : QStringLiteral("document"), 16,
                                                   AppColors::grey600, devicePixelRatioF()));
        m_emptyText->setText(emptyText());
        // Drops the rows of the previous result, so the hidden list does not keep them.
        m_view->setRows({});
        crmShowPage(m_panelStates, 0);
        return;
    }
    m_view->setRows(m_rows);
    crmShowPage(m_panelStates, 1);
}

void CrmDocsSection::tapChip(const QString& key)
{
    // Tapping the active key clears it and tapping another replaces it, so at most one filter is
    // in force.
    if (m_filter == key)
        m_filter.reset();
    else
        m_filter = key;
    refilter();
}

void CrmDocsSection::tapBanner()
{
    // Goes through the chip logic, so a second tap on the banner shows all members again.
    tapChip(QStringLiteral("pending"));
}

void CrmDocsSection::clearState()
{
    m_filter.reset();
    m_query.clear();
    // clear would fire textChanged and run refilter through its handler; with the signal blocked
    // it runs once, below. That is also why m_query is emptied by hand above.
    const QSignalBlocker quiet(m_search);
    m_search->clear();
    refilter();
}

void CrmDocsSection::invalidateList()
{
    // The two providers carry different value types, an array and an object, so the choice between
    // them is made on their names, which share one type.
    m_container.invalidate(m_tab == crmdocs::Tab::certificates ? staffMembersDocumentsProvider.name
                                                                : staffMembersTesseramentoProvider.name);
}

void CrmDocsSection::openRow(const QJsonObject& member)
{
    const QString id = crmText(member, "id");
    // Both sheets look the client up by id, so a row without one does nothing when tapped.
    if (id.isEmpty())
        return;
    if (m_tab == crmdocs::Tab::cards) {
        fireAndForget(showClientFullDetailsSheet(this, m_container, id), "[OwnerCrm]");
        return;
    }
    CertificateSheetInputs in;
    in.clientId = id;
    in.clientName = crmdocs::displayName(member);
    // Both maps are optional: a member without a certificate or waiver passes none, rather than an
    // empty map that would count as present.
    in.certificate = crmdocs::mapOf(member, "medical_certificate");
    in.waiver = crmdocs::mapOf(member, "waiver");
    ProviderContainer* container = &m_container;
    // The container outlives every sheet; the section may not.
    in.onChanged = [container] { container->invalidate(staffMembersDocumentsProvider); };
    fireAndForget(showCertificateDetailSheet(this, m_container, std::move(in)), "[OwnerCrm]");
}
