/*
 * Shortens texts while painting and records the cut ones, then matches positions against those
 * records. Lookups go in the order of recording, so the first match wins where rects overlap.
 */
#include "kit/cut_text_tips.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

QString CutTextTips::fit(const QFontMetricsF& metrics, const QString& text, const QRectF& rect)
{
    const QString shown =
        metrics.elidedText(text, Qt::ElideRight, std::max<qreal>(0, rect.width()));
    if (shown != text)
        m_cut.append({rect, text});
    return shown;
}

std::optional<QString> CutTextTips::at(const QPointF& pos) const
{
    for (const auto& [rect, text] : m_cut)
        if (rect.contains(pos))
            return text;
    return std::nullopt;
}

bool CutTextTips::handle(QWidget* widget, QEvent* event) const
{
    if (!widget || !event || event->type() != QEvent::ToolTip)
        return false;
    auto* help = static_cast<QHelpEvent*>(event);
    for (const auto& [rect, text] : m_cut)
        if (rect.contains(help->pos())) {
            QToolTip::showText(help->globalPos(), text, widget, rect.toAlignedRect());
            return true;
        }
    // Away from any cut text an open tip is taken down. The result is still true, because the
    // tooltip request has been dealt with.
    QToolTip::hideText();
    event->ignore();
    return true;
}
