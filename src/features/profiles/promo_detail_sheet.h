#pragma once

#include <QColor>
#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <exception>

class ProviderContainer;
class QLabel;
class QPushButton;
class QTimer;
struct IntentSheets;

namespace promodetail {

// "€49", "€49.50", "$12.50": "$" for "usd" in any case, "€" for anything else or none.
QString fmtPrice(double amount, const QString& currency = {});
// "-<v>%" for a percentage (the default), "-€<v>" otherwise; v truncated to a whole number.
QString discountPill(const QJsonObject& offer);
// "/mese", "/3 mesi", "/4 mesi", "/anno" or "" for a package's interval.
QString packageSuffix(const QString& interval);
// "Visita la palestra" for a post of the gym, else "Visita il profilo".
QString profileCtaLabel(const QJsonObject& post);
bool isGymPost(const QJsonObject& post);
// real_author_id, else author_id; "" without either.
QString authorTarget(const QJsonObject& post);
// The text of a refused or failed apply-to-renewal.
QString renewalErrorText(const std::exception_ptr& error);

} // namespace promodetail

// The full view of a pinned or promotional post: style badge and countdown, text, the offer
// (coupon, prices, packages, apply to the next renewal), the author and two actions.
class PromoDetailSheet : public QWidget {
    Q_OBJECT
public:
    // context: the widget the sheet was opened over (the chat opens there after it closes).
    PromoDetailSheet(ProviderContainer& ref, QJsonObject post, QWidget* context, QWidget* parent = nullptr);

    bool isOpeningChat() const { return m_openingChat; }
    bool isApplying() const { return m_applying; }
    bool isApplied() const { return m_applied; }

Q_SIGNALS:
    void closeRequested();
    void chatFinished();
    void applyFinished();

private:
    QWidget* buildContent();
    QWidget* buildOffer(const QJsonObject& offer, const QColor& accent);
    QWidget* buildPlanCard(const QJsonObject& plan, const QColor& accent);
    QWidget* buildTrainerCard(const QJsonObject& trainer, const QColor& accent);
    QWidget* buildCoupon(const QString& code, const QColor& accent);
    QWidget* buildActionBar();
    void renderMeta();
    void renderApplyButton();
    void openProfile();
    QCoro::Task<> openChat();
    QCoro::Task<> apply();

    ProviderContainer& m_ref;
    QJsonObject m_post;
    QPointer<QWidget> m_context;
    QColor m_accent;
    QString m_offerId;
    QLabel* m_meta = nullptr;
    QPushButton* m_contact = nullptr;
    QPushButton* m_apply = nullptr;
    QTimer* m_tick = nullptr;
    bool m_openingChat = false;
    bool m_applying = false;
    bool m_applied = false;
};

// Opens the sheet over context and completes when it closes.
QCoro::Task<> showPromoDetailSheet(QWidget* context, ProviderContainer& ref, QJsonObject post);

// Puts the promotion and event sheets into the intent slots the banner links and showcases use.
void installProfileDetailSheets(ProviderContainer& container, IntentSheets& sheets);
