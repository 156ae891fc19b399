/*
 * Shows the activity types, the facilities of the selected type, the weekly hours of one facility
 * and the coming bookings, and lets the owner add, edit and delete. Types and bookings arrive
 * together through one watched provider, while facilities are requested separately for the
 * selected type. Answers are stored in member lists, and a render function per section redraws
 * from them; after an edit or a delete the data is loaded again rather than patched. Work that is
 * deferred or resumes after a co_await tests a QPointer first, as the page may be gone by then.
 */
#include "workspaces/owner/facilities/owner_facilities_screen.h"

#include "core/net/api_client.h"
#include "core/net/user_error_text.h"
#include "core/platform/hosted_db.h"
#include "core/platform/provider_container.h"
#include "core/platform/realtime_client.h"
#include "core/state/core_providers.h"
#include "core/state/supabase.h"
#include "core/theme/facilities_palette.h"
#include "core/theme/owner_palette.h"
#include "core/theme/theme.h"
#include "features/community/banners/banner_flow_layout.h"
#include "features/session/providers/gym_provider.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/layout_breakpoint.h"
#include "kit/pull_refresh_area.h"
#include "kit/shimmer.h"
#include "kit/styled_text.h"
#include "workspaces/owner/dashboard/owner_dashboard_layout.h"
#include "workspaces/owner/facilities/owner_facilities_rules.h"
#include "workspaces/owner/facilities/owner_facilities_sections.h"
#include "workspaces/owner/facilities/owner_facility_bookings.h"
#include "workspaces/owner/facilities/owner_facility_glyphs.h"
#include "workspaces/owner/facilities/owner_facility_hours.h"
#include "workspaces/owner/facilities/owner_facility_sheets.h"
#include "workspaces/owner/owner_provider.h"
#include "workspaces/owner/owner_service.h"
#include "workspaces/owner/owner_service_provider.h"

#include <QDebug>
#include <QLabel>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A section: its header, then its body, 12 apart; 24 below it, hidden with it.
QWidget* facilitiesSectionBox(FacilitySectionHeader* header, QWidget* body, const QString& name, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 24);
    col->setSpacing(12);
    header->setParent(box);
    col->addWidget(header);
    body->setParent(box);
    col->addWidget(body);
    return box;
}

// Replaces the single child of a body.
void facilitiesReplaceBody(QWidget* body, QWidget* content)
{
    QLayout* l = body->layout();
    // takeAt hands the item to the caller, so it is deleted here. The widget goes through
    // deleteLater because a redraw can start from a signal of a card inside it, and deleting the
    // sender during its own signal would crash. Until the event loop runs, the old widget is still
    // a child of body.
    while (QLayoutItem* item = l->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    content->setParent(body);
    l->addWidget(content);
}

// The layout has to exist from the start: facilitiesReplaceBody uses body->layout() without a null
// test.
QWidget* facilitiesBodyHost(QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    return w;
}

} // namespace

OwnerFacilitiesScreen::OwnerFacilitiesScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("OwnerFacilitiesScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, OwnerPalette::page);
    setPalette(pal);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_views = new QStackedWidget(this);
    root->addWidget(m_views);
    auto* shimmer = new ListShimmer(6, 44, m_views);
    shimmer->setObjectName(QStringLiteral("facilitiesShimmer"));
    // Added first, so the placeholder is index 0 and the scrolled content index 1. shownView,
    // applyBundle and the error branch of loadAll rely on these numbers.
    m_views->addWidget(shimmer);

    m_pull = ownerPullArea(QStringLiteral("facilitiesPull"), m_views);
    auto* content = new QWidget(m_pull);
    content->setObjectName(QStringLiteral("facilitiesContent"));
    m_contentCol = new QVBoxLayout(content);
    // Each section box brings its own bottom gap, so the column adds none.
    m_contentCol->setSpacing(0);

    m_caption = new QLabel(QStringLiteral("Strutture"), content);
    m_caption->setObjectName(QStringLiteral("facilitiesCaption"));
    m_caption->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 600;")
                                 .arg(AppColors::textSecondary.name(QColor::HexArgb)));
    m_wideTitle = new QLabel(QStringLiteral("Gestione Strutture"), content);
    m_wideTitle->setObjectName(QStringLiteral("facilitiesWideTitle"));
    m_wideTitle->setFont(AppTheme::font(28, 800));
    StyledText::setTextColour(m_wideTitle, AppColors::text);
    m_narrowTitle = new OwnerGymTitle(content);
    m_narrowTitle->setObjectName(QStringLiteral("facilitiesNarrowTitle"));
    m_narrowTitle->setText(QStringLiteral("Strutture"));
    m_narrowTitle->setAlignment(Qt::AlignCenter);
    m_narrowCaption = new QLabel(QStringLiteral("Gestione strutture"), content);
    m_narrowCaption->setObjectName(QStringLiteral("facilitiesNarrowCaption"));
    m_narrowCaption->setAlignment(Qt::AlignCenter);
    m_narrowCaption->setStyleSheet(m_caption->styleSheet());
    // Both pairs of title and caption stay in the column for good; arrange shows one pair and
    // hides the other.
    for (QWidget* w : {static_cast<QWidget*>(m_caption), static_cast<QWidget*>(m_wideTitle),
                       static_cast<QWidget*>(m_narrowTitle), static_cast<QWidget*>(m_narrowCaption)})
        m_contentCol->addWidget(w);
    m_contentCol->addSpacing(24);

    // The headers keep these callbacks as plain functions, which Qt does not disconnect when the
    // page dies. The QPointer turns null then, and the callback does nothing.
    QPointer<OwnerFacilitiesScreen> self = this;
    const qreal dpr = devicePixelRatioF();

    // The two trailing callbacks are back and new. This header leaves back out, the facilities
    // header passes both, and the hours header passes only back.
    m_typesHeader = new FacilitySectionHeader(
        FacilitiesPalette::types, facilityGlyph(QStringLiteral("layers"), 18, FacilitiesPalette::types, dpr),
        QStringLiteral("Tipi di Attività"), QStringLiteral("Tennis, padel, calcio, yoga e altro"), {},
        [self] {
            if (self)
                self->showActivityTypeModal();
        });
    m_typesBody = facilitiesBodyHost(content);
    m_contentCol->addWidget(facilitiesSectionBox(m_typesHeader, m_typesBody, QStringLiteral("facilitiesTypesSection"), content));

    m_facilitiesHeader = new FacilitySectionHeader(
        AppColors::primary, facilityGlyph(QStringLiteral("chevron-left"), 18, AppColors::primary, dpr),
        QStringLiteral("Strutture"), QStringLiteral("Campi, sale e strutture"),
        [self] {
            if (self)
                self->deselectActivityType();
        },
        [self] {
            if (self)
                self->showFacilityModal();
        });
    m_facilitiesBody = facilitiesBodyHost(content);
    m_facilitiesSection = facilitiesSectionBox(m_facilitiesHeader, m_facilitiesBody,
                                               QStringLiteral("facilitiesListSection"), content);
    m_contentCol->addWidget(m_facilitiesSection);

    m_hoursHeader = new FacilitySectionHeader(
        FacilitiesPalette::hours, facilityGlyph(QStringLiteral("chevron-left"), 18, FacilitiesPalette::hours, dpr),
        QStringLiteral("Disponibilità: "), QStringLiteral("Orario settimanale"), [self] {
            if (self)
                self->closeAvailability();
        });
    // One editor serves every facility: openAvailability points it at another id instead of
    // building a new one.
    m_hours = new FacilityHoursEditor(container.read(ownerServiceProvider), content);
    m_hoursSection = facilitiesSectionBox(m_hoursHeader, m_hours, QStringLiteral("facilitiesHoursSection"), content);
    m_contentCol->addWidget(m_hoursSection);

    auto* bookingsBody = facilitiesBodyHost(content);
    m_bookingsEmpty = facilityEmptyCard(QStringLiteral("Nessuna prenotazione imminente"), {}, false,
                                        QStringLiteral("facilitiesBookingsEmpty"), bookingsBody);
    // The empty card and the list both stay in this body and renderBookings switches their
    // visibility, whereas the types and facilities bodies get new content on each redraw.
    bookingsBody->layout()->addWidget(m_bookingsEmpty);
    m_bookingsList = new FacilityBookingsList(bookingsBody);
    bookingsBody->layout()->addWidget(m_bookingsList);
    auto* bookingsHeader = new FacilitySectionHeader(
        FacilitiesPalette::bookings, IconsaxIcon::pixmap(QStringLiteral("calendar"), 18, FacilitiesPalette::bookings, dpr),
        QStringLiteral("Prenotazioni Imminenti"), QStringLiteral("Prenotazioni clienti"));
    m_contentCol->addWidget(facilitiesSectionBox(bookingsHeader, bookingsBody, QStringLiteral("facilitiesBookingsSection"),
                                                 content));
    m_contentCol->addStretch(1);
    m_pull->setWidget(content);
    m_views->addWidget(m_pull);

    // The indicator is switched on here and off again when the load settles, in applyBundle or in
    // the error branch of loadAll.
    connect(m_pull, &PullRefreshArea::refreshRequested, this, [self] {
        if (self) {
            self->m_pull->setRefreshing(true);
            self->loadAll(true);
        }
    });

    // The gym: the one seen now is recorded; a later, different one reloads, forced.
    m_lastGymId = container.get(activeGymIdProvider);
    // The reaction waits for the next turn of the event loop, so the forced reload does not
    // invalidate a provider while the container is still notifying. The lambda copies gym, since
    // the reference may not outlive the callback.
    container.listen(activeGymIdProvider, this,
                     std::function<void(const std::optional<QString>&)>([self](const std::optional<QString>& gym) {
                         if (!self)
                             return;
                         QTimer::singleShot(0, self, [self, gym] {
                             if (self)
                                 self->onGymChanged(gym);
                         });
                     }));

    // Gives the page a definite state before any data or resize event: narrow titles, empty cards
    // in the bodies, and the facilities and hours sections hidden because nothing is selected.
    arrange(false);
    renderTypes();
    renderFacilities();
    renderHours();
    renderBookings();
    // Loading begins once the constructor has returned. With this as the timer's context, a page
    // destroyed before that turn sends no request.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->start();
    });
}

OwnerFacilitiesScreen::~OwnerFacilitiesScreen()
{
    // Set only after subscribe has returned, so a page that got no live channel has nothing to end
    // here.
    if (m_bookingsChannel)
        m_bookingsChannel->unsubscribe();
}

// The gym id goes to the API client before loadAll, so the first request finds it set. Without a
// gym the client is left as it is and the load still runs.
void OwnerFacilitiesScreen::start()
{
    const std::optional<QString> gym = m_container.get(activeGymIdProvider);
    if (gym)
        m_container.read(apiClientProvider)->setActiveGymId(gym);
    loadAll(false);
    subscribeToBookings();
}

void OwnerFacilitiesScreen::subscribeToBookings()
{
    HostedDbClient* db = supabaseOrNull(m_container);
    // Without a ready database client the page works on without live updates. The last test makes
    // a second call harmless, as it would otherwise register the callback twice.
    if (!db || !db->isInitialized() || m_bookingsChannel)
        return;
    try {
        RealtimeChannel* ch = db->channel(QString::fromLatin1(kChannel));
        if (!ch)
            return;
        QPointer<OwnerFacilitiesScreen> self = this;
        // The row itself is not read: the bundle is the one source of the list.
        ch->onPostgresChanges(RealtimeEvent::insert, QStringLiteral("public"), QStringLiteral("facility_bookings"),
                              QString(), RealtimeChannel::Callback([self](const QJsonObject&) {
                                  if (!self)
                                      return;
                                  // Only inserts are listened for, so a booking that was changed
                                  // or removed shows up with the next reload. The reload is
                                  // deferred to leave the channel's callback first.
                                  QTimer::singleShot(0, self, [self] {
                                      if (self)
                                          self->loadAll(true);
                                  });
                              }));
        // The member is set after this call, so an exception leaves it null; the failure is only
        // logged and the page keeps its other ways to refresh.
        ch->subscribe();
        m_bookingsChannel = ch;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Facilities] live channel not opened:" << e.what();
    }
}

// A reload needs two known and different ids. Going from none to "A" only records "A", "A" to "A"
// changes nothing, and "A" to "B" hands "B" to the client and then forces a load.
void OwnerFacilitiesScreen::onGymChanged(const std::optional<QString>& gym)
{
    if (gym && m_lastGymId && *gym != *m_lastGymId) {
        m_lastGymId = gym;
        m_container.read(apiClientProvider)->setActiveGymId(gym);
        loadAll(true);
        return;
    }
    m_lastGymId = gym;
}

// The watch is set up once and then stays, so a forced load is just an invalidation whose result
// reaches the same listener. Watching again on every call would apply each bundle several times.
// On a first call with forceRefresh the invalidation still comes first, so the watch starts on
// fresh data.
void OwnerFacilitiesScreen::loadAll(bool forceRefresh)
{
    if (forceRefresh)
        m_container.invalidate(ownerFacilitiesBundleProvider);
    if (m_listening)
        return; // the listener takes every new bundle
    m_listening = true;
    QPointer<OwnerFacilitiesScreen> self = this;
    m_container.watch(ownerFacilitiesBundleProvider, this,
                      std::function<void(const AsyncValue<QJsonObject>&)>([self](const AsyncValue<QJsonObject>& v) {
                          // Intermediate states are skipped: during a refresh the value may still
                          // be the old one, and applying it would stop the pull indicator too
                          // early.
                          if (!self || v.isLoading() || v.isRefreshing)
                              return;
                          if (v.hasError()) {
                              QTimer::singleShot(0, self, [self] {
                                  if (!self)
                                      return;
                                  // A failed load also ends the placeholder. The content then
                                  // shows whatever the lists held, which is the empty cards if
                                  // nothing was loaded before.
                                  self->m_loading = false;
                                  self->m_pull->setRefreshing(false);
                                  self->m_views->setCurrentIndex(1);
                              });
                          } else if (v.hasValue()) {
                              // Copied out of v, because the deferred lambda runs after this
                              // callback and its reference are gone.
                              const QJsonObject bundle = *v.value;
                              QTimer::singleShot(0, self, [self, bundle] {
                                  if (self)
                                      self->applyBundle(bundle);
                              });
                          }
                      }));
}

// Types and bookings are applied together or not at all: valid types next to malformed bookings
// change neither list. The indicator and the placeholder end in both cases. The facilities are not
// part of the bundle, so their list and the current selection stay.
void OwnerFacilitiesScreen::applyBundle(const QJsonObject& bundle)
{
    const std::optional<QList<QJsonObject>> types = facilities::mapsOf(bundle, QStringLiteral("activity_types"));
    const std::optional<QList<QJsonObject>> bookings = facilities::mapsOf(bundle, QStringLiteral("bookings"));
    m_loading = false;
    m_pull->setRefreshing(false);
    m_views->setCurrentIndex(1);
    if (!types || !bookings)
        return; // a bundle of the wrong shape: the lists keep what they held
    m_activityTypes = *types;
    m_bookings = *bookings;
    renderTypes();
    renderBookings();
}

QString OwnerFacilitiesScreen::shownView() const
{
    // Read from the stack itself and not from m_loading, so it tells what is really on screen.
    return m_views->currentIndex() == 0 ? QStringLiteral("loading") : QStringLiteral("content");
}

QLabel* OwnerFacilitiesScreen::titleLabel() const
{
    return m_wide ? m_wideTitle : m_narrowTitle;
}

// The old facilities are cleared and the hours closed before the request goes out, so rows of the
// previous type never stand under the new title. A type without an id is still selected, but with
// an empty list and no request.
void OwnerFacilitiesScreen::selectActivityType(const QJsonObject& type)
{
    const QString id = facilities::idText(type.value(QLatin1String("id")));
    m_selectedTypeId = id;
    m_selectedTypeName = type.value(QLatin1String("name")).toString();
    m_showAvailability = false;
    m_facilities.clear();
    renderTypes();
    renderFacilities();
    renderHours();
    if (!id.isEmpty())
        fireAndForget(loadFacilities(id), "[Facilities]");
}

void OwnerFacilitiesScreen::deselectActivityType()
{
    m_selectedTypeId.reset();
    m_selectedTypeName.reset();
    m_facilities.clear();
    m_showAvailability = false;
    // The counter matters when the same type is selected again before the old answer arrives: the
    // id would match then, the number does not.
    ++m_facilitiesSeq; // a load on its way no longer applies
    renderTypes();
    renderFacilities();
    renderHours();
}

// typeId is taken by value because callers pass the current selection, which can change while the
// request is pending. Example: selecting A starts load 1 and selecting B starts load 2; when A
// answers late, 1 is not the latest number and the answer is dropped.
QCoro::Task<> OwnerFacilitiesScreen::loadFacilities(QString typeId)
{
    QPointer<OwnerFacilitiesScreen> self = this;
    const quint64 seq = ++m_facilitiesSeq;
    // The local shared_ptr keeps the service alive through the co_await, even if the page is
    // destroyed meanwhile.
    const std::shared_ptr<OwnerService> owner = m_container.read(ownerServiceProvider);
    // Stays unset when the request throws. On a reload of the type already shown, the rows on
    // screen then remain as they were.
    std::optional<QJsonArray> answer;
    try {
        answer = co_await owner->getFacilities(typeId);
    } catch (...) {
        // Silent: the list stays empty.
    }
    if (!self)
        co_return;
    // Counted before the staleness test, so failed and outdated loads are included; it tells that
    // a request has finished, not that the list changed.
    ++self->m_facilityLoads;
    // Only the latest load of the type still selected applies.
    if (seq != self->m_facilitiesSeq || self->m_selectedTypeId != typeId || !answer)
        co_return;
    // A list with an element that is no object is ignored as a whole, and the current rows stay.
    if (const std::optional<QList<QJsonObject>> list = facilities::mapsOf(*answer)) {
        self->m_facilities = *list;
        self->renderFacilities();
    }
}

// Only the flag is reset. m_availabilityFacilityId keeps the last facility, so renderHours has to
// test both.
void OwnerFacilitiesScreen::closeAvailability()
{
    m_showAvailability = false;
    renderHours();
}

// The title and the section are shown before the co_await, so the editor is already visible while
// its hours are being fetched. A facility without an id opens nothing.
QCoro::Task<> OwnerFacilitiesScreen::openAvailability(QJsonObject facility)
{
    const QString id = facilities::idText(facility.value(QLatin1String("id")));
    if (id.isEmpty())
        co_return;
    m_availabilityFacilityId = id;
    m_showAvailability = true;
    m_hoursHeader->setTitle(QStringLiteral("Disponibilità: ") + facility.value(QLatin1String("name")).toString());
    renderHours();
    // The editor checks that it is still there when the answer comes; nothing here runs after.
    co_await m_hours->open(id, facility.value(QLatin1String("name")).toString());
}

void OwnerFacilitiesScreen::snack(const QString& text)
{
    // With no overlay host above the page the text is silently dropped.
    if (OverlayHost* host = OverlayHost::of(this))
        host->showSnack(text, false, 4000);
}

// With no record the sheet creates a type, with one it edits that type. The callback handed to it
// forces a new bundle, which redraws the cards.
void OwnerFacilitiesScreen::showActivityTypeModal(std::optional<QJsonObject> type)
{
    OverlayHost* host = OverlayHost::of(this);
    // Tested before the sheet is built: the sheet has no parent until the host takes it, so
    // building it first would leak it on this path.
    if (!host) {
        OverlayHost::reportMissing(this, "activity type sheet");
        return;
    }
    QPointer<OwnerFacilitiesScreen> self = this;
    auto* sheet = new ActivityTypeSheet(std::move(type), m_container.read(ownerServiceProvider), [self] {
        if (self)
            self->loadAll(true);
    });
    SheetOptions options;
    options.isScrollControlled = true;
    options.centerOnDesktop = true;
    host->openSheet(sheet, FacilitiesPalette::sheet, options);
}

void OwnerFacilitiesScreen::showFacilityModal(std::optional<QJsonObject> facility)
{
    // A facility belongs to a type, whose id the sheet needs, so nothing opens without a
    // selection.
    if (!m_selectedTypeId)
        return;
    OverlayHost* host = OverlayHost::of(this);
    if (!host) {
        OverlayHost::reportMissing(this, "facility sheet");
        return;
    }
    QPointer<OwnerFacilitiesScreen> self = this;
    // The sheet gets the type selected now, but its callback reads the selection again when it
    // runs, so the reload is for the type then on screen. The bundle is not reloaded, as it holds
    // no facilities.
    auto* sheet = new FacilitySheet(std::move(facility), *m_selectedTypeId, m_container.read(ownerServiceProvider),
                                    [self] {
                                        if (self && self->m_selectedTypeId)
                                            fireAndForget(self->loadFacilities(*self->m_selectedTypeId), "[Facilities]");
                                    });
    SheetOptions options;
    options.isScrollControlled = true;
    options.centerOnDesktop = true;
    host->openSheet(sheet, FacilitiesPalette::sheet, options);
}

// The shared course of both deletes: ask, send the request, report a failure. It yields true only
// when the request went through; a refusal, a missing id, an error or a page closed meanwhile all
// yield false, so callers update the page on true alone. The arguments are by value because they
// must outlive the wait for the dialog.
QCoro::Task<bool> OwnerFacilitiesScreen::confirmDelete(QString title, QJsonObject record,
                                                     std::function<QCoro::Task<>(OwnerService&, QString)> request)
{
    QPointer<OwnerFacilitiesScreen> self = this;
    const QString id = facilities::idText(record.value(QLatin1String("id")));
    ConfirmRequest ask;
    ask.title = title;
    ask.message = QStringLiteral("Eliminare \"%1\"?").arg(record.value(QLatin1String("name")).toString());
    ask.confirmText = QStringLiteral("Elimina");
    ask.destructive = true;
    const bool yes = co_await confirm(this, ask);
    if (!self || !yes || id.isEmpty())
        co_return false;
    const std::shared_ptr<OwnerService> owner = self->m_container.read(ownerServiceProvider);
    // The exception is kept instead of being handled in the catch, so that self can be tested
    // before a message is shown on the page.
    std::exception_ptr error;
    try {
        co_await request(*owner, id);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return false;
    if (error) {
        self->snack(QStringLiteral("Errore: ") + userMessage(error, "[Facilities]"));
        co_return false;
    }
    co_return true;
}

// Once the request has succeeded, the selection is dropped only if it is the deleted type; another
// selected type keeps its facilities and its open hours. The bundle is then reloaded to remove the
// card.
QCoro::Task<> OwnerFacilitiesScreen::deleteActivityType(QJsonObject type)
{
    QPointer<OwnerFacilitiesScreen> self = this;
    const QString id = facilities::idText(type.value(QLatin1String("id")));
    const bool deleted = co_await confirmDelete(QStringLiteral("Elimina Tipo"), type,
                                                [](OwnerService& s, QString typeId) -> QCoro::Task<> {
                                                    co_await s.deleteActivityType(typeId);
                                                });
    if (!self || !deleted)
        co_return;
    // An unset optional never equals a text, so with nothing selected this is false.
    if (self->m_selectedTypeId == id)
        self->deselectActivityType();
    self->loadAll(true);
}

// Closes the hours if they were last opened for this facility, then reloads the list of the type
// selected at that moment, which may have changed while the dialog was open.
QCoro::Task<> OwnerFacilitiesScreen::deleteFacility(QJsonObject facility)
{
    QPointer<OwnerFacilitiesScreen> self = this;
    const QString id = facilities::idText(facility.value(QLatin1String("id")));
    const bool deleted = co_await confirmDelete(QStringLiteral("Elimina Struttura"), facility,
                                                [](OwnerService& s, QString facilityId) -> QCoro::Task<> {
                                                    co_await s.deleteFacility(facilityId);
                                                });
    if (!self || !deleted)
        co_return;
    if (self->m_availabilityFacilityId == id)
        self->closeAvailability();
    if (self->m_selectedTypeId)
        fireAndForget(self->loadFacilities(*self->m_selectedTypeId), "[Facilities]");
}

// Replaced cards remain children of the body until their deferred deletion. Right after a redraw
// of three types findChildren sees six cards; the "gone" mark leaves the three current ones.
QList<FacilityTypeCard*> OwnerFacilitiesScreen::typeCards() const
{
    QList<FacilityTypeCard*> out;
    for (FacilityTypeCard* c : m_typesBody->findChildren<FacilityTypeCard*>())
        if (!c->property("gone").toBool())
            out.append(c);
    return out;
}

QList<FacilityRow*> OwnerFacilitiesScreen::facilityRows() const
{
    QList<FacilityRow*> out;
    for (FacilityRow* r : m_facilitiesBody->findChildren<FacilityRow*>())
        if (!r->property("gone").toBool())
            out.append(r);
    return out;
}

void OwnerFacilitiesScreen::renderTypes()
{
    // The marks must be set before the new cards join the body, or the new ones would be marked
    // too and vanish from typeCards.
    for (FacilityTypeCard* c : m_typesBody->findChildren<FacilityTypeCard*>())
        c->setProperty("gone", true);
    if (m_activityTypes.isEmpty()) {
        facilitiesReplaceBody(m_typesBody, facilityEmptyCard(QStringLiteral("Nessun tipo di attività"),
                                                             QStringLiteral("Clicca \"+ Nuovo\" per iniziare"), true,
                                                             QStringLiteral("facilitiesTypesEmpty")));
        return;
    }
    auto* wrap = new QWidget;
    auto* flow = new BannerFlowLayout(wrap, 12, 12);
    QPointer<OwnerFacilitiesScreen> self = this;
    for (const QJsonObject& type : m_activityTypes) {
        // Ids are compared in text form, so a numeric 7 and a text "7" count as the same type.
        const bool selected =
            m_selectedTypeId && facilities::idText(type.value(QLatin1String("id"))) == *m_selectedTypeId;
        auto* card = new FacilityTypeCard(type, selected, wrap);
        flow->addWidget(card);
        // The record is captured by value, since m_activityTypes can be replaced while the card is
        // shown. Selecting redraws the cards during this very call, and the captured record
        // survives it because the old card is only deleted later.
        connect(card, &FacilityTypeCard::selectRequested, this, [self, type] {
            if (self)
                self->selectActivityType(type);
        });
        connect(card, &FacilityTypeCard::editRequested, this, [self, type] {
            if (self)
                self->showActivityTypeModal(type);
        });
        connect(card, &FacilityTypeCard::deleteRequested, this, [self, type] {
            if (self)
                fireAndForget(self->deleteActivityType(type), "[Facilities]");
        });
    }
    facilitiesReplaceBody(m_typesBody, wrap);
}

void OwnerFacilitiesScreen::renderFacilities()
{
    // Visible as long as a type is selected, even one with an empty id or name; the title then
    // falls back to "Strutture".
    m_facilitiesSection->setVisible(m_selectedTypeId.has_value());
    const QString name = m_selectedTypeName.value_or(QString());
    m_facilitiesHeader->setTitle(name.isEmpty() ? QStringLiteral("Strutture") : name);
    for (FacilityRow* r : m_facilitiesBody->findChildren<FacilityRow*>())
        r->setProperty("gone", true);
    // This also covers the wait for an answer, because selecting a type empties the list first.
    if (m_facilities.isEmpty()) {
        facilitiesReplaceBody(m_facilitiesBody, facilityEmptyCard(QStringLiteral("Nessuna struttura"), {}, false,
                                                                  QStringLiteral("facilitiesListEmpty")));
        return;
    }
    auto* list = new QWidget;
    auto* col = new QVBoxLayout(list);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    QPointer<OwnerFacilitiesScreen> self = this;
    for (const QJsonObject& facility : m_facilities) {
        auto* row = new FacilityRow(facility, list);
        col->addWidget(row);
        // Each row carries its own copy of the record, so a reload that replaces m_facilities does
        // not affect an action started from an older row.
        connect(row, &FacilityRow::hoursRequested, this, [self, facility] {
            if (self)
                fireAndForget(self->openAvailability(facility), "[Facilities]");
        });
        connect(row, &FacilityRow::editRequested, this, [self, facility] {
            if (self)
                self->showFacilityModal(facility);
        });
        connect(row, &FacilityRow::deleteRequested, this, [self, facility] {
            if (self)
                fireAndForget(self->deleteFacility(facility), "[Facilities]");
        });
    }
    facilitiesReplaceBody(m_facilitiesBody, list);
}

void OwnerFacilitiesScreen::renderHours()
{
    m_hoursSection->setVisible(m_showAvailability && m_availabilityFacilityId.has_value());
}

void OwnerFacilitiesScreen::renderBookings()
{
    m_bookingsEmpty->setVisible(m_bookings.isEmpty());
    m_bookingsList->setVisible(!m_bookings.isEmpty());
    // Called for an empty list too, so the hidden list does not hold on to earlier bookings.
    m_bookingsList->setBookings(m_bookings);
}

void OwnerFacilitiesScreen::arrange(bool wide)
{
    // The first call has to pass even if wide equals the initial m_wide, which is what m_arranged
    // is for. Later calls with an unchanged width class return here, so dragging the window edge
    // does not reset margins and titles at every step.
    if (m_arranged && wide == m_wide)
        return;
    m_arranged = true;
    m_wide = wide;
    const int margin = wide ? 32 : 16;
    m_contentCol->setContentsMargins(margin, margin, margin, margin);
    m_caption->setVisible(wide);
    m_wideTitle->setVisible(wide);
    m_narrowTitle->setVisible(!wide);
    m_narrowCaption->setVisible(!wide);
}

void OwnerFacilitiesScreen::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Runs on every resize; arrange itself filters out those that do not cross the breakpoint.
    arrange(layoutbreakpoint::isDesktop(this));
}
