#pragma once

#include "core/platform/provider_container.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class PrimaryButton;
class QLineEdit;

// The weight in one step: the number typed (20 to 300 kg, comma or point) goes to the client's
// profile and the client data is read again.
class LogWeightDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinKg = 20;
    static constexpr double kMaxKg = 300;

    LogWeightDialog(ProviderContainer& ref, QWidget* context, QWidget* parent = nullptr);

    // The typed weight when it reads as a number in range; nothing otherwise.
    static std::optional<double> weightOf(const QString& text);

    QLineEdit* field() const { return m_field; }
    PrimaryButton* saveButton() const { return m_save; }
    bool isSaving() const { return m_saving; }

    QCoro::Task<> save();

private:
    ProviderContainer& m_ref;
    QPointer<QWidget> m_context;
    QLineEdit* m_field;
    PrimaryButton* m_save;
    bool m_saving = false;
};

// Opens the dialog over context and returns at once.
void showLogWeightDialog(QWidget* context, ProviderContainer& ref);
