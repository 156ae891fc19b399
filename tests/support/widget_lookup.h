#pragma once

#include "kit/app_overlay.h"

#include <QAbstractButton>
#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace testutil {

// A button under root, shown with it, whose text holds text; nullptr when there is none.
inline QAbstractButton* visibleButton(QWidget* root, const QString& text)
{
    if (!root)
        return nullptr;
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(root) && b->text().contains(text))
            return b;
    return nullptr;
}

// The texts of the labels under root shown with it.
inline QStringList visibleLabels(QWidget* root)
{
    QStringList out;
    if (root)
        for (QLabel* l : root->findChildren<QLabel*>())
            if (l->isVisibleTo(root))
                out << l->text();
    return out;
}

// The content of the first open sheet of the overlay that is a T.
template <typename T> T* sheetContentOf(OverlayHost* overlay)
{
    for (AppSheet* s : overlay->sheets())
        if (auto* t = qobject_cast<T*>(s->content()))
            return t;
    return nullptr;
}

} // namespace testutil
