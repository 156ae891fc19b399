/*
 * Offers a newer version of the application in a bottom sheet and drives its download.
 * checkForUpdateAndOffer waits, asks the service and, when it gets an update, opens the sheet
 * through showUpdateAvailableSheet. Inside UpdateSheet the state is three members, m_applying,
 * m_progress and m_error: runApply changes them, refresh maps them to the widgets, and
 * showProgress handles the progress part alone. A started updater leaves the sheet locked, a
 * failure unlocks it for another try. Since the coroutines can outlive the widgets, they look at a
 * QPointer after a wait before they touch one.
 */
#include "features/updates/update_sheet.h"

#include "core/config/app_settings.h"
#include "core/platform/provider_container.h"
#include "core/platform/velopack_updater.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "kit/secondary_button.h"
#include "kit/styled_text.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <chrono>

const Provider<AutoUpdateService> autoUpdateServiceProvider{
    QStringLiteral("autoUpdateServiceProvider"), [](ProviderContainer& c) {
        AutoUpdateOptions options;
        options.feedFolderUrl = c.read(appSettingsProvider)->updateFeedFolderUrl();
        options.runningVersion = QCoreApplication::applicationVersion();
        options.downloadDir = QDir::tempPath();
        return std::make_shared<AutoUpdateService>(options, std::make_shared<VelopackUpdater>());
    }};

// A thin bar: indeterminate (a sliding segment) until a value above 0 is set.
class UpdateProgressBar : public QWidget {
public:
    explicit UpdateProgressBar(QWidget* parent)
        : QWidget(parent)
        , m_slide(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("updateProgress"));
        setFixedHeight(6);
        m_slide->setStartValue(0.0);
        m_slide->setEndValue(1.0);
        m_slide->setDuration(1400);
        // A loop count of -1 repeats the slide until it is stopped. Nothing starts here: a widget
        // under construction is not visible, so the setValue call below leaves the animation
        // stopped until showEvent.
        m_slide->setLoopCount(-1);
        connect(m_slide, &QVariantAnimation::valueChanged, this, [this] { update(); });
        setValue(0.0);
    }

    // Takes a fraction, not a percentage: 0 or less selects the sliding segment, anything above it
    // the filled bar. The mode is also published as the dynamic property "indeterminate".
    void setValue(double value)
    {
        m_value = value;
        setProperty("indeterminate", value <= 0.0);
        syncAnimation();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF track = rect();
        const qreal radius = track.height() / 2;
        p.setBrush(AppColors::withOpacity(AppColors::primary, 0.2));
        p.drawRoundedRect(track, radius, radius);
        p.setBrush(AppColors::primary);
        if (m_value > 0.0) {
            QRectF done = track;
            done.setWidth(track.width() * std::min(m_value, 1.0));
            p.drawRoundedRect(done, radius, radius);
            return;
        }
        // A segment a third of the track wide sweeping across it.
        const qreal phase = m_slide->currentValue().toReal();
        const qreal w = track.width() / 3;
        // With a 300 px track w is 100: phase 0 puts the segment at -100, just outside the left
        // edge, 0.5 at 100, and phase 1 at 300, just past the right edge. Entering and leaving out
        // of sight hides the jump when the loop restarts.
        const QRectF seg(track.left() - w + phase * (track.width() + w), track.top(), w,
                         track.height());
        p.setClipRect(track);
        p.drawRoundedRect(seg, radius, radius);
    }
    void showEvent(QShowEvent*) override { syncAnimation(); }
    void hideEvent(QHideEvent*) override { syncAnimation(); }

private:
    // Keeps the slide running exactly while the bar is visible and has no value, so a hidden or
    // filled bar is not repainted by its ticks. Calling it again in the same state changes
    // nothing.
    void syncAnimation()
    {
        const bool run = isVisible() && m_value <= 0.0;
        if (run && m_slide->state() != QAbstractAnimation::Running)
            m_slide->start();
        else if (!run)
            m_slide->stop();
    }

    QVariantAnimation* m_slide;
    double m_value = 0.0;
};

namespace {

const QString kOfferText = QStringLiteral("È disponibile una nuova versione di Corvanta. Vuoi "
                                          "installarla ora? L'app si riavvierà subito dopo.");
const QString kApplyingText =
    QStringLiteral("Scaricamento in corso. L'app si riavvierà automaticamente al termine.");

// The update glyph on its tile: an arrow down into a tray, in the primary colour.
class UpdateIconTile : public QWidget {
public:
    explicit UpdateIconTile(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("updateIcon"));
        setFixedSize(48, 48);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::withOpacity(AppColors::primary, 0.15));
        p.drawRoundedRect(rect(), 14, 14);
        QPen pen(AppColors::primary, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The centre is (24, 24) in the 48 px tile; going through QRectF matters, as the integer
        // QRect would give 23. The shaft runs from y 15 to 27, the head's tips sit at y 22, and
        // the tray goes from y 26 down to 33.
        const QPointF c = QRectF(rect()).center();
        p.drawLine(QPointF(c.x(), c.y() - 9), QPointF(c.x(), c.y() + 3));
        p.drawPolyline(
            QPolygonF{{c.x() - 5, c.y() - 2}, {c.x(), c.y() + 3}, {c.x() + 5, c.y() - 2}});
        p.drawPolyline(QPolygonF{{c.x() - 9, c.y() + 2},
                                 {c.x() - 9, c.y() + 9},
                                 {c.x() + 9, c.y() + 9},
                                 {c.x() + 9, c.y() + 2}});
    }
};

QLabel* textLabel(const QString& text, const QString& name, int size, int weight,
                  const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // Plain text keeps a version string or a message that happens to contain markup characters
    // from being shown as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(AppTheme::font(size, weight));
    StyledText::setColour(label, color);
    return label;
}

} // namespace

UpdateSheet::UpdateSheet(UpdateInfo info, std::shared_ptr<AutoUpdateService> service,
                         QWidget* parent)
    : QWidget(parent)
    , m_info(std::move(info))
    , m_service(std::move(service))
{
    setObjectName(QStringLiteral("updateSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 12, 24, 24);
    column->setSpacing(0);
    column->addWidget(new SheetDragHandle(this), 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(buildHeader());
    column->addSpacing(18);
    m_message = textLabel(kOfferText, QStringLiteral("updateMessage"), 14, 400,
                          AppColors::textSecondary, this);
    column->addWidget(m_message);
    column->addSpacing(16);
    m_bar = new UpdateProgressBar(this);
    column->addWidget(m_bar);
    m_percent = textLabel(QString(), QStringLiteral("updatePercent"), 12, 600,
                          AppColors::textSecondary, this);
    m_percent->setAlignment(Qt::AlignRight);
    column->addSpacing(6);
    column->addWidget(m_percent);
    m_errorLabel =
        textLabel(QString(), QStringLiteral("updateError"), 13, 500, AppColors::error, this);
    column->addWidget(m_errorLabel);
    column->addSpacing(20);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_later = new SecondaryButton(
        QStringLiteral("Più tardi"),
        [this] {
            if (auto* sheet = AppSheet::of(this))
                sheet->close();
        },
        this);
    m_later->setObjectName(QStringLiteral("updateLaterButton"));
    m_laterFade = new QGraphicsOpacityEffect(m_later);
    m_later->setGraphicsEffect(m_laterFade);
    m_now = new PrimaryButton(QStringLiteral("Aggiorna ora"), {}, this);
    m_now->setObjectName(QStringLiteral("updateNowButton"));
    // No preferred widths, so that the stretch factors alone give the 1 : 2 split.
    m_later->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_now->setFullWidth(true);
    m_later->setFixedHeight(m_now->sizeHint().height());
    buttons->addWidget(m_later, 1);
    buttons->addWidget(m_now, 2);
    column->addLayout(buttons);
    // The sheet is sized once when it opens: the rows that come and go keep their room.
    for (QWidget* w : {static_cast<QWidget*>(m_bar), static_cast<QWidget*>(m_percent),
                       static_cast<QWidget*>(m_errorLabel)}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
    // The failure text is set while the label is still hidden: with word wrap its height depends
    // on the text, and the room reserved for the row has to fit the message that may come later.
    // refresh leaves this text in place as long as m_error is empty.
    m_errorLabel->setText(QString::fromUtf8(kFailedText));
    refresh();
}

QWidget* UpdateSheet::buildHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new UpdateIconTile(header), 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(textLabel(QStringLiteral("Aggiornamento disponibile"),
                                QStringLiteral("updateTitle"), 18, 700, AppColors::text, header));
    titles->addWidget(
        textLabel(QStringLiteral("v") + m_info.version + QStringLiteral(" · ") + m_info.sizeLabel(),
                  QStringLiteral("updateSubtitle"), 13, 500, AppColors::textSecondary, header));
    row->addLayout(titles, 1);
    return header;
}

// Derives the changing parts of the sheet from m_applying, m_progress and m_error, so a caller
// changes those first and then calls this. It can run any number of times.
void UpdateSheet::refresh()
{
    m_message->setText(m_applying ? kApplyingText : kOfferText);
    m_bar->setVisible(m_applying);
    showProgress();
    m_errorLabel->setVisible(!m_error.isEmpty());
    if (!m_error.isEmpty())
        m_errorLabel->setText(m_error);
    m_later->setEnabled(!m_applying);
    m_laterFade->setOpacity(m_applying ? 0.4 : 1.0);
    m_now->setLabel(m_applying ? QStringLiteral("Scaricamento…") : QStringLiteral("Aggiorna ora"));
    if (m_applying)
        m_now->setAction({});
    else
        m_now->setAction([this] { fireAndForget(runApply(), "[AutoUpdate]"); });
}

// Also called straight from the progress callback, where a full refresh would be needless. The
// percentage stays hidden until the first fraction above 0, in step with the bar's sliding mode;
// 0.42 then reads "42%".
void UpdateSheet::showProgress()
{
    m_bar->setValue(m_progress);
    m_percent->setVisible(m_applying && m_progress > 0.0);
    m_percent->setText(QString::number(m_progress * 100.0, 'f', 0) + QLatin1Char('%'));
}

// Returns at once when a download is running. Otherwise the state is set and shown before the
// first wait, so the sheet is locked by the time the caller gets control back.
QCoro::Task<> UpdateSheet::runApply()
{
    if (m_applying)
        co_return;
    m_applying = true;
    m_error.clear();
    m_progress = 0.0;
    refresh();
    // The sheet can be destroyed while the service is still working; the guard lets both the
    // callback and the code after the wait notice that.
    QPointer<UpdateSheet> self = this;
    auto onProgress = [self](double fraction) {
        if (!self)
            return;
        self->m_progress = fraction;
        self->showProgress();
    };
    // A local reference keeps the service alive across the wait even when the sheet, and m_service
    // with it, is gone.
    const std::shared_ptr<AutoUpdateService> service = m_service;
    const bool started = co_await service->apply(m_info, onProgress);
    // A start of the updater ends the application: the sheet stays as it is meanwhile.
    if (!self || started)
        co_return;
    m_applying = false;
    m_error = QString::fromUtf8(kFailedText);
    refresh();
}

// The enclosing AppSheet is looked up here and not in the constructor, because the content is not
// yet inside one then. Later shows in the same sheet do not install the filter again.
void UpdateSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    AppSheet* sheet = AppSheet::of(this);
    if (sheet && sheet != m_watchedSheet) {
        sheet->installEventFilter(this);
        m_watchedSheet = sheet;
    }
}

bool UpdateSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_watchedSheet)
        return QWidget::eventFilter(watched, event);
    // While the download runs the sheet cannot be dismissed: neither the barrier nor Escape.
    if (event->type() == QEvent::MouseButtonPress && m_applying)
        return true;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Both keys are consumed in either state: when idle the sheet is closed here, during the
        // download the press simply has no effect.
        if (key == Qt::Key_Escape || key == Qt::Key_Back) {
            if (!m_applying)
                static_cast<AppSheet*>(watched)->close();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> showUpdateAvailableSheet(QWidget* context, UpdateInfo info,
                                       std::shared_ptr<AutoUpdateService> service)
{
    auto* content = new UpdateSheet(std::move(info), std::move(service));
    SheetOptions options;
    options.isScrollControlled = true;
    co_await showAppBottomSheet(context, content, AppColors::surface, options);
}

// The container is read before the first wait and not used afterwards, so only context needs a
// guard. A delay of 0 or less skips the sleep, and a check without a result ends the task without
// any message.
QCoro::Task<> checkForUpdateAndOffer(ProviderContainer& container, QWidget* context, int delayMs)
{
    QPointer<QWidget> guard = context;
    const std::shared_ptr<AutoUpdateService> service = container.read(autoUpdateServiceProvider);
    if (delayMs > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
    if (!guard)
        co_return;
    const std::optional<UpdateInfo> info = co_await service->check();
    if (!info || !guard)
        co_return;
    co_await showUpdateAvailableSheet(guard.data(), *info, service);
}
