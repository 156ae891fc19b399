#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ProviderContainer;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class PrimaryButton;

// The invitation of a user who already has an account: find him by his full username or
// e-mail, choose the plan offered, add a message, send. Messages go to the caller's screen.
class InviteExistingUserSheet : public QWidget {
    Q_OBJECT
public:
    InviteExistingUserSheet(ProviderContainer& ref, QWidget* callerContext, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    QLabel* searchMessage() const { return m_searchMessage; }
    QList<QWidget*> resultTiles() const;
    QList<QWidget*> planRows() const;
    QPlainTextEdit* messageField() const { return m_message; }
    PrimaryButton* sendButton() const { return m_send; }
    std::optional<QJsonObject> selectedUser() const { return m_selectedUser; }
    std::optional<QString> selectedPlanId() const { return m_selectedPlanId; }
    bool isLoadingPlans() const { return m_loadingPlans; }
    bool isSearching() const { return m_searching; }

    QCoro::Task<> search();
    QCoro::Task<> send();
    // "Cambia": back to the search with its text and results.
    void changeUser();

    // "Impossibile inviare l'invito" unless the answer's detail tells why.
    static QString humanizeError(const std::exception_ptr& error);
    // "€39.90 / month", "€39.90", "—".
    static QString priceLine(const QJsonObject& plan);

private:
    QCoro::Task<> loadPlans();
    void rebuild();
    QWidget* resultTile(const QJsonObject& user);
    QWidget* planRow(const QJsonObject& plan);

    ProviderContainer& m_ref;
    QPointer<QWidget> m_caller;
    QLabel* m_title;
    QLabel* m_subtitle;
    QWidget* m_searchStep;
    QLineEdit* m_search;
    QLabel* m_searchMessage;
    QVBoxLayout* m_results;
    QWidget* m_confirmStep;
    QLabel* m_userName;
    QVBoxLayout* m_plansColumn;
    QPlainTextEdit* m_message;
    PrimaryButton* m_send;
    QJsonArray m_resultList;
    QJsonArray m_plans;
    std::optional<QJsonObject> m_selectedUser;
    std::optional<QString> m_selectedPlanId;
    std::optional<QString> m_plansError;
    bool m_loadingPlans = true;
    bool m_searching = false;
    bool m_sending = false;
    quint64 m_searchTicket = 0;
};

// Opens the sheet over context; ends when it closes.
QCoro::Task<> showInviteExistingUserSheet(QWidget* context, ProviderContainer& ref);

// The wizard's violet link "Già su Corvanta? Cerca e invita"; a tap runs onTap.
QWidget* registrationInviteShortcut(QWidget* parent, std::function<void()> onTap);
