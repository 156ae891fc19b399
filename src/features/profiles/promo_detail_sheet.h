#pragma once

#include <QColor>
#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <memory>
#include <vector>

class ArmedTimer;
class ProviderContainer;
class QLabel;
class QPushButton;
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

// The offer's coupon: "CODICE", the code in the accent colour and a copy icon. A tap puts the
// code on the clipboard and shows a green check mark for 2 s; each tap runs its own 2 s, so a
// second tap a second later does not keep the mark any longer.
class CouponChip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCopiedMs = 2000;
    CouponChip(ProviderContainer& ref, QString code, QColor accent, QWidget* parent = nullptr);
    ~CouponChip() override;

    QString code() const { return m_code; }
    bool isCopied() const { return m_copied; }
    void copy();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    struct Reset {
        std::unique_ptr<ArmedTimer> timer;
        bool fired = false;
    };
    ProviderContainer& m_ref;
    QString m_code;
    QColor m_accent;
    bool m_copied = false;
    std::vector<std::unique_ptr<Reset>> m_resets;
};

// The full view of a pinned or promotional post: style badge and countdown, text, the offer
// (coupon, prices, packages, apply to the next renewal), the author and two actions.
class PromoDetailSheet : public QWidget {
    Q_OBJECT
public:
    // context: the widget the sheet was opened over (the chat opens there after it closes).
    PromoDetailSheet(ProviderContainer& ref, QJsonObject post, QWidget* context, QWidget* parent = nullptr);
    ~PromoDetailSheet() override;

    bool isOpeningChat() const { return m_openingChat; }
    bool isApplying() const { return m_applying; }
    bool isApplied() const { return m_applied; }
    // The minute tick of a promotion, event or quest (none for other posts) and its redraws.
    bool isTicking() const { return bool(m_tick); }
    int tickRedraws() const { return m_tickRedraws; }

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
    std::unique_ptr<ArmedTimer> m_tick;
    int m_tickRedraws = 0;
    bool m_openingChat = false;
    bool m_applying = false;
    bool m_applied = false;
};

// Opens the sheet over context and completes when it closes.
QCoro::Task<> showPromoDetailSheet(QWidget* context, ProviderContainer& ref, QJsonObject post);

// Puts the promotion and event sheets into the intent slots the banner links and showcases use.
void installProfileDetailSheets(ProviderContainer& container, IntentSheets& sheets);
