/*
 * Draws the ledger's list of transactions from an answer whose rows stay undecoded until they are
 * needed. setRows() takes the shared answer and prepares one empty slot per row; rowAt() fills a
 * slot on its first use, and both data() and the delegate's paint() read through it, so scrolling
 * decodes only what it shows. The delegate lays out a row from both ends towards the middle: icon
 * and text from the left, button and amount from the right. The chip painter and menuButtonRect()
 * also serve the panel, so their measures must stay in step with it.
 */
#include "features/payments/ledger/lumora_data_summary.h"
#include "features/payments/ledger/ledger_row_paint.h"

#include "core/models/auth_state.h"
#include "core/net/api_client.h"
#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/platform/url_opener.h"
#include "core/state/core_providers.h"
#include "core/state/url_opener_provider.h"
#include "core/theme/ledger_palette.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "features/live/websocket_service.h"
#include "features/payments/checkout/checkout_glyph.h"
#include "features/payments/fiscal/fiscal_print_registry.h"
#include "features/payments/fiscal/fiscal_providers.h"
#include "features/payments/fiscal/local_printer_service.h"
#include "features/payments/ledger/receipt_pdf.h"
#include "features/payments/ledger/receipt_widgets.h"
#include "features/payments/ledger/refund_dialog.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/gym_provider.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/progress_ring.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

// A small icon per source, drawn in a square.
void paintLedgerSourceIcon(QPainter& p, const QRectF& box, ledger::SourceIcon icon, const QColor& color)
{
    // The saved state brings back the caller's pen and brush, which the shapes below change.
    p.save();
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // An inset of a fifth on each side: the delegate's 28 px square leaves 16.8 px for the line.
    // The card and receipt glyphs below take the whole box instead.
    const QRectF r = box.adjusted(box.width() * 0.2, box.height() * 0.2, -box.width() * 0.2, -box.height() * 0.2);
    switch (icon) {
    case ledger::SourceIcon::undo: {
        QPainterPath path;
        path.moveTo(r.left() + r.width() * 0.3, r.top() + r.height() * 0.25);
        path.lineTo(r.left(), r.top() + r.height() * 0.5);
        path.lineTo(r.left() + r.width() * 0.3, r.top() + r.height() * 0.75);
        path.moveTo(r.left(), r.top() + r.height() * 0.5);
        // arcTo() first joins the arrow's tip to the arc's start with a straight line, which draws
        // the shaft. The start is the top of the ellipse (90 degrees) and the sweep of -180 runs
        // clockwise round the right side to its bottom.
        path.arcTo(QRectF(r.left() + r.width() * 0.1, r.top() + r.height() * 0.5, r.width() * 0.9, r.height() * 0.5), 90, -180);
        p.drawPath(path);
        break;
    }
    case ledger::SourceIcon::banknotes:
        p.drawRoundedRect(r.adjusted(0, r.height() * 0.2, 0, -r.height() * 0.2), 2, 2);
        p.drawEllipse(r.center(), r.width() * 0.14, r.width() * 0.14);
        break;
    case ledger::SourceIcon::pointOfSale:
        p.drawRoundedRect(r.adjusted(r.width() * 0.15, 0, -r.width() * 0.15, 0), 2, 2);
        p.drawRect(QRectF(r.left() + r.width() * 0.3, r.top() + r.height() * 0.15, r.width() * 0.4, r.height() * 0.25));
        break;
    case ledger::SourceIcon::bank:
        p.drawPolyline(QPolygonF({QPointF(r.left(), r.top() + r.height() * 0.35), QPointF(r.center().x(), r.top()),
                                  QPointF(r.right(), r.top() + r.height() * 0.35)}));
        for (int i = 0; i < 3; ++i) {
            // Three columns at 20%, 50% and 80% of the width.
            const qreal x = r.left() + r.width() * (0.2 + 0.3 * i);
            p.drawLine(QPointF(x, r.top() + r.height() * 0.45), QPointF(x, r.bottom() - r.height() * 0.1));
        }
        p.drawLine(QPointF(r.left(), r.bottom()), QPointF(r.right(), r.bottom()));
        break;
    case ledger::SourceIcon::card:
        CheckoutGlyph::paint(p, box, CheckoutGlyphKind::card, color);
        break;
    case ledger::SourceIcon::receipt:
        CheckoutGlyph::paint(p, box, CheckoutGlyphKind::receipt, color);
        break;
    }
    p.restore();
}

// A tinted chip; returns its width.
int paintLedgerChip(QPainter& p, int x, int centreY, const QString& text, const QColor& color)
{
    // The width is the text plus 5 px on either side, and the 16 px height is centred on centreY.
    // LedgerSourceChipLabel works out the same width beforehand, so this font and the 10 px must
    // change in both places. Font, pen and brush stay changed on return: a caller sets its own
    // before drawing on.
    const QFont f = AppTheme::font(9, 700);
    p.setFont(f);
    const int w = QFontMetrics(f).horizontalAdvance(text) + 10;
    const QRect chip(x, centreY - 8, w, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::withOpacity(color, 0.12));
    p.drawRoundedRect(chip, 4, 4);
    p.setPen(color);
    p.drawText(chip, Qt::AlignCenter, text);
    return w;
}

// ---- model

void LedgerRowsModel::setRows(std::shared_ptr<const ledger::PayoutsAnswer> answer, bool ownerMode)
{
    // The slots are cleared before they are resized: a resize alone would keep the descriptions
    // made from the previous answer. The reset around it tells the view that its indexes and row
    // count no longer hold. A null answer gives an empty list.
    beginResetModel();
    m_answer = std::move(answer);
    m_owner = ownerMode;
    m_described.clear();
    m_described.resize(size_t(m_answer ? m_answer->rowCount() : 0));
    endResetModel();
}

// Describes a row on first request and keeps the result. The reference points into a heap object
// owned by the slot, so it holds until the next setRows() and no longer; whoever needs the row
// beyond a reload copies it. A row out of range throws from at().
const ledger::LedgerRow& LedgerRowsModel::rowAt(int row) const
{
    std::unique_ptr<ledger::LedgerRow>& slot = m_described.at(size_t(row));
    if (!slot)
        slot = std::make_unique<ledger::LedgerRow>(ledger::describeRow(m_answer->row(row), m_answer->refundedIds(), m_owner));
    return *slot;
}

// Counts the slots, not the answer's rows, so that an index the view may ask for always has a slot
// in rowAt(). Under a valid parent there is nothing, as the list is flat.
int LedgerRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_described.size());
}

// Gives only the description and the tooltip; the delegate takes the remaining fields straight
// from rowAt().
QVariant LedgerRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ledger::LedgerRow& r = rowAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return r.description;
    case Qt::ToolTipRole:
        return r.hasActions() ? QVariant(QStringLiteral("Azioni")) : QVariant();
    default:
        return {};
    }
}

// ---- delegate

QRect LedgerRowDelegate::menuButtonRect(const QRect& rowRect)
{
    // Expects the row's rectangle already inset by 4 px on both sides, as paint() and the panel's
    // eventFilter() pass it. For a 400 px row at 0 the inset right edge is 395, so the button
    // covers x 365 to 392. A different inset in one of the two callers would move the clickable
    // area off the drawn dots.
    return {rowRect.right() - 30, rowRect.center().y() - 14, 28, 28};
}

void LedgerRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The cast is unchecked: the view must use LedgerRowsModel directly, with no proxy model
    // between them.
    const auto* model = static_cast<const LedgerRowsModel*>(index.model());
    const ledger::LedgerRow& r = model->rowAt(index.row());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect.adjusted(4, 0, -4, 0);
    if (option.state & QStyle::State_MouseOver)
        p->fillRect(option.rect, AppColors::white(0.03));
    const ledger::SourceChip chip = ledger::sourceChipInfo(r.source, r.storno);
    const QRectF square(rect.left(), rect.center().y() - 14, 28, 28);
    p->setPen(Qt::NoPen);
    p->setBrush(AppColors::withOpacity(chip.color, 0.10));
    p->drawRoundedRect(square, 7, 7);
    paintLedgerSourceIcon(*p, square, chip.icon, chip.color);

    const int left = rect.left() + 38;
    // Room for the dots or the link glyph at the right end, or just a margin when the row has
    // neither.
    const int trailing = (r.hasActions() || !r.receiptUrl.isEmpty()) ? 34 : 4;
    const QFont amountFont = AppTheme::font(14, 700);
    const QString amount = r.amountText();
    const int amountW = QFontMetrics(amountFont).horizontalAdvance(amount) + 8;
    // The amount gets its full width and the texts share what is left. In a 400 px row with a
    // button and an amountW of 60, textRight is 395 - 34 - 60 = 301, and the title runs from 42 to
    // 301 before it is elided.
    const int textRight = rect.right() - trailing - amountW;

    const QFont titleFont = AppTheme::font(13, 600);
    p->setFont(titleFont);
    p->setPen(AppColors::text);
    p->drawText(QRect(left, rect.top() + 7, textRight - left, 18), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(titleFont).elidedText(r.description, Qt::ElideRight, textRight - left));

    // x moves on by each chip's width and a 4 px gap. Chips are not shortened; the date takes the
    // space after them and is left out once they reach textRight.
    int x = left;
    const int chipsY = rect.top() + 35;
    x += paintLedgerChip(*p, x, chipsY, chip.label, chip.color) + 4;
    if (r.refunded)
        x += paintLedgerChip(*p, x, chipsY, QStringLiteral("RIMBORSATO"), LedgerPalette::red) + 4;
    if (!r.fiscalStatus.isEmpty()) {
        const ledger::TintedLabel fiscal = ledger::fiscalChip(r.fiscalStatus, r.fiscalNumber);
        if (!fiscal.text.isEmpty())
            x += paintLedgerChip(*p, x, chipsY, fiscal.text, fiscal.color) + 4;
    }
    if (!r.dateText.isEmpty() && x < textRight) {
        const QFont small = AppTheme::font(11, 400);
        p->setFont(small);
        p->setPen(AppColors::textSecondary);
        p->drawText(QRect(x + 2, chipsY - 8, textRight - x - 2, 16), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(small).elidedText(r.dateText, Qt::ElideRight, textRight - x - 2));
    }

    p->setFont(amountFont);
    p->setPen(r.amountColor());
    p->drawText(QRect(textRight, rect.top(), amountW, rect.height()), Qt::AlignRight | Qt::AlignVCenter, amount);

    // The dots win over the link glyph. The glyph is only a sign: a click on such a row opens the
    // receipt sheet like a click elsewhere in it.
    const QRect button = menuButtonRect(rect);
    if (r.hasActions()) {
        p->setPen(Qt::NoPen);
        p->setBrush(AppColors::textSecondary);
        for (int i = -1; i <= 1; ++i)
            p->drawEllipse(QPointF(button.center().x(), button.center().y() + i * 5.5), 1.8, 1.8);
    } else if (!r.receiptUrl.isEmpty()) {
        CheckoutGlyph::paint(*p, QRectF(button.center().x() - 7, button.center().y() - 7, 14, 14),
                             CheckoutGlyphKind::external, AppColors::textHint);
    }
    p->setPen(QPen(AppColors::white(0.06), 1));
    p->drawLine(rect.left(), option.rect.bottom(), rect.right(), option.rect.bottom());
    p->restore();
}

// The height is the same for each row, which the list's uniform item sizes rely on and from which
// the panel computes the height of the whole list.
QSize LedgerRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), kLedgerRowHeight};
}
