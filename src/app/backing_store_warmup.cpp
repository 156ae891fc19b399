#include "app/backing_store_warmup.h"

#include <QBackingStore>
#include <QImage>
#include <QRegion>
#include <QWidget>

#include <unistd.h>

BackingStoreWarmUp::BackingStoreWarmUp(QWidget* window)
{
    QBackingStore* store = window ? window->backingStore() : nullptr;
    if (!store || window->size().isEmpty())
        return;
    // The size the first paint asks for (the repaint manager resizes only when it differs).
    store->resize(window->size());
    // The device is valid between beginPaint and endPaint; the raster store's image stays
    // where it is until the store is resized.
    store->beginPaint(QRegion());
    auto* image = dynamic_cast<QImage*>(store->paintDevice());
    uchar* bits = image && !image->isNull() ? image->bits() : nullptr;
    const qsizetype bytes = bits ? image->sizeInBytes() : 0;
    store->endPaint();
    if (!bits || bytes <= 0)
        return;
    m_thread = std::thread([bits, bytes] {
        const long page = sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096;
        volatile uchar* p = bits;
        for (qsizetype at = 0; at < bytes; at += page)
            p[at] = 0;
    });
}

BackingStoreWarmUp::~BackingStoreWarmUp()
{
    join();
}

void BackingStoreWarmUp::join()
{
    if (m_thread.joinable())
        m_thread.join();
}
