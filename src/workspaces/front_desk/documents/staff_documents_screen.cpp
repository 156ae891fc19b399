/*
 * Shows the clients' certificates or subscriptions as one searchable list, laid out as a narrow
 * page or a desktop table. Provider callbacks store the latest answer or error in m_docs,
 * m_buckets and their flags, then call refresh, which rebuilds the head, the column titles and the
 * ordered list m_ordered and ends in refreshRows. Typing goes to refreshRows alone, which keeps
 * the positions of the matching entries and picks the body to show. Mode and filter changes, and a
 * switch of layout, go through refresh, which does nothing until the first real resize event has
 * set m_ready.
 */
#include "workspaces/front_desk/documents/staff_documents_screen.h"

#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/theme/certificate_palette.h"
#include "core/theme/renewal_palette.h"
#include "core/theme/theme.h"
#include "features/payments/renewals/subscription_detail_sheet.h"
#include "features/records/certificate_detail_sheet.h"
#include "features/records/records_glyphs.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/layout_breakpoint.h"
#include "kit/pull_refresh_area.h"
#include "kit/shimmer.h"
#include "kit/stat_card.h"
#include "kit/styled_text.h"
#include "workspaces/front_desk/documents/staff_documents_view.h"
#include "workspaces/front_desk/staff_provider.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace staffdocs;

namespace {

// The backend's detail, else an Italian sentence of the failure's kind.
QString docsFailureText(const std::exception_ptr& error, const QString& fallback)
{
    // A failure carrying no exception has just the provider's own text, which is then shown as it
    // is.
    return error ? userMessage(error, "[StaffDocuments]") : fallback;
}

// The desktop table's frame.
constexpr int kDocsTableBorder = 1;
// Border and radius are used in the style sheet and again in setUnderlay, so both describe the
// same frame.
constexpr int kDocsTableRadius = 14;

// Keeps the alpha, as "#AARRGGBB"; plain name() drops it, and white at 6% would become solid
// white.
QString docsCss(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

} // namespace

// Creates the widgets that live as long as the screen; what depends on the width is left to
// resizeEvent. The documents watch comes last, so its callback finds the widgets in place whenever
// it runs.
StaffDocumentsScreen::StaffDocumentsScreen(ProviderContainer& ref, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
{
    setObjectName(QStringLiteral("StaffDocumentsScreen"));
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#StaffDocumentsScreen { background: %1; }").arg(AppColors::background.name()));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_strip = StyledText::label(QStringLiteral("Staff · Documenti"), 12, 500,
                                AppColors::textSecondary, this, StyledText::Option::plain);
    m_strip->setObjectName(QStringLiteral("docsStrip"));
    m_strip->setContentsMargins(24, 12, 24, 12);
    m_strip->setStyleSheet(QStringLiteral("color: %1; background: transparent; border-bottom: 1px solid %2;")
                               .arg(docsCss(AppColors::textSecondary), docsCss(AppColors::white(0.06))));
    root->addWidget(m_strip);

    m_pull = new PullRefreshArea(this);
    m_pull->setObjectName(QStringLiteral("docsPullRefresh"));
    m_pull->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_pull->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget(m_pull);
    page->setObjectName(QStringLiteral("docsPage"));
    page->setStyleSheet(QStringLiteral("#docsPage { background: transparent; }"));
    // Beyond 1280 the page stops growing, and the alignment set on m_pull centres it.
    page->setMaximumWidth(1280);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    // Holds the place above the search box, so a rebuilt head lands there and not at the end of
    // the column.
    m_headSlot = new QVBoxLayout;
    m_headSlot->setContentsMargins(0, 0, 0, 0);
    col->addLayout(m_headSlot);

    m_searchBox = new QFrame(page);
    m_searchBox->setObjectName(QStringLiteral("docsSearchBox"));
    m_searchBox->setStyleSheet(QStringLiteral("#docsSearchBox { background: %1; border: 1px solid %2; border-radius: 12px; }")
                                   .arg(docsCss(AppColors::white(0.04)), docsCss(AppColors::white(0.08))));
    auto* searchRow = new QHBoxLayout(m_searchBox);
    searchRow->setContentsMargins(12, 4, 8, 4);
    searchRow->addWidget(new IconsaxIcon(QStringLiteral("lens"), 16, AppColors::textSecondary, m_searchBox));
    m_searchField = new QLineEdit(m_searchBox);
    m_searchField->setObjectName(QStringLiteral("docsSearch"));
    m_searchField->setFrame(false);
    m_searchField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; padding: 6px; }")
                                     .arg(docsCss(AppColors::text)));
    searchRow->addWidget(m_searchField, 1);
    m_clear = new QToolButton(m_searchBox);
    m_clear->setObjectName(QStringLiteral("docsSearchClear"));
    m_clear->setText(QStringLiteral("✕"));
    m_clear->setAutoRaise(true);
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(docsCss(AppColors::textSecondary)));
    m_clear->hide();
    searchRow->addWidget(m_clear);
    m_searchWrap = new QHBoxLayout;
    m_searchWrap->setContentsMargins(16, 0, 16, 0);
    m_searchWrap->addWidget(m_searchBox);
    col->addLayout(m_searchWrap);

    m_tableFrame = new QFrame(page);
    m_tableFrame->setObjectName(QStringLiteral("docsTable"));
    auto* tableCol = new QVBoxLayout(m_tableFrame);
    tableCol->setContentsMargins(0, 0, 0, 0);
    tableCol->setSpacing(0);
    m_tableHeader = new QWidget(m_tableFrame);
    m_tableHeader->setObjectName(QStringLiteral("docsTableHeader"));
    // Installs itself as the header's layout; rebuildTableHeader gets it back through layout() and
    // casts it to this type.
    new QHBoxLayout(m_tableHeader);
    tableCol->addWidget(m_tableHeader);
    m_body = new QStackedWidget(m_tableFrame);
    m_list = new StaffDocsList(m_body);
    m_list->setObjectName(QStringLiteral("docsList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Lets the view measure one row and apply the size to all, so the delegate must give the rows
    // the same height.
    m_list->setUniformItemSizes(true);
    // Without tracking, moves arrive just while a button is held, and the hover in eventFilter
    // would not follow the pointer.
    m_list->setMouseTracking(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMinimumHeight(160);
    m_list->viewport()->setCursor(Qt::PointingHandCursor);
    // The viewport, not the list itself, receives the mouse events.
    m_list->viewport()->installEventFilter(this);
    m_model = new StaffDocsModel(this);
    m_delegate = new StaffDocsDelegate(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& i) { openRow(i.row()); });
    m_body->addWidget(m_list);
    m_error = StyledText::label(QString(), 14, 500, CertificatePalette::expired, m_body,
                                StyledText::Option::plain);
    m_error->setObjectName(QStringLiteral("docsError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_body->addWidget(m_error);
    auto* empty = new QWidget(m_body);
    empty->setObjectName(QStringLiteral("docsEmptyView"));
    auto* emptyCol = new QVBoxLayout(empty);
    emptyCol->addStretch(1);
    m_emptyIcon = new RecordGlyphIcon(RecordGlyph::document, 48, AppColors::white(0.2), empty);
    emptyCol->addWidget(m_emptyIcon, 0, Qt::AlignHCenter);
    m_emptyText = StyledText::label(QString(), 14, 500, AppColors::textSecondary, empty,
                                    StyledText::Option::plain);
    m_emptyText->setObjectName(QStringLiteral("docsEmpty"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    emptyCol->addWidget(m_emptyText);
    emptyCol->addStretch(1);
    m_emptyCard = new RecordGlyphIcon(RecordGlyph::card, 48, AppColors::white(0.2), empty);
    // At this point the column holds stretch, document icon, text, stretch; index 2 puts the card
    // icon between the document icon and the text. refreshRows shows one of the two icons and
    // hides the other.
    emptyCol->insertWidget(2, m_emptyCard, 0, Qt::AlignHCenter);
    m_body->addWidget(empty);
    tableCol->addWidget(m_body, 1);
    m_tableWrap = new QHBoxLayout;
    m_tableWrap->setContentsMargins(0, 0, 0, 0);
    m_tableWrap->addWidget(m_tableFrame);
    col->addLayout(m_tableWrap, 1);
    m_pull->setWidget(page);
    m_pull->setAlignment(Qt::AlignHCenter);
    root->addWidget(m_pull, 1);

    // Order and filter don't depend on the text, so the head and m_ordered are left alone.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_search = text;
        m_clear->setVisible(!m_wide && !text.isEmpty());
        refreshRows();
    });
    // Clearing the field emits textChanged, so the handler above does the rest.
    connect(m_clear, &QToolButton::clicked, m_searchField, &QLineEdit::clear);
    // The desktop does not reload on a pull and ends it at once. On the narrow layout the
    // indicator stays until the watch callback of the current mode sees a value that is neither
    // loading nor refreshing.
    connect(m_pull, &PullRefreshArea::refreshRequested, this, [this] {
        if (m_wide) {
            m_pull->setRefreshing(false);
            return;
        }
        if (m_mode == Mode::documents) {
            m_ref.invalidate(staffMembersDocumentsProvider);
            m_ref.state(staffMembersDocumentsProvider);
        } else {
            m_ref.invalidate(staffSubscriptionBucketsProvider);
            m_ref.state(staffSubscriptionBucketsProvider);
        }
    });

    m_wide = layoutbreakpoint::isDesktop(this);
    // Called without an event to apply the layout for the initial width; this does not set
    // m_ready, so the refresh at its end returns at once.
    resizeEvent(nullptr);
    // Turns null when the screen is destroyed, so a late callback leaves without touching it.
    QPointer<StaffDocumentsScreen> self = this;
    ref.watch(staffMembersDocumentsProvider, this,
              std::function<void(const AsyncValue<QJsonArray>&)>([self](const AsyncValue<QJsonArray>& v) {
                  if (!self)
                      return;
                  // A reload with a value at hand does not count as loading: the rows stay up
                  // instead of giving way to the shimmer.
                  self->m_docsLoading = v.isLoading() && !v.hasValue();
                  self->m_docsError = v.hasError() ? docsFailureText(v.exception, v.error) : QString();
                  // An error leaves the last good answer in m_docs, while m_docsError decides what
                  // is shown.
                  if (v.hasValue() && !v.hasError())
                      self->m_docs = *v.value;
                  // The documents finishing must not end a pull made in the subscriptions mode.
                  if (self->m_mode == Mode::documents && !v.isLoading() && !v.isRefreshing)
                      self->m_pull->setRefreshing(false);
                  self->refresh();
              }));
}

// The buckets are watched while the subscriptions are shown, unlike the documents, which are
// watched from the constructor on. The watch is tied to the helper object m_bucketsWatch;
// m_buckets keeps its last answer when that object goes.
void StaffDocumentsScreen::watchBuckets(bool on)
{
    if (!on) {
        // The QPointer clears itself on the delete, so a second call with false deletes null and a
        // later call with true makes a new helper.
        delete m_bucketsWatch.data();
        return;
    }
    // Already watching: a second registration would add a second callback doing the same work.
    if (m_bucketsWatch)
        return;
    m_bucketsWatch = new QObject(this);
    QPointer<StaffDocumentsScreen> self = this;
    m_ref.watch(staffSubscriptionBucketsProvider, m_bucketsWatch.data(),
                std::function<void(const AsyncValue<QJsonObject>&)>([self](const AsyncValue<QJsonObject>& v) {
                    if (!self)
                        return;
                    self->m_bucketsLoading = v.isLoading() && !v.hasValue();
                    self->m_bucketsError = v.hasError() ? docsFailureText(v.exception, v.error) : QString();
                    if (v.hasValue() && !v.hasError())
                        self->m_buckets = *v.value;
                    if (self->m_mode == Mode::subscriptions && !v.isLoading() && !v.isRefreshing)
                        self->m_pull->setRefreshing(false);
                    self->refresh();
                }));
}

// Three cases meet here. The constructor's call without an event applies the layout and builds no
// content; the first real event sets m_ready and builds it, even if the layout stays the same;
// later events go on when the layout changes. Resizing from one desktop width to another stops at
// the early return.
void StaffDocumentsScreen::resizeEvent(QResizeEvent* e)
{
    if (e)
        QWidget::resizeEvent(e);
    const bool wide = layoutbreakpoint::isDesktop(this);
    // Built first at the width it is shown at: nothing is laid out for the default size before.
    const bool first = e && !m_ready;
    if (first)
        m_ready = true;
    if (e && !first && wide == m_wide)
        return;
    m_wide = wide;
    m_strip->setVisible(m_wide);
    // The desktop table takes the height left and scrolls itself.
    m_pull->setVerticalScrollBarPolicy(m_wide ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    m_clear->setVisible(!m_wide && !m_search.isEmpty());
    // The delegate keeps its own copy of the flag, which must change together with m_wide.
    m_delegate->wide = m_wide;
    m_tableFrame->setStyleSheet(
        m_wide ? QStringLiteral(
                     "#docsTable { background: %1; border: %2px solid %3; border-radius: %4px; }")
                     .arg(docsCss(AppColors::surface))
                     .arg(kDocsTableBorder)
                     .arg(docsCss(AppColors::white(0.06)))
                     .arg(kDocsTableRadius)
               : QStringLiteral("#docsTable { background: transparent; border: none; }"));
    // Under the list: the table's surface (desktop) or the page.
    if (m_wide)
        m_list->setUnderlay(m_tableFrame, AppColors::surface, AppColors::background,
                            kDocsTableBorder, kDocsTableRadius);
    else
        m_list->setUnderlay(m_tableFrame, AppColors::background, AppColors::background, 0, 0);
    m_tableWrap->setContentsMargins(m_wide ? 24 : 0, 0, m_wide ? 24 : 0, m_wide ? 24 : 0);
    m_searchWrap->setContentsMargins(m_wide ? 24 : 16, 0, m_wide ? 24 : 16, 0);
    // The head's margins and counters, the column titles and the search hint depend on m_wide too,
    // hence the full pass.
    refresh();
}

// Filters and search belong to the list being left and are dropped. m_mode is set before the
// buckets are watched, because their callback compares against it.
void StaffDocumentsScreen::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    m_docFilter.clear();
    m_subFilter.clear();
    m_searchField->clear();
    m_search.clear();
    // A pull begun in the old mode would otherwise keep its indicator: a callback ends it just for
    // its own mode, and that mode is no longer on screen.
    m_pull->setRefreshing(false);
    watchBuckets(m_mode == Mode::subscriptions);
    refresh();
}

// A tap on the active key switches it off: with "expired" on, "expired" again gives an empty
// filter and the whole list, while "valid" replaces it.
void StaffDocumentsScreen::toggleDocFilter(const QString& key)
{
    m_docFilter = m_docFilter == key ? QString() : key;
    refresh();
}

void StaffDocumentsScreen::toggleSubFilter(const QString& key)
{
    m_subFilter = m_subFilter == key ? QString() : key;
    refresh();
}

void StaffDocumentsScreen::refresh()
{
    // The constructor refreshes once, when the documents' first value is known.
    if (!m_ready)
        return;
    // rebuildOrdered has to precede refreshRows, which reads m_ordered and the m_orderedChanged
    // flag set there.
    rebuildHead();
    rebuildTableHeader();
    rebuildOrdered();
    refreshRows();
}

void StaffDocumentsScreen::rebuildTableHeader()
{
    const bool docs = m_mode == Mode::documents;
    // The table's column titles, on the desktop over a list with rows.
    auto* header = static_cast<QHBoxLayout*>(m_tableHeader->layout());
    // takeAt hands over the item without deleting it or its widget, so both are freed here.
    while (QLayoutItem* item = header->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    header->setContentsMargins(16, 12, 16, 12);
    const QStringList titles = docs ? QStringList{QStringLiteral("CLIENTE"), QStringLiteral("FILE"), QStringLiteral("SCADENZA"),
                                                  QStringLiteral("STATO")}
                                    : QStringList{QStringLiteral("CLIENTE"), QStringLiteral("PIANO"), QStringLiteral("SCADENZA"),
                                                  QStringLiteral("STATO")};
    // The titles take the delegate's column weights as stretch, so header and cells share one set
    // of proportions. Both title lists and kWeights need four entries.
    for (int i = 0; i < 4; ++i) {
        QLabel* t = StyledText::label(titles.at(i), 11, 700, AppColors::textSecondary,
                                      m_tableHeader, StyledText::Option::plain);
        QFont f = t->font();
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        t->setFont(f);
        header->addWidget(t, StaffDocsDelegate::kWeights[i]);
    }
    m_tableHeader->setStyleSheet(QStringLiteral("border-bottom: 1px solid %1;").arg(docsCss(AppColors::white(0.06))));
}

// The search is passed empty, which matches all rows, so m_ordered holds the full filtered list
// and refreshRows can widen again when text is deleted. While no answer is there yet, it stays
// empty.
void StaffDocumentsScreen::rebuildOrdered()
{
    QList<QJsonObject> rows;
    if (m_mode == Mode::documents && m_docs)
        rows = prepareDocuments(*m_docs, m_docFilter, QString());
    else if (m_mode == Mode::subscriptions && m_buckets)
        rows = prepareSubscriptions(*m_buckets, m_subFilter, QString());
    m_ordered.clear();
    m_ordered.reserve(rows.size());
    // The lower-casing happens here once per row and not at each key typed.
    for (const QJsonObject& r : rows)
        m_ordered.append(searchEntry(r));
    // Tells refreshRows that the model's positions belong to the old list, so it scans all entries
    // and hands over the new rows.
    m_orderedChanged = true;
}

void StaffDocumentsScreen::refreshRows()
{
    const bool docs = m_mode == Mode::documents;
    m_delegate->mode = m_mode;
    // After the change another member may be under the pointer, so the hover starts afresh with
    // the next move.
    m_delegate->hoveredRow = -1;
    const bool loading = docs ? m_docsLoading : m_bucketsLoading;
    const QString error = docs ? m_docsError : m_bucketsError;
    // The search is the last rule: it runs over the ordered, filtered list kept for it. A
    // longer text holding the last one can only narrow what that one left: only those are read.
    const QString needle = m_search.toLower();
    // From "mar" to "mari" just the rows already shown are read. Back from "mari" to "mar", or
    // after a rebuilt list, all are scanned. A last text under 2 characters hid nothing, so
    // reading its rows would save nothing.
    const bool narrows = !m_orderedChanged && m_shownFor.size() >= 2 && needle.contains(m_shownFor);
    // These are positions in m_ordered, so they mean nothing once that list has been rebuilt.
    const QList<int>& shownBefore = m_model->shown();
    QList<int> shown;
    if (narrows) {
        shown.reserve(shownBefore.size());
        for (const int i : shownBefore)
            if (matchesSearch(m_ordered.at(i), needle))
                shown.append(i);
    } else {
        shown.reserve(m_ordered.size());
        for (int i = 0; i < m_ordered.size(); ++i)
            if (matchesSearch(m_ordered.at(i), needle))
                shown.append(i);
    }
    m_shownFor = needle;
    // A key that leaves the same members (a first character, a space) resets nothing.
    if (m_orderedChanged)
        m_model->setRows(m_ordered, m_mode, std::move(shown));
    else if (shown != shownBefore)
        m_model->setShown(std::move(shown));
    m_orderedChanged = false;
    // Counted after the model has its new rows, as the header and the choice of body below depend
    // on it.
    const int count = m_model->rowCount();
    m_searchField->setPlaceholderText(m_wide ? (docs ? QStringLiteral("Cerca cliente per certificato…")
                                                     : QStringLiteral("Cerca cliente per abbonamento…"))
                                             : QStringLiteral("Cerca clienti..."));
    m_tableHeader->setVisible(m_wide && count > 0 && error.isEmpty() && !loading);
    // An error wins over loading and over rows still held from an earlier answer.
    if (!error.isEmpty()) {
        m_error->setText(QStringLiteral("Errore: ") + error);
        m_body->setCurrentWidget(m_error);
    } else if (loading) {
        // Made when first needed and then reused.
        if (!m_shimmer) {
            m_shimmer = new ListShimmer(6, 40, m_body);
            m_body->addWidget(m_shimmer);
        }
        m_body->setCurrentWidget(m_shimmer);
    } else if (count == 0) {
        m_emptyText->setText(docs ? QStringLiteral("Nessun documento trovato") : QStringLiteral("Nessun abbonamento trovato"));
        m_emptyIcon->setVisible(docs);
        m_emptyCard->setVisible(!docs);
        // The text's parent is the empty view itself, which has no member of its own.
        m_body->setCurrentWidget(m_emptyText->parentWidget());
    } else {
        m_body->setCurrentWidget(m_list);
    }
}

QListView* StaffDocumentsScreen::list() const
{
    return m_list;
}

QWidget* StaffDocumentsScreen::shownBody() const
{
    return m_body->currentWidget();
}

// The row is a position among the rows on show, as the filter and search left them, and not a
// position in the provider's answer.
void StaffDocumentsScreen::openRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QJsonObject r = m_model->row(row);
    const QJsonValue idValue = r.value(QLatin1String("id"));
    // A numeric id turns into digits, 42 into "42", the same way docsText writes numbers; a row
    // without a usable id opens nothing.
    const QString id = idValue.isString() ? idValue.toString()
                       : idValue.isDouble() ? QString::number(idValue.toDouble(), 'g', 15)
                                            : QString();
    if (id.isEmpty())
        return;
    // The change callbacks capture this pointer and not the screen, so they don't need the screen
    // to be alive; the container must outlive them.
    ProviderContainer* ref = &m_ref;
    if (m_mode == Mode::documents) {
        CertificateSheetInputs in;
        in.clientId = id;
        in.clientName = displayName(r);
        // Stays without a value for a member who has no certificate; the sheet is opened all the
        // same.
        in.certificate = certificateOf(r);
        if (r.value(QLatin1String("waiver")).isObject())
            in.waiver = r.value(QLatin1String("waiver")).toObject();
        // After a change the provider is invalidated; the row held here is not edited.
        in.onChanged = [ref] { ref->invalidate(staffMembersDocumentsProvider); };
        fireAndForget(showCertificateDetailSheet(this, m_ref, std::move(in)), "[StaffDocuments]");
        return;
    }
    // The sheet gets its own copy of the row, including the "bucket" that flattenBuckets added.
    fireAndForget(showSubscriptionDetailSheet(this, m_ref, std::make_shared<QJsonObject>(r),
                                              [ref] { ref->invalidate(staffSubscriptionBucketsProvider); }),
                  "[StaffDocuments]");
}

bool StaffDocumentsScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseMove && m_wide) {
            // Over the space below the last row the index is invalid and its row is -1, the same
            // value that means no hover.
            const int row = m_list->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).row();
            // Repaints when the row changes and not at each move of the pointer.
            if (row != m_delegate->hoveredRow) {
                m_delegate->hoveredRow = row;
                m_list->viewport()->update();
            }
        } else if (event->type() == QEvent::Leave && m_delegate->hoveredRow != -1) {
            m_delegate->hoveredRow = -1;
            m_list->viewport()->update();
        }
        // A drag down on the list while it is at its top pulls the page.
        if (!m_wide && m_list->verticalScrollBar()->value() == 0 &&
            (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove ||
             event->type() == QEvent::MouseButtonRelease))
            QCoreApplication::sendEvent(m_pull->viewport(), event);
    }
    // The base class returns false, so events passed on to m_pull also reach the list, and taps
    // and its own scrolling go on working.
    return QWidget::eventFilter(watched, event);
}
