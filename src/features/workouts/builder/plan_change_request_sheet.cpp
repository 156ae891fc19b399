/*
 * Shows a bottom sheet in which the user writes a change request for a trainer's plan, and
 * recognises the server error that marks such a plan as locked. showPlanChangeRequestSheet builds
 * the sheet and waits for its result. The send button starts a coroutine that locks both buttons,
 * posts the message and closes the sheet with true. On failure the sheet stays open, the buttons
 * come back and a snack bar reports the error. Cancel closes it with false.
 */
#include "features/workouts/builder/plan_change_request_sheet.h"

#include "core/net/api_client.h"
#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "features/workouts/builder/builder_widgets.h"
#include "features/workouts/client_workout_ops.h"
#include "features/workouts/workout_ops_provider.h"
#include "kit/app_overlay.h"
#include "kit/styled_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kPlanSheetRadius = 20;

// The fill drops to half its opacity while sending, so the button looks inactive behind its
// spinner.
void stylePlanSendButton(TintButton* b, bool sending)
{
    b->setLook({AppColors::withOpacity(AppColors::primary, sending ? 0.06 : 0.12), Qt::transparent,
                0, AppColors::primary, 12});
}

// A lock drawn on a primary-tinted square.
class PlanLockBadge : public QWidget {
public:
    explicit PlanLockBadge(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::withOpacity(AppColors::primary, 0.15));
        p.drawRoundedRect(rect(), 10, 10);
        p.setPen(QPen(AppColors::primary, 2));
        p.setBrush(Qt::NoBrush);
        // Qt counts angles in sixteenths of a degree, so this is the upper half of the circle. It
        // ends at y = 14, where the two lines carry the shackle down to the body at y = 17.
        p.drawArc(QRectF(12, 8, 12, 12), 0, 180 * 16);
        p.drawLine(QPointF(12, 14), QPointF(12, 17));
        p.drawLine(QPointF(24, 14), QPointF(24, 17));
        p.setBrush(AppColors::primary);
        p.drawRoundedRect(QRectF(10, 17, 16, 11), 2, 2);
    }
};

} // namespace

// Rethrows the stored exception to learn its type; whatever the type, nothing escapes to the
// caller. Only an ApiError with status 403 and a matching body gives true.
bool isTrainerLockedError(std::exception_ptr error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        if (!e.response() || e.response()->statusCode != 403)
            return false;
        const QJsonValue body = e.response()->data;
        QString tested;
        // The marker may arrive in the "detail" field of a JSON object or as a bare string. A
        // detail that is not a string becomes empty and fails the prefix test.
        if (body.isObject()) {
            const QJsonValue detail = body.toObject().value(QStringLiteral("detail"));
            tested = detail.isString() ? detail.toString() : QString();
        } else if (body.isString()) {
            tested = body.toString();
        } else {
            return false;
        }
        // Only the prefix counts, so text after the marker does not matter.
        return tested.startsWith(QStringLiteral("trainer_locked"));
    } catch (...) {
        return false;
    }
}

PlanChangeRequestSheet::PlanChangeRequestSheet(ProviderContainer& container, QString title,
                                               QString workoutId, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_workoutId(std::move(workoutId))
    , m_field(new QPlainTextEdit(this))
    , m_cancel(new TintButton(QStringLiteral("Annulla"), this))
    , m_send(new TintButton(QStringLiteral("Invia richiesta"), this))
{
    setObjectName(QStringLiteral("planChangeSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 12, 20, 16);
    column->setSpacing(0);
    column->addWidget(new SheetDragHandle(this), 0, Qt::AlignHCenter);
    column->addSpacing(18);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new PlanLockBadge(this));
    auto* heading = new QLabel(QStringLiteral("Richiedi modifica"), this);
    heading->setObjectName(QStringLiteral("planChangeTitle"));
    heading->setFont(AppTheme::font(18, 700));
    StyledText::setTextColour(heading, AppColors::text);
    header->addWidget(heading, 1);
    column->addLayout(header);
    column->addSpacing(14);
    auto* explanation = new QLabel(
        QStringLiteral("\"") + title +
            QStringLiteral("\" è stato creato dal tuo trainer. Descrivi le modifiche che vorresti "
                           "— il trainer riceverà la richiesta."),
        this);
    explanation->setObjectName(QStringLiteral("planChangeExplanation"));
    explanation->setWordWrap(true);
    explanation->setFont(AppTheme::font(14, 400));
    StyledText::setTextColour(explanation, AppColors::textSecondary);
    column->addWidget(explanation);
    column->addSpacing(14);

    m_field->setObjectName(QStringLiteral("planChangeMessage"));
    m_field->setPlaceholderText(
        QStringLiteral("Es. \"Vorrei sostituire lo squat con la pressa per il martedì\""));
    m_field->setFont(AppTheme::font(14, 400));
    m_field->setTabChangesFocus(true);
    m_field->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: none;"
                                          " border-radius: 12px; padding: 8px; }")
                               .arg(AppColors::white(0.04).name(QColor::HexArgb),
                                    AppColors::text.name()));
    // Room for four lines of text plus 28 pixels for padding and margins; longer messages scroll.
    m_field->setFixedHeight(QFontMetrics(m_field->font()).lineSpacing() * 4 + 28);
    column->addWidget(m_field);
    column->addSpacing(16);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_cancel->setObjectName(QStringLiteral("planChangeCancel"));
    // The constructor creates both buttons as TintButton, which the static casts here and in
    // setSending rely on.
    static_cast<TintButton*>(m_cancel)->setLook(
        {AppColors::white(0.04), Qt::transparent, 0, AppColors::text, 12});
    m_send->setObjectName(QStringLiteral("planChangeSend"));
    stylePlanSendButton(static_cast<TintButton*>(m_send), false);
    m_cancel->setFixedHeight(46);
    m_send->setFixedHeight(46);
    buttons->addWidget(m_cancel, 1);
    buttons->addWidget(m_send, 1);
    column->addLayout(buttons);

    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (AppSheet* sheet = AppSheet::of(this))
            sheet->close(false);
    });
    connect(m_send, &QAbstractButton::clicked, this,
            [this] { fireAndForget(send(), "[PlanChange]"); });
    // The sheet is not on screen yet during construction, so focus waits for the next pass of the
    // event loop. With the field as context, the timer does nothing if the field is destroyed
    // first.
    QTimer::singleShot(0, m_field, [field = QPointer<QPlainTextEdit>(m_field)] {
        if (field)
            field->setFocus();
    });
}

// Switches the flag, both buttons and the spinner together, so the sheet cannot be cancelled by
// its button or sent twice during a request.
void PlanChangeRequestSheet::setSending(bool sending)
{
    m_sending = sending;
    m_cancel->setEnabled(!sending);
    m_send->setEnabled(!sending);
    auto* send = static_cast<TintButton*>(m_send);
    stylePlanSendButton(send, sending);
    send->setBusy(sending);
}

QCoro::Task<> PlanChangeRequestSheet::send()
{
    const QString message = m_field->toPlainText().trimmed();
    // A blank message is ignored without feedback, and a request already running blocks a second
    // one.
    if (message.isEmpty() || m_sending)
        co_return;
    setSending(true);
    // The widget may be destroyed while the request runs. What is needed across the wait is
    // therefore held in locals, and self tells afterwards whether members may still be touched.
    QPointer<PlanChangeRequestSheet> self = this;
    QPointer<OverlayHost> host = OverlayHost::of(this);
    const std::shared_ptr<ClientWorkoutOps> ops = m_container.read(clientWorkoutOpsProvider);
    const QString workoutId = m_workoutId;
    bool sent = false;
    // An exception of any kind just leaves sent false; the failure is handled below, after the
    // check that the sheet still exists.
    try {
        co_await ops->createPlanChangeRequest(message, workoutId);
        sent = true;
    } catch (...) {
    }
    if (!self)
        co_return;
    if (sent) {
        if (AppSheet* sheet = AppSheet::of(this))
            sheet->close(true);
        co_return;
    }
    // The typed message is left in the field, so the user can try again at once.
    setSending(false);
    if (host)
        host->showSnack(QStringLiteral("Errore nell'invio della richiesta"), AppColors::error,
                        kSnackMs);
}

void PlanChangeRequestSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The shape reaches one radius below the widget and the clip cuts that part off, so only the
    // top corners look round.
    path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, kPlanSheetRadius), kPlanSheetRadius,
                        kPlanSheetRadius);
    p.setClipRect(rect());
    p.fillPath(path, AppColors::surface);
}

// Title and id are taken by value because a coroutine can outlive its caller's arguments. The
// container is held by reference and must outlive the sheet.
QCoro::Task<bool> showPlanChangeRequestSheet(QWidget* context, ProviderContainer& container,
                                             QString title, QString workoutId)
{
    auto* content = new PlanChangeRequestSheet(container, std::move(title), std::move(workoutId));
    SheetOptions options;
    options.isScrollControlled = true;
    const QVariant result = co_await showAppBottomSheet(context, content, Qt::transparent, options);
    // Only a bool of true counts as sent; an empty result or one of another type reads as false.
    co_return result.typeId() == QMetaType::Bool && result.toBool();
}
