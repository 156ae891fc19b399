#pragma once

#include "core/utils/ordered_json.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class GenderSegment;
class ProvinceDropdown;
class PrimaryButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class RecordsOps;

// Corrects a client's personal data, residence and identity document; sends only what changed
// in one request and closes with true after a save, false when closed or nothing changed.
class AnagraficaEditSheet : public QWidget {
    Q_OBJECT
public:
    AnagraficaEditSheet(QString clientId, const QJsonObject& anagrafica, const QJsonObject& document,
                        std::shared_ptr<RecordsOps> ops, QWidget* parent = nullptr);

    // The fifteen keys and their texts when the sheet opened, untrimmed.
    const QList<QPair<QString, QString>>& initialValues() const { return m_initial; }
    // The changed keys with their new texts, in the order of the initial values.
    OJson buildPayload() const;
    std::optional<QString> selection(const QString& key) const { return m_selection.value(key); }
    bool isSaving() const { return m_saving; }
    std::optional<QString> errorText() const { return m_error; }
    QLineEdit* field(const QString& key) const { return m_fields.value(key); }

    QCoro::Task<> save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> pickDate(QString key);
    void tapGender(const QString& value);
    void render();
    void closeWith(bool saved);

    QString m_clientId;
    std::shared_ptr<RecordsOps> m_ops;
    QList<QPair<QString, QString>> m_initial;
    QHash<QString, QLineEdit*> m_fields;
    QHash<QString, std::optional<QString>> m_selection;
    GenderSegment* m_male;
    GenderSegment* m_female;
    ProvinceDropdown* m_birthProvince;
    ProvinceDropdown* m_province;
    QComboBox* m_docType;
    QWidget* m_errorBox;
    QLabel* m_errorLabel;
    QToolButton* m_close;
    QList<QWidget*> m_actions;
    PrimaryButton* m_saveButton;
    bool m_saving = false;
    bool m_picking = false;
    std::optional<QString> m_error;
};
