#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <exception>

class ProviderContainer;
class QAbstractButton;
class QLabel;
class QPlainTextEdit;

// True for the backend's refusal to edit a workout the trainer made: HTTP 403 whose detail
// (or text body) starts with "trainer_locked".
bool isTrainerLockedError(std::exception_ptr error);

// The sheet in which the client asks his trainer to change a locked workout.
class PlanChangeRequestSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSnackMs = 4000;

    PlanChangeRequestSheet(ProviderContainer& container, QString title, QString workoutId,
                           QWidget* parent = nullptr);
    bool isSending() const { return m_sending; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> send();
    void setSending(bool sending);

    ProviderContainer& m_container;
    QString m_workoutId;
    bool m_sending = false;
    QPlainTextEdit* m_field;
    QAbstractButton* m_cancel;
    QAbstractButton* m_send;
};

// Opens the sheet over context's window; true when the request was sent, false when the sheet
// was closed without sending.
QCoro::Task<bool> showPlanChangeRequestSheet(QWidget* context, ProviderContainer& container,
                                             QString title, QString workoutId);
