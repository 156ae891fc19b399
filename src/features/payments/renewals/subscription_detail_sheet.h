#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ProviderContainer;
class QLabel;
class QLineEdit;
class QPushButton;
class RenewalDeskOps;

// The member's subscription at a glance with the desk's actions on it: the phone number, the
// renewal wizard, the chat and, for an expired membership, a WhatsApp message. The sheet works on
// the row the opening list holds (shared with it: a phone edit is seen there too) and never calls
// onRenewed itself; the renewal wizard does after a renewal.
class SubscriptionDetailSheet : public QWidget {
    Q_OBJECT
public:
    SubscriptionDetailSheet(ProviderContainer& ref, QWidget* context,
                            std::shared_ptr<QJsonObject> member, std::function<void()> onRenewed,
                            QWidget* parent = nullptr);

    const QJsonObject& client() const { return *m_member; }
    std::optional<QString> phone() const { return m_phone; }

    // "In Scadenza · 1 giorno rimasto".
    static QString statusLine(const QJsonObject& member);
    // The first two characters of the name in capitals.
    static QString initials(const QString& name);
    // The state's label and colour by bucket.
    static QString bucketLabel(const QString& bucket);
    static QColor bucketColor(const QString& bucket);

    QCoro::Task<> editPhoneDialog();
    QCoro::Task<> openRenewal();
    QCoro::Task<> openChat();
    QCoro::Task<> openWhatsApp();

private:
    void rebuild();
    void closeSheet();

    ProviderContainer& m_ref;
    QPointer<QWidget> m_context;
    std::shared_ptr<RenewalDeskOps> m_ops;
    std::shared_ptr<QJsonObject> m_member;
    std::function<void()> m_onRenewed;
    std::optional<QString> m_phone;
    QWidget* m_content = nullptr;
};

// The phone dialog: the field, "Annulla" and "Salva"; closes with the saved number (trimmed).
class MemberPhoneDialog : public QWidget {
    Q_OBJECT
public:
    MemberPhoneDialog(std::shared_ptr<RenewalDeskOps> ops, QString memberId, QString current,
                      QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    QString errorText() const;
    bool isSaving() const { return m_saving; }

private:
    QCoro::Task<> save();

    std::shared_ptr<RenewalDeskOps> m_ops;
    QString m_memberId;
    QLineEdit* m_field;
    QLabel* m_error;
    QPushButton* m_cancel;
    QPushButton* m_save;
    bool m_saving = false;
};

QCoro::Task<> showSubscriptionDetailSheet(QWidget* context, ProviderContainer& ref,
                                          std::shared_ptr<QJsonObject> member,
                                          std::function<void()> onRenewed);
