#pragma once

#include "core/utils/ordered_json.h"
#include "features/records/record_widgets.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class PrimaryButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class RecordsOps;

namespace clientrecord {
// "Inserimento manuale" and the other platforms' names; any other value as it comes.
QString sourcePlatformLabel(const QString& value);
// A status whose lower-case form starts with "da emettere" marks a placeholder.
bool isPendingStatus(const QString& status);
} // namespace clientrecord

// The client's membership cards; owner and staff may issue and edit them.
class TessereSection : public clientrecord::RecordCard {
    Q_OBJECT
public:
    TessereSection(const QJsonArray& tessere, bool mayEdit, QString clientId, std::shared_ptr<RecordsOps> ops,
                   std::function<void()> changed, QWidget* parent = nullptr);

private:
    QCoro::Task<> openSheet(std::optional<QJsonObject> card);

    QString m_clientId;
    std::shared_ptr<RecordsOps> m_ops;
    std::function<void()> m_changed;
};

// One card: number, season, body and discipline, expiry and policy; a tap shows the details.
class TesseraCard : public clientrecord::RecordPanel {
    Q_OBJECT
public:
    TesseraCard(const QJsonObject& card, bool mayEdit, QWidget* parent = nullptr);
    bool isExpanded() const { return m_expanded; }

Q_SIGNALS:
    void editRequested(const QJsonObject& card);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QJsonObject m_card;
    QWidget* m_details;
    QLabel* m_arrow;
    bool m_expanded = false;
};

// Already issued ("Inserisci esistente") or still to be issued ("Da emettere").
class TesseraModeToggle : public QWidget {
    Q_OBJECT
public:
    enum Mode { existing, pending };
    explicit TesseraModeToggle(QWidget* parent = nullptr);
    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    QAbstractButton* segment(Mode mode) const;

Q_SIGNALS:
    void chosen(TesseraModeToggle::Mode mode);

private:
    QAbstractButton* m_segments[2];
    Mode m_mode = existing;
};

// Registers a card or edits one; closes with the saved card, or with nothing.
class EmitTesseraSheet : public QWidget {
    Q_OBJECT
public:
    EmitTesseraSheet(QString clientId, std::optional<QJsonObject> card, std::shared_ptr<RecordsOps> ops,
                     QWidget* parent = nullptr);
    bool isLoading() const { return m_loading; }
    bool isSubmitting() const { return m_submitting; }
    std::optional<QString> loadError() const { return m_loadError; }
    std::optional<QString> submitError() const { return m_submitError; }
    TesseraModeToggle::Mode mode() const { return m_mode; }
    QLineEdit* field(const QString& key) const;
    QComboBox* bodyCombo() const { return m_body; }
    QComboBox* statusCombo() const { return m_status; }
    // The request body as the form stands, in the sent key order.
    OJson buildBody() const;

    QCoro::Task<> submit();

private:
    QCoro::Task<> bootstrap();
    void buildForm();
    void render();

    QString m_clientId;
    std::optional<QJsonObject> m_card;
    std::shared_ptr<RecordsOps> m_ops;
    QJsonArray m_registry;
    std::optional<QString> m_chosenCode;
    QString m_currentSeason;
    QString m_statusValue = QStringLiteral("Attiva");
    TesseraModeToggle::Mode m_mode = TesseraModeToggle::existing;
    bool m_loading = true;
    bool m_submitting = false;
    std::optional<QString> m_loadError;
    std::optional<QString> m_submitError;
    QStackedWidget* m_pages;
    QLabel* m_loadErrorLabel;
    QWidget* m_form = nullptr;
    QToolButton* m_close;
    TesseraModeToggle* m_toggle = nullptr;
    QLabel* m_modeHint = nullptr;
    QComboBox* m_body = nullptr;
    QLabel* m_bodyError = nullptr;
    QWidget* m_numberBox = nullptr;
    QLabel* m_numberError = nullptr;
    QLabel* m_expiryLabel = nullptr;
    QWidget* m_statusBox = nullptr;
    QComboBox* m_status = nullptr;
    QLabel* m_submitErrorLabel = nullptr;
    PrimaryButton* m_button = nullptr;
    QHash<QString, QLineEdit*> m_fields;
};
