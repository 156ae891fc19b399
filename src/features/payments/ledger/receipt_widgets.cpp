/*
 * Provides the widgets that show a payment's fiscal receipt and the buttons that fetch or open it.
 * The receipt block is built once from its arguments, creates the status pill when there is a
 * status to show, and collapses to nothing without a number. The action column keeps one busy
 * flag: a click starts the download coroutine, which raises the flag, awaits the callback and
 * lowers it again, and that flag drives the button's text, icon and ring. The two other buttons
 * exist just when a callback was given for them.
 */
#include "features/payments/ledger/receipt_widgets.h"

#include "core/platform/provider_container.h"
#include "core/theme/ledger_palette.h"
#include "core/theme/theme.h"
#include "features/payments/checkout/checkout_glyph.h"
#include "features/payments/ledger/ledger_format.h"
#include "kit/icons/download_icon.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Colours are written with their alpha (HexArgb), because a plain name() would turn
// Qt::transparent into solid black. The disabled rule repeats the text colour so that the label
// does not fade while the button is busy.
QString receiptButtonStyle(const QColor& fill, const QColor& textColor, const QColor& border)
{
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 12px;"
                          " padding: 10px 14px; font-size: 14px; font-weight: 600; }"
                          "QPushButton:disabled { color: %2; }")
        .arg(fill.name(QColor::HexArgb), textColor.name(QColor::HexArgb), border.name(QColor::HexArgb));
}

// Paints at twice the size and marks the pixmap with a device pixel ratio of 2, so the glyph stays
// sharp on dense screens. A size of 18 gives 36 by 36 pixels, yet the painter still works in 18 by
// 18 units.
QIcon receiptGlyphIcon(CheckoutGlyphKind kind, int size, const QColor& color)
{
    QPixmap pm(size * 2, size * 2);
    pm.setDevicePixelRatio(2);
    // A new pixmap holds undefined pixels, so it has to be cleared before painting.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    CheckoutGlyph::paint(p, QRectF(0, 0, size, size), kind, color);
    p.end();
    return QIcon(pm);
}

} // namespace

// Text and colour are looked up once and stay fixed for the widget's life. The font is set on the
// widget so that sizeHint() measures with the same one paintEvent() draws with.
AdeStatusPill::AdeStatusPill(QString status, QWidget* parent) : QWidget(parent)
{
    const ledger::TintedLabel l = ledger::adeStatusPill(status);
    m_text = l.text;
    m_color = l.color;
    setFont(AppTheme::font(10, 700));
}

QSize AdeStatusPill::sizeHint() const
{
    const QFontMetrics fm(font());
    // Leaves 7 pixels at each side and 3 above and below: a text 40 wide and 12 high gives 54 by
    // 18.
    return {fm.horizontalAdvance(m_text) + 14, fm.height() + 6};
}

void AdeStatusPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::withOpacity(m_color, 0.12));
    // A radius of half the height turns both ends into half circles at whatever size the layout
    // gives.
    p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    p.setPen(m_color);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, m_text);
}

FiscalReceiptBlock::FiscalReceiptBlock(QString number, std::optional<QString> date,
                                       std::optional<QString> fiscalStatus,
                                       std::optional<QString> adeStatus, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("fiscalReceiptBlock"));
    const QString trimmed = number.trimmed();
    // A number made of spaces counts as blank too. Returning here leaves m_empty true, the pill
    // null and the label list empty, so texts() gives an empty list.
    if (trimmed.isEmpty()) {
        setFixedSize(0, 0);
        return;
    }
    m_empty = false;
    // The selector uses the object name because QLabel is itself a QFrame: a rule for the type
    // would draw the background and border around the labels inside as well.
    setStyleSheet(QStringLiteral("#fiscalReceiptBlock { background: %1; border: 1px solid %2; border-radius: 12px; }")
                      .arg(AppColors::withOpacity(LedgerPalette::green, 0.08).name(QColor::HexArgb),
                           AppColors::withOpacity(LedgerPalette::green, 0.45).name(QColor::HexArgb)));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(4);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(new CheckoutGlyph(CheckoutGlyphKind::receipt, 16, LedgerPalette::green, this));
    QLabel* title =
        StyledText::label(QStringLiteral("SCONTRINO FISCALE"), 11, 700, LedgerPalette::green, this);
    head->addWidget(title);
    // Labels are appended in the order they are laid out, which is the order texts() returns. The
    // pill is not among them.
    m_labels.append(title);
    head->addStretch();
    if (adeStatus && !adeStatus->isEmpty()) {
        m_pill = new AdeStatusPill(*adeStatus, this);
        head->addWidget(m_pill);
    }
    col->addLayout(head);
    QLabel* num =
        StyledText::label(QStringLiteral("N. ") + trimmed, 20, 700, AppColors::text, this);
    num->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(num);
    m_labels.append(num);
    if (date && !date->isEmpty()) {
        QLabel* when =
            StyledText::label(QStringLiteral("Emesso il ") + ledger::formatFiscalDate(*date), 12,
                              400, LedgerPalette::grey, this);
        col->addWidget(when);
        m_labels.append(when);
    }
    // Just the exact value "voided" adds this line; a missing or different status shows nothing.
    if (fiscalStatus && *fiscalStatus == QLatin1String("voided")) {
        QLabel* voided =
            StyledText::label(QStringLiteral("ANNULLATO"), 11, 700, LedgerPalette::grey, this);
        col->addWidget(voided);
        m_labels.append(voided);
    }
}

QStringList FiscalReceiptBlock::texts() const
{
    QStringList out;
    for (QLabel* l : m_labels)
        out.append(l->text());
    return out;
}

ReceiptActions::ReceiptActions(Download onDownload, Open onOpenOriginal, Open onOpenStripe, QWidget* parent)
    : QWidget(parent), m_onDownload(std::move(onDownload))
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    m_download = new QPushButton(QStringLiteral("Scarica PDF"), this);
    m_download->setObjectName(QStringLiteral("receiptDownload"));
    m_download->setCursor(Qt::PointingHandCursor);
    m_download->setStyleSheet(receiptButtonStyle(AppColors::primary, AppColors::onPrimary, AppColors::primary));
    m_download->setIcon(downloadIcon(18, AppColors::onPrimary));
    // The ring lies on top of the button through a layout of its own, at the left where the icon
    // is otherwise drawn. setBusy() swaps the two.
    auto* ringRow = new QHBoxLayout(m_download);
    ringRow->setContentsMargins(14, 0, 0, 0);
    m_ring = new ProgressRing(16, 2, AppColors::onPrimary, m_download);
    ringRow->addWidget(m_ring, 0, Qt::AlignLeft | Qt::AlignVCenter);
    ringRow->addStretch();
    m_ring->hide();
    QPointer<ReceiptActions> self = this;
    // A click has no caller that could await the task, so fireAndForget takes it over, including
    // the failure that handleDownload() throws again.
    connect(m_download, &QPushButton::clicked, this, [self] {
        if (self)
            fireAndForget(self->handleDownload(), "[Receipt]");
    });
    col->addWidget(m_download);
    // An empty callback means no button, and originalButton() then returns null, so callers must
    // check it. The same holds for the Stripe button below.
    if (onOpenOriginal) {
        m_original = new QPushButton(QStringLiteral("Apri ricevuta originale"), this);
        m_original->setObjectName(QStringLiteral("receiptOriginal"));
        m_original->setIcon(receiptGlyphIcon(CheckoutGlyphKind::check, 18, LedgerPalette::green));
        m_original->setStyleSheet(receiptButtonStyle(Qt::transparent, LedgerPalette::green, LedgerPalette::green));
        connect(m_original, &QPushButton::clicked, this, std::move(onOpenOriginal));
        col->addWidget(m_original);
    }
    if (onOpenStripe) {
        m_stripe = new QPushButton(QStringLiteral("Apri ricevuta su Stripe"), this);
        m_stripe->setObjectName(QStringLiteral("receiptStripe"));
        m_stripe->setIcon(receiptGlyphIcon(CheckoutGlyphKind::external, 18, LedgerPalette::indigo));
        m_stripe->setStyleSheet(receiptButtonStyle(Qt::transparent, LedgerPalette::indigo, LedgerPalette::indigo));
        connect(m_stripe, &QPushButton::clicked, this, std::move(onOpenStripe));
        col->addWidget(m_stripe);
    }
}

// The flag and the button change before the signal goes out, so a listener that asks isBusy()
// already gets the new value.
void ReceiptActions::setBusy(bool busy)
{
    m_busy = busy;
    m_download->setEnabled(!busy);
    m_download->setText(busy ? QStringLiteral("Generazione...") : QStringLiteral("Scarica PDF"));
    m_download->setIcon(busy ? QIcon() : downloadIcon(18, AppColors::onPrimary));
    m_ring->setVisible(busy);
    Q_EMIT busyChanged(busy);
}

QCoro::Task<> ReceiptActions::handleDownload()
{
    // A second call during a download ends quietly, without an error and without waiting for the
    // first.
    if (m_busy)
        co_return;
    QPointer<ReceiptActions> self = this;
    // Copied into the coroutine because the widget may be deleted while the download is suspended,
    // and the member would go with it.
    const Download download = m_onDownload;
    setBusy(true);
    // The exception is held back so that success and failure both pass through the reset below.
    std::exception_ptr failure;
    try {
        co_await download();
    } catch (...) {
        failure = std::current_exception();
    }
    // Past the await the widget may be gone, so it is reached through the guarded pointer. The
    // failure is passed on either way.
    if (self)
        self->setBusy(false);
    if (failure)
        std::rethrow_exception(failure);
}
