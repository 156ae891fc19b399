/*
 * Offers the biometric lock once and supplies the check, the badge and the way out of the lock
 * that the unlock page also uses. The offer is a coroutine: it reads the stored flags and asks for
 * a reader, then shows the sheet, and runs the check after a yes. The dialog itself stores
 * nothing; its answer travels as the bool with which it closes its sheet. The offer counts as made
 * before the check starts, so a check that fails doesn't bring the sheet back.
 */
#include "features/session/screens/biometric_prompt.h"

#include "core/net/storage_service.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/store/disk_caches.h"
#include "core/theme/theme.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "kit/styled_text.h"

#include <QDebug>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace {

const QColor kGrey = AppColors::grey500;

// A fingerprint in strokes of "currentColor" on a 24 x 24 grid.
const char* const kFingerprintSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" )"
    R"(stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">)"
    R"(<path d="M12 10a2 2 0 0 0-2 2c0 1.02-.1 2.51-.26 4"/>)"
    R"(<path d="M14 13.12c0 2.38 0 6.38-1 8.88"/>)"
    R"(<path d="M17.29 21.02c.12-.6.43-2.3.5-3.02"/>)"
    R"(<path d="M2 12a10 10 0 0 1 18-6"/>)"
    R"(<path d="M2 16h.01"/>)"
    R"(<path d="M21.8 16c.2-2 .131-5.354 0-6"/>)"
    R"(<path d="M5 19.5C5.5 18 6 15 6 12a6 6 0 0 1 .34-2"/>)"
    R"(<path d="M8.65 22c.21-.66.45-1.32.57-2"/>)"
    R"(<path d="M9 6.8a6 6 0 0 1 9 5.2v2"/>)"
    R"(</svg>)";

// The caller connects the button and places it. The style sheet gets its colour from name(), which
// writes #rrggbb and drops any alpha.
QPushButton* textButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(AppTheme::font(13, 500));
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: "
                                         "transparent; padding: 8px 12px; }")
                              .arg(kGrey.name()));
    return button;
}

// Suspends until the sheet closes. An invalid QVariant converts to false, so a sheet that ends
// without an answer counts as a refusal.
QCoro::Task<bool> askToEnroll(QWidget* context)
{
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 400;
    options.isDismissible = false;
    const QVariant answer = co_await showAppBottomSheet(context, new BiometricEnrollDialog,
                                                        AppColors::surface, options);
    co_return answer.toBool();
}

} // namespace

// The factory ignores the container because the check depends on no other provider. Callers go
// through the virtual authenticate, so a subclass returned here would serve both the offer and the
// unlock page.
const Provider<BiometricCheck> biometricCheckProvider{
    QStringLiteral("biometricCheckProvider"),
    [](ProviderContainer&) { return std::make_shared<BiometricCheck>(); }};

// There is nothing to wait for: the task ends with false, and the reason goes unused because no
// prompt is shown.
QCoro::Task<bool> BiometricCheck::authenticate(QString)
{
    qDebug() << "[Biometric] no biometric reader on this device: check failed";
    co_return false;
}

// The fixed square keeps the ellipse painted over rect() a circle, whatever room the layout has.
FingerprintBadge::FingerprintBadge(int diameter, int iconSize, QWidget* parent)
    : QWidget(parent)
    , m_iconSize(iconSize)
{
    setFixedSize(diameter, diameter);
}

void FingerprintBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::withOpacity(AppColors::primary, 0.1));
    p.drawEllipse(rect());
    QByteArray svg(kFingerprintSvg);
    // The drawing sets no colour that currentColor could refer to, so the theme colour is written
    // into the text before it is parsed.
    svg.replace("currentColor", AppColors::primary.name().toLatin1());
    QSvgRenderer renderer(svg);
    // Centres the glyph: a badge of 72 with an icon of 40 leaves (72 - 40) / 2 = 16 on each side.
    // Dividing by 2.0 keeps the half pixel when the difference is odd.
    const QRectF icon((width() - m_iconSize) / 2.0, (height() - m_iconSize) / 2.0, m_iconSize,
                      m_iconSize);
    renderer.render(&p, icon);
}

// Both buttons look up the enclosing sheet when clicked, because the dialog isn't inside one yet
// while it is being built.
BiometricEnrollDialog::BiometricEnrollDialog(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("biometricEnrollDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 28, 24, 16);
    column->setSpacing(0);
    column->addWidget(new FingerprintBadge(72, 40, this), 0, Qt::AlignHCenter);
    column->addSpacing(20);
    auto* title = StyledText::label(
        QStringLiteral("Sblocco biometrico"), 18, 700, AppColors::text, this,
        StyledText::Option::plain | StyledText::Option::wrap | StyledText::Option::hCentred);
    title->setObjectName(QStringLiteral("enrollTitle"));
    column->addWidget(title);
    column->addSpacing(10);
    column->addWidget(StyledText::label(
        QStringLiteral("Usa impronta o Face ID per sbloccare l'app ai "
                       "prossimi accessi, senza digitare username e "
                       "password."),
        13, 400, AppColors::textSecondary, this,
        StyledText::Option::plain | StyledText::Option::wrap | StyledText::Option::hCentred));
    column->addSpacing(24);
    // PrimaryButton takes a plain callback, without the context object that ends a connection
    // along with its receiver. The guarded pointer does that job here.
    QPointer<QWidget> self = this;
    auto* activate = new PrimaryButton(
        QStringLiteral("Attiva"),
        [self] {
            if (AppSheet* sheet = self ? AppSheet::of(self) : nullptr)
                sheet->close(true);
        },
        this);
    activate->setObjectName(QStringLiteral("enrollActivateButton"));
    activate->setFullWidth(true);
    column->addWidget(activate);
    column->addSpacing(8);
    auto* later = textButton(QStringLiteral("Non ora"), this);
    later->setObjectName(QStringLiteral("enrollLaterButton"));
    connect(later, &QPushButton::clicked, this, [this] {
        if (AppSheet* sheet = AppSheet::of(this))
            sheet->close(false);
    });
    column->addWidget(later, 0, Qt::AlignHCenter);
}

// The early exits come first, so a call after the offer was made or the lock enabled returns
// without showing anything.
QCoro::Task<> maybeShowBiometricEnrollPrompt(ProviderContainer& container, QWidget* context)
{
    const std::shared_ptr<StorageService> storage = container.read(storageServiceProvider);
    if (storage->wasBiometricAsked() || storage->isBiometricEnabled())
        co_return;
    if (!container.read(biometricServiceProvider)->canUseBiometrics()) {
        // Recording the offer here makes later passes stop at the stored flags above.
        storage->markBiometricAsked();
        co_return;
    }
    // A page that has gone keeps the offer for the next pass.
    if (!context || !context->isVisible())
        co_return;
    // Fetched before the wait, like storage, so nothing after the suspension needs the container
    // or the page.
    const std::shared_ptr<BiometricCheck> check = container.read(biometricCheckProvider);
    const bool accepted = co_await askToEnroll(context);
    // Written for both answers: after a no, this flag is all that changes.
    storage->markBiometricAsked();
    if (!accepted)
        co_return;
    // A check that throws has the same effect as one that answers false: the lock isn't enabled.
    // The exception ends here and doesn't reach the awaiting caller.
    try {
        if (co_await check->authenticate(biometric::kEnrollReason))
            storage->setBiometricEnabled(true);
    } catch (const std::exception& e) {
        qDebug() << "[Biometric] enrolment check failed:" << e.what();
    }
}

// The unlock page leaves through this call both from its manual button and after a passed check.
void abandonBiometricUnlock(ProviderContainer& container)
{
    container.read(authProvider)->abandonBiometricUnlock();
}
