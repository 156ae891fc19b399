#pragma once

#include "core/platform/provider_decl.h"
#include "core/platform/realtime_client.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class FacilityBookingsList;
class FacilityHoursEditor;
class FacilityRow;
class FacilitySectionHeader;
class FacilityTypeCard;
class OwnerGymTitle;
class OwnerService;
class PullRefreshArea;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

// The owner's "Strutture": the gym's activity types, the facilities of the selected type, the
// opening hours of one facility and the upcoming bookings, which follow new bookings live
// (channel "owner-facilities": an insert on "facility_bookings" reads the bundle again).
// Wide (a window above 1024) the caption over "Gestione Strutture" on the left; narrow the
// gradient "Strutture" centred. A new active gym after the first reads the bundle again, forced.
class OwnerFacilitiesScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kChannel = "owner-facilities";

    explicit OwnerFacilitiesScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~OwnerFacilitiesScreen() override;

    // "loading" until the first bundle load ends (either way), then "content".
    QString shownView() const;
    bool isWideLayout() const { return m_wide; }

    void loadAll(bool forceRefresh);
    void selectActivityType(const QJsonObject& type);
    // The facilities back chevron: no type selected, the hours closed.
    void deselectActivityType();
    void closeAvailability();
    QCoro::Task<> openAvailability(QJsonObject facility);
    void showActivityTypeModal(std::optional<QJsonObject> type = std::nullopt);
    void showFacilityModal(std::optional<QJsonObject> facility = std::nullopt);
    QCoro::Task<> deleteActivityType(QJsonObject type);
    QCoro::Task<> deleteFacility(QJsonObject facility);

    const QList<QJsonObject>& activityTypes() const { return m_activityTypes; }
    const QList<QJsonObject>& facilityList() const { return m_facilities; }
    const QList<QJsonObject>& bookings() const { return m_bookings; }
    std::optional<QString> selectedTypeId() const { return m_selectedTypeId; }
    std::optional<QString> lastGymId() const { return m_lastGymId; }
    bool isAvailabilityShown() const { return m_showAvailability; }

    QList<FacilityTypeCard*> typeCards() const;
    QList<FacilityRow*> facilityRows() const;
    QWidget* facilitiesSection() const { return m_facilitiesSection; }
    QWidget* hoursSection() const { return m_hoursSection; }
    FacilitySectionHeader* facilitiesHeader() const { return m_facilitiesHeader; }
    FacilitySectionHeader* hoursHeader() const { return m_hoursHeader; }
    FacilitySectionHeader* typesHeader() const { return m_typesHeader; }
    FacilityHoursEditor* hoursEditor() const { return m_hours; }
    FacilityBookingsList* bookingsList() const { return m_bookingsList; }
    PullRefreshArea* pullArea() const { return m_pull; }
    QLabel* titleLabel() const;
    RealtimeChannel* bookingsChannel() const { return m_bookingsChannel; }
    // How many loads of the facilities of a type have finished (applied or not).
    int facilityLoads() const { return m_facilityLoads; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void start();
    void subscribeToBookings();
    void onGymChanged(const std::optional<QString>& gym);
    void applyBundle(const QJsonObject& bundle);
    QCoro::Task<> loadFacilities(QString typeId);
    void arrange(bool wide);
    void renderTypes();
    void renderFacilities();
    void renderBookings();
    void renderHours();
    void snack(const QString& text);
    // Asks "Eliminare "<name>"?" and sends the request with the record's id; true when deleted.
    QCoro::Task<bool> confirmDelete(QString title, QJsonObject record,
                                    std::function<QCoro::Task<>(OwnerService&, QString)> request);

    ProviderContainer& m_container;
    bool m_loading = true;
    bool m_listening = false;
    bool m_wide = false;
    bool m_arranged = false;
    QList<QJsonObject> m_activityTypes;
    QList<QJsonObject> m_facilities;
    QList<QJsonObject> m_bookings;
    std::optional<QString> m_selectedTypeId;
    std::optional<QString> m_selectedTypeName;
    std::optional<QString> m_availabilityFacilityId;
    bool m_showAvailability = false;
    std::optional<QString> m_lastGymId;
    QPointer<RealtimeChannel> m_bookingsChannel;
    quint64 m_facilitiesSeq = 0;
    int m_facilityLoads = 0;

    QStackedWidget* m_views;
    PullRefreshArea* m_pull;
    QVBoxLayout* m_contentCol;
    QLabel* m_caption;
    QLabel* m_wideTitle;
    OwnerGymTitle* m_narrowTitle;
    QLabel* m_narrowCaption;
    FacilitySectionHeader* m_typesHeader;
    QWidget* m_typesBody;
    QWidget* m_facilitiesSection;
    FacilitySectionHeader* m_facilitiesHeader;
    QWidget* m_facilitiesBody;
    QWidget* m_hoursSection;
    FacilitySectionHeader* m_hoursHeader;
    FacilityHoursEditor* m_hours;
    QWidget* m_bookingsEmpty;
    FacilityBookingsList* m_bookingsList;
};
