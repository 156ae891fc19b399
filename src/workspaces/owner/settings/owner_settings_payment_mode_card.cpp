// The payment mode card of the owner settings.
#include "workspaces/owner/settings/owner_settings_screen.h"

#include "core/platform/provider_container.h"
#include "core/theme/settings_palette.h"
#include "core/theme/theme.h"
#include "core/utils/ordered_json.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/styled_text.h"
#include "workspaces/owner/owner_service.h"
#include "workspaces/owner/owner_service_provider.h"
#include "workspaces/owner/settings/owner_settings_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// One tappable option: radio mark, icon, title over description and fee note.
class PaymentModeOption : public QFrame {
public:
    // Fixes the look for the widget's lifetime, so a changed selection needs a new option. The row
    // of icon and texts is added from outside by buildPaymentModeCard.
    PaymentModeOption(const QString& value, bool selected, std::function<void()> onTap, QWidget* parent)
        : QFrame(parent)
        , m_onTap(std::move(onTap))
    {
        // The style sheets below select by this name. QLabel is also a QFrame, so a bare QFrame
        // rule would draw the border and background around the labels inside too.
        setObjectName(QStringLiteral("paymentModeOption"));
        setProperty("value", value);
        setProperty("selected", selected);
        setCursor(Qt::PointingHandCursor);
        const QColor accent = AppColors::primary;
        // HexArgb keeps the alpha channel, which a plain name() would drop, turning the faint tint
        // into a solid fill. The accent border is opaque and needs no alpha.
        setStyleSheet(selected ? QStringLiteral("QFrame#paymentModeOption { background: %1; border: 1.5px solid %2;"
                                                " border-radius: 12px; }")
                                     .arg(AppColors::withOpacity(accent, 0.10).name(QColor::HexArgb), accent.name())
                               : QStringLiteral("QFrame#paymentModeOption { background: %1; border: 1px solid %2;"
                                                " border-radius: 12px; }")
                                     .arg(AppColors::white(0.03).name(QColor::HexArgb),
                                          AppColors::white(0.08).name(QColor::HexArgb)));
    }
    // Acts on release, not on press, so a press that is dragged off the option before letting go
    // does nothing.
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // An empty m_onTap makes the option inert; the card relies on this while a save is
        // pending.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap) {
            // Not from inside the event: the tap may rebuild the sheet holding this option.
            auto tap = m_onTap;
            // The timer is bound to the parent and runs a copy of the callback, so the tap still
            // works if only this option has been deleted. If the parent is destroyed first, Qt
            // drops the call.
            QTimer::singleShot(0, this->parent(), [tap] { tap(); });
        }
        QFrame::mouseReleaseEvent(e);
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

// Draws the card from m_state.paymentMode and m_pay.savingPaymentMode as they are at the time of
// the call. Later changes appear only when the card is built again, which is why savePaymentMode
// refreshes after changing them.
QWidget* OwnerSettingsScreen::buildPaymentModeCard()
{
    // Filled in by settingsui::card through the pointer argument; everything below is stacked into
    // this layout.
    QVBoxLayout* col = nullptr;
    QFrame* card = settingsui::card(nullptr, &col);
    card->setProperty("cardTitle", QStringLiteral("Modalità Pagamento"));
    col->addWidget(settingsui::sectionTitle(QStringLiteral("Modalità Pagamento"), card));
    col->addWidget(StyledText::label(
        QStringLiteral("Scegli come la palestra incassa i pagamenti. Puoi cambiare "
                       "modalità in qualsiasi momento — i pagamenti già registrati "
                       "rimangono."),
        12, 400, AppColors::grey500, card, StyledText::Option::wrap));
    struct ModeRow {
        const char* value;
        const char* title;
        const char* description;
        const char* fee;
        const char* icon;
    };
    // The first field of each row is the value sent as payment_mode. savePaymentMode accepts just
    // these two strings, so a new row would do nothing on tap until its value is allowed there as
    // well.
    static const ModeRow modes[] = {
        {"stripe", "Stripe (online + automatico)",
         "I clienti pagano con carta nell'app. I rinnovi degli abbonamenti partono in automatico. Riceviamo "
         "direttamente sul tuo conto bancario via Stripe Connect.",
         "Commissione Stripe: ~1.5% + €0.25 per carta (più economico con SEPA Direct Debit).", "diamonds"},
        {"manual", "Manuale (POS bancario / contanti / bonifico)",
         "Usi il tuo POS, contanti o bonifico. L'app tiene solo traccia: ad ogni pagamento ti chiede \"Il pagamento è "
         "andato a buon fine?\" e tu confermi. I rinnovi degli abbonamenti compaiono in una lista \"Rinnovi da "
         "registrare\".",
         "Nessuna commissione dall'app — paghi solo quanto richiesto dal tuo POS / banca.", "document"},
    };
    QPointer<OwnerSettingsScreen> self = this;
    for (const ModeRow& m : modes) {
        const QString value = QString::fromLatin1(m.value);
        // If the stored mode matches neither value, both options are drawn unselected.
        const bool selected = m_state.paymentMode == value;
        std::function<void()> tap;
        // While a save is pending tap stays empty, so neither option reacts until the card is
        // rebuilt.
        if (!m_pay.savingPaymentMode)
            tap = [self, value] {
                // The tap runs later from the event loop, when the screen may already be gone, so
                // the guard is checked at that moment.
                if (self)
                    fireAndForget(self->savePaymentMode(value), "[Settings]");
            };
        auto* option = new PaymentModeOption(value, selected, tap, card);
        auto* row = new QHBoxLayout(option);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(12);
        // One colour for radio mark and icon keeps both in step with the selection.
        const QColor tint = selected ? AppColors::primary : AppColors::grey500;
        auto* radio = new QLabel(selected ? QStringLiteral("◉") : QStringLiteral("○"), option);
        radio->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; border: none;").arg(tint.name()));
        row->addWidget(radio, 0, Qt::AlignTop);
        row->addWidget(new IconsaxIcon(QString::fromLatin1(m.icon), 22, tint, option), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto* title = new QLabel(QString::fromUtf8(m.title), option);
        title->setWordWrap(true);
        title->setFont(AppTheme::font(14, 700));
        title->setStyleSheet(QStringLiteral("color: %1; border: none;")
                                 .arg(selected ? AppColors::text.name() : AppColors::grey500.name()));
        texts->addWidget(title);
        auto* description = StyledText::label(QString::fromUtf8(m.description), 12, 400,
                                              AppColors::grey500, option, StyledText::Option::wrap);
        // setStyleSheet replaces the whole sheet, so the label's existing rules are read back and
        // extended; otherwise its colour and size rules could be lost.
        description->setStyleSheet(description->styleSheet() + QStringLiteral(" border: none;"));
        texts->addWidget(description);
        auto* fee = StyledText::label(QString::fromUtf8(m.fee), 11, 400, AppColors::grey500, option,
                                      StyledText::Option::wrap);
        // font() gives read-only access, so a copy is made italic and set again, which keeps
        // family and size.
        QFont italic = fee->font();
        italic.setItalic(true);
        fee->setFont(italic);
        fee->setStyleSheet(fee->styleSheet() + QStringLiteral(" border: none;"));
        texts->addWidget(fee);
        row->addLayout(texts, 1);
        col->addWidget(option);
    }
    // Follows the local mode, not the server's confirmation: it can appear as soon as "manual" is
    // tapped and goes away again if the save fails and the mode is rolled back.
    if (m_state.paymentMode == QLatin1String("manual")) {
        auto* notice = new QFrame(card);
        notice->setObjectName(QStringLiteral("manualModeNotice"));
        notice->setStyleSheet(QStringLiteral("QFrame#manualModeNotice { background: %1; border: 1px solid %2;"
                                             " border-radius: 10px; }")
                                  .arg(AppColors::withOpacity(AppColors::warning, 0.08).name(QColor::HexArgb),
                                       AppColors::withOpacity(AppColors::warning, 0.30).name(QColor::HexArgb)));
        auto* row = new QHBoxLayout(notice);
        row->setContentsMargins(12, 10, 12, 10);
        row->addWidget(new IconsaxIcon(QStringLiteral("notification"), 16, AppColors::warning, notice), 0, Qt::AlignTop);
        auto* text = new QLabel(QStringLiteral("Modalità manuale attiva: l'integrazione Stripe è disabilitata. I "
                                               "clienti non possono pagare online dall'app."),
                                notice);
        text->setWordWrap(true);
        text->setStyleSheet(QStringLiteral("color: %1; border: none; font-size: 12px;").arg(AppColors::warning.name()));
        row->addWidget(text, 1);
        col->addWidget(notice);
    }
    return card;
}

// Switches the mode locally first, then posts it and undoes the switch on failure. The mode is
// taken by value so that the coroutine owns its copy across the suspension.
QCoro::Task<> OwnerSettingsScreen::savePaymentMode(QString mode)
{
    // Unknown values end here, before local state or the server is touched.
    if (mode != QLatin1String("stripe") && mode != QLatin1String("manual"))
        co_return;
    // Tapping the option already selected ends here without a request. The flag check also catches
    // a tap that was queued before another save began, since the empty callback only protects
    // options built afterwards.
    if (mode == m_state.paymentMode || m_pay.savingPaymentMode)
        co_return;
    // Needed for the rollback, because the next line overwrites the only other copy held here.
    const QString previous = m_state.paymentMode;
    m_state.paymentMode = mode;
    m_pay.savingPaymentMode = true;
    // Called before the request, so the new selection can show without waiting for the reply.
    refreshActiveSheet();
    QPointer<OwnerSettingsScreen> self = this;
    // An empty result means the setting was saved; otherwise it holds the error text to show.
    const std::optional<QString> failure = co_await postGymSetting(QStringLiteral("payment_mode"), mode);
    // Checked before any member is used again, as the screen may have been closed during the
    // request.
    if (!self)
        co_return;
    if (failure) {
        // Going from "stripe" to "manual" with a failed post puts "stripe" back, and the refresh
        // at the end redraws the old choice.
        m_state.paymentMode = previous;
        snack(QStringLiteral("Errore: ") + *failure);
    } else {
        loadAll(true);
    }
    // Reset on both outcomes and ahead of the refresh; a card built with the flag still set would
    // have options without a tap action.
    m_pay.savingPaymentMode = false;
    refreshActiveSheet();
}
