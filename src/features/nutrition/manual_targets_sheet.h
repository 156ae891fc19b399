#pragma once

#include <QCoroTask>
#include <QWidget>

class ProviderContainer;
class PrimaryButton;
class QLineEdit;

// The sheet in which a client without a diet types his daily targets; closes with true after
// a save.
class ManualTargetsSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSnackMs = 4000;
    static constexpr int kMaxWhole = 1000000;

    explicit ManualTargetsSheet(ProviderContainer& container, QWidget* parent = nullptr);
    bool isSaving() const { return m_saving; }
    // Validates and sends; nothing while a save runs.
    void save();

private:
    QCoro::Task<> send(int calories, int protein, int carbs, int fat);
    void setSaving(bool saving);
    QWidget* field(QLineEdit* edit, const QString& label, const QString& unit, const QColor& colour);
    void showMessage(const QString& text);

    ProviderContainer& m_container;
    QLineEdit* m_calories;
    QLineEdit* m_protein;
    QLineEdit* m_carbs;
    QLineEdit* m_fat;
    PrimaryButton* m_button;
    bool m_saving = false;
};
