/*
 * Jumps the running one-pass animations beside a widget's graphics effect to their end, so a test
 * need not wait for them.
 */
#include "support/entrances.h"

#include <QGraphicsEffect>
#include <QVariantAnimation>
#include <QWidget>

namespace testutil {

void finishEntrances(QWidget* root)
{
    if (!root)
        return;
    // Animations set to loop are left running.
    for (QGraphicsEffect* e : root->findChildren<QGraphicsEffect*>())
        if (auto* host = qobject_cast<QWidget*>(e->parent()))
            for (QVariantAnimation* a :
                 host->findChildren<QVariantAnimation*>(QString(), Qt::FindDirectChildrenOnly))
                if (a->state() == QAbstractAnimation::Running && a->loopCount() == 1)
                    a->setCurrentTime(a->duration());
}

} // namespace testutil
