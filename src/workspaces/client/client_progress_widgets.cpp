#include "workspaces/client/client_progress_widgets.h"

#include "core/theme/theme.h"
#include "kit/progress_ring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace progressui {

QLabel* text(const QString& text, const QColor& color, int px, int weight, QWidget* parent, const QString& name)
{
    auto* l = new QLabel(text, parent);
    if (!name.isEmpty())
        l->setObjectName(name);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent;")
                         .arg(color.name(QColor::HexArgb))
                         .arg(px)
                         .arg(weight));
    return l;
}

QWidget* card(QWidget* parent, QVBoxLayout** column, const QString& name)
{
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }")
                         .arg(name, AppColors::white(0.04).name(QColor::HexArgb),
                              AppColors::white(0.08).name(QColor::HexArgb)));
    *column = new QVBoxLayout(w);
    (*column)->setContentsMargins(16, 14, 16, 14);
    (*column)->setSpacing(8);
    return w;
}

void clear(QVBoxLayout* box)
{
    while (QLayoutItem* item = box->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
}

QWidget* spinner(QWidget* parent, int minHeight)
{
    auto* holder = new QWidget(parent);
    if (minHeight > 0)
        holder->setFixedHeight(minHeight);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, minHeight > 0 ? 0 : 24, 0, minHeight > 0 ? 0 : 24);
    auto* ring = new ProgressRing(24, 2.5, AppColors::primary, holder);
    ring->setObjectName(QStringLiteral("progressSpinner"));
    row->addWidget(ring, 0, Qt::AlignCenter);
    return holder;
}

} // namespace progressui
