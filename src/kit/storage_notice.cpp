/*
 * Shows a warning strip while the sync queue reports that it cannot store. The queue's signal and
 * one call from the constructor both lead to follow, which builds the label when first needed and
 * switches the visibility.
 */
#include "kit/storage_notice.h"

#include "core/platform/provider_container.h"
#include "core/state/offline_providers.h"
#include "core/store/sync_queue.h"
#include "core/theme/theme.h"
#include "kit/styled_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

StorageNotice::StorageNotice(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_queue(container.read(syncQueueProvider))
{
    setObjectName(QStringLiteral("storageNotice"));
    hide();
    // Without a queue there is nothing to follow, so the strip stays hidden.
    if (!m_queue)
        return;
    connect(m_queue.get(), &SyncQueue::canStoreChanged, this, &StorageNotice::follow);
    // What the queue knows so far, without opening its store.
    follow(m_queue->canStore());
}

QString StorageNotice::text() const
{
    return m_text ? m_text->text() : QString();
}

void StorageNotice::follow(bool canStore)
{
    // The label and its layout are made together and once; later changes only show or hide the
    // strip, since a widget takes just one layout.
    if (!canStore && !m_text) {
        m_text = new QLabel(QString::fromUtf8(kText), this);
        m_text->setObjectName(QStringLiteral("storageNoticeText"));
        m_text->setTextFormat(Qt::PlainText);
        m_text->setWordWrap(true);
        m_text->setFont(AppTheme::font(12, 500));
        StyledText::setColour(m_text, AppColors::onPrimary);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 16, 8);
        row->addWidget(m_text, 1);
    }
    setVisible(!canStore);
}

void StorageNotice::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::warningBackground);
}
