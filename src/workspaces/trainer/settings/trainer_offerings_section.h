#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class ProviderContainer;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace offerings {
// The editor's chips: value and label, in order.
QList<std::pair<QString, QString>> intervals();
// "/mese", "/trim.", "/quadr.", "/anno"; "" for another value.
QString intervalSuffix(const QString& interval);
// The refusal of a typed title and price, or nothing when they can be sent.
std::optional<QString> validationError(const QString& title, const QString& priceText);
} // namespace offerings

// The plans the trainer sells: a tile each, "Nuovo Piano", the editor sheet.
class OfferingsSection : public QWidget {
    Q_OBJECT
public:
    explicit OfferingsSection(ProviderContainer& ref, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    std::optional<QJsonArray> offerings() const { return m_offerings; }
    QCoro::Task<> load();
    // Opens the editor for a new plan (no existing) or for that plan; returns the sheet's content.
    class OfferingEditor* showEditor(std::optional<QJsonObject> existing = std::nullopt);

Q_SIGNALS:
    void loaded();

private:
    void rebuild();
    QWidget* buildOfferingTile(const QJsonObject& offering, QWidget* parent);

    ProviderContainer& m_ref;
    bool m_loading = true;
    std::optional<QJsonArray> m_offerings;
    QVBoxLayout* m_list = nullptr;
    QWidget* m_listBox = nullptr;
    quint64 m_loadTicket = 0;
    quint64 m_shownTicket = 0;
};

// The editor of one plan, inside its sheet.
class OfferingEditor : public QWidget {
    Q_OBJECT
public:
    OfferingEditor(ProviderContainer& ref, std::optional<QJsonObject> existing, QPointer<OfferingsSection> section,
                   QWidget* parent = nullptr);

    QLineEdit* titleField() const { return m_title; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    QLineEdit* priceField() const { return m_price; }
    QCheckBox* activeSwitch() const { return m_active; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* deleteButton() const { return m_delete; }
    QString interval() const { return m_interval; }
    bool isSaving() const { return m_saving; }
    void chooseInterval(const QString& value);
    QList<QPushButton*> intervalChips() const { return m_chips; }

    QCoro::Task<> save();
    QCoro::Task<> remove();

Q_SIGNALS:
    void writeEnded();

private:
    void setSaving(bool saving);
    void snack(const QString& text, bool red);

    ProviderContainer& m_ref;
    std::optional<QJsonObject> m_existing;
    QPointer<OfferingsSection> m_section;
    QString m_interval;
    bool m_saving = false;
    QLineEdit* m_title = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QLineEdit* m_price = nullptr;
    QCheckBox* m_active = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_delete = nullptr;
    QList<QPushButton*> m_chips;
};
