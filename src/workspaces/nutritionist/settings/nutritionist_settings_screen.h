#pragma once

#include "kit/draggable_sheet_frame.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QStringList>
#include <QWidget>

class LoadedArea;
class PrimaryButton;
class ProviderContainer;
class PullRefreshArea;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace nutrisettings {
// The six specialties offered: value stored, label shown.
struct Specialty {
    QString value;
    QString label;
};
const QList<Specialty>& specialties();
// The stored specialties as chosen values: a text cut at commas (pieces trimmed, empty ones
// dropped) or a list of texts, in order, without repeats.
QStringList chosenSpecialties(const QJsonValue& stored);
// The header's name: "name", else the signed-in username, else "Nutrizionista".
QString headerName(const QJsonObject& data, const QString& username);
} // namespace nutrisettings

// The nutritionist's settings: who he is, his public profile, his availability, the payment
// account and fiscal data, feedback, sign-out and account deletion.
class NutritionistSettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit NutritionistSettingsScreen(ProviderContainer& container, QWidget* parent = nullptr);

    // "shimmer", "error" or "content".
    QString shownState() const;
    QString headerNameText() const;
    QString headerInitialText() const;
    QString errorText() const;
    // The tile with that title (null when none).
    QPushButton* tile(const QString& title) const;
    QStringList sectionTitles() const;

    QWidget* showEditProfileSheet();
    QWidget* showAvailabilityPage();
    QCoro::Task<> signOut();

Q_SIGNALS:
    // The sign-out ended (the login page asked for).
    void signedOut();

private:
    void onData();
    QWidget* buildContent();

    ProviderContainer& m_container;
    std::optional<QJsonObject> m_data;
    QString m_error;
    PullRefreshArea* m_area = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_name = nullptr;
    QWidget* m_avatarHost = nullptr;
    QVBoxLayout* m_avatarBox = nullptr;
    QString m_initial;
    QList<QPushButton*> m_tiles;
    QStringList m_sections;
};

// The edit-profile sheet: the bio and the chosen specialties (an ordered set), "Salva" once.
class NutriEditProfileSheet : public DraggableSheetFrame {
    Q_OBJECT
public:
    NutriEditProfileSheet(ProviderContainer& container, const QJsonObject& data, QWidget* parent = nullptr);
    QPlainTextEdit* bioField() const { return m_bio; }
    QStringList chosen() const { return m_chosen; }
    QList<QPushButton*> chips() const { return m_chips; }
    PrimaryButton* saveButton() const { return m_save; }
    bool isSaving() const { return m_saving; }
    void toggle(const QString& value);
    QCoro::Task<> save();

private:
    void refresh();

    ProviderContainer& m_container;
    QStringList m_chosen;
    bool m_saving = false;
    QPlainTextEdit* m_bio = nullptr;
    QList<QPushButton*> m_chips;
    PrimaryButton* m_save = nullptr;
};
