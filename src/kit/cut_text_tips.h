#pragma once

#include <QList>
#include <QPair>
#include <QRectF>
#include <QString>

#include <optional>

class QEvent;
class QFontMetricsF;
class QWidget;

// The texts a painted widget drew cut with an ellipsis, each with its full text, so that a
// tooltip over one shows it whole. The widget clears it at the start of each paint.
class CutTextTips {
public:
    void clear() { m_cut.clear(); }
    // text as it fits rect's width; remembered with rect when it had to be cut.
    QString fit(const QFontMetricsF& metrics, const QString& text, const QRectF& rect);
    // The full text of a cut one under pos.
    std::optional<QString> at(const QPointF& pos) const;
    // Answers widget's tooltip event: the full text under the pointer, or no tooltip.
    bool handle(QWidget* widget, QEvent* event) const;
    const QList<QPair<QRectF, QString>>& cut() const { return m_cut; }

private:
    QList<QPair<QRectF, QString>> m_cut;
};
