#pragma once

#include "core/platform/provider_decl.h"
#include "features/updates/auto_update_service.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>

class QGraphicsOpacityEffect;
class QLabel;
class PrimaryButton;
class SecondaryButton;
class UpdateProgressBar;

// The update service of this installation: the feed folder from the settings, the running
// version from the application, packages into the temporary folder, the installed updater.
extern const Provider<AutoUpdateService> autoUpdateServiceProvider;

// How long after the first frame the start-up check waits.
inline constexpr int kUpdateCheckDelayMs = 3000;

// The sheet that offers an update: "Aggiorna ora" downloads and hands it to the updater, which
// restarts the application; on failure the sheet says so and stays.
class UpdateSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kFailedText =
        "Aggiornamento fallito. L'app riproverà al prossimo avvio.";

    UpdateSheet(UpdateInfo info, std::shared_ptr<AutoUpdateService> service,
                QWidget* parent = nullptr);

    bool isApplying() const { return m_applying; }
    double progress() const { return m_progress; }
    QString errorText() const { return m_error; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> runApply();
    void refresh();
    void showProgress();
    QWidget* buildHeader();

    UpdateInfo m_info;
    std::shared_ptr<AutoUpdateService> m_service;
    bool m_applying = false;
    double m_progress = 0.0;
    QString m_error;
    QObject* m_watchedSheet = nullptr;

    QLabel* m_message;
    UpdateProgressBar* m_bar;
    QLabel* m_percent;
    QLabel* m_errorLabel;
    SecondaryButton* m_later;
    QGraphicsOpacityEffect* m_laterFade;
    PrimaryButton* m_now;
};

// Opens the update sheet over context's window; ends when it closes.
QCoro::Task<> showUpdateAvailableSheet(QWidget* context, UpdateInfo info,
                                       std::shared_ptr<AutoUpdateService> service);

// The start-up offer: waits delayMs, checks the feed and, when there is a newer package and
// context still exists, awaits the update sheet over it. Call it once per start.
QCoro::Task<> checkForUpdateAndOffer(ProviderContainer& container, QWidget* context,
                                     int delayMs = kUpdateCheckDelayMs);
