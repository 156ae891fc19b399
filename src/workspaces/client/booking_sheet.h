#pragma once

#include <QPointer>
#include <QWidget>

#include "workspaces/client/booking_wizard.h"
class ProviderContainer;
struct IntentSheets;

// Where the booking wizard shows: over the whole window of its parent, either dimmed around a
// centred panel (wide windows) or as the page itself (narrow ones). A tap on the dimming
// closes it.
class BookingWizardHost : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStripWidth = 100;
    static constexpr int kPanelWidth = 480;
    static constexpr int kPanelHeight = 560;

    BookingWizardHost(BookingWizard* wizard, bool wide, QWidget* parent);

    bool isWide() const { return m_wide; }
    BookingWizard* wizard() const { return m_wizard; }
    QRect panelRect() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QPointer<BookingWizard> m_wizard;
    bool m_wide;
};

// Puts the wizard into the intent sheets the home, dashboard, shell, notifications and
// banners open it through.
void installBookAppointmentSheet(ProviderContainer& container, IntentSheets& sheets);
