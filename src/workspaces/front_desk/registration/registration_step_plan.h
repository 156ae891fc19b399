#pragma once

#include <QWidget>

class GlassCard;
class QLabel;
class QPushButton;
class QVBoxLayout;
class RegistrationDraft;

// The step "Piano": one card per plan, or the registration without a subscription.
class RegistrationPlanStep : public QWidget {
    Q_OBJECT
public:
    RegistrationPlanStep(RegistrationDraft* draft, QWidget* parent = nullptr);
    QList<GlassCard*> planCards() const { return m_cards; }
    QLabel* emptyLabel() const { return m_empty; }
    QPushButton* skipButton() const { return m_skip; }

private:
    void sync();
    void rebuildCards();

    RegistrationDraft* m_draft;
    QVBoxLayout* m_cardsColumn;
    QLabel* m_empty;
    QPushButton* m_skip;
    QList<GlassCard*> m_cards;
    QByteArray m_plansShown;
};

// The step "Riepilogo": the rows of the summary and, with a plan, the payment method.
class RegistrationSummaryStep : public QWidget {
    Q_OBJECT
public:
    RegistrationSummaryStep(RegistrationDraft* draft, QWidget* parent = nullptr);
    // The value shown on the row named label; empty when there is no such row.
    QString rowValue(const QString& label) const;
    QStringList rowLabels() const;
    GlassCard* paymentOption(const QString& key) const;
    QWidget* paymentPart() const { return m_paymentPart; }

private:
    GlassCard* makePaymentOption(const QString& key, const QString& glyph, const QString& label);
    void sync();

    RegistrationDraft* m_draft;
    QVBoxLayout* m_rows;
    QWidget* m_paymentPart;
    GlassCard* m_cash;
    GlassCard* m_terminal;
};
