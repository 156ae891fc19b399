/*
 * Builds the sign-in form and keeps it in step with the session notifier. A submission runs from
 * submit through signIn to the notifier's login, and the result comes back through stateChanged to
 * onSessionChanged, which passes it to render; render also runs once at construction and once
 * after login returns. m_signingIn and the notifier's loading status together block a second
 * attempt. A separate probe decides at start whether the fingerprint button is built. The rest of
 * the code supplies the logo, from a stored raster when one fits the screen's pixel ratio and from
 * the SVG otherwise.
 */
#include "features/session/screens/login_screen.h"

#include "core/net/api_client.h"
#include "core/net/storage_service.h"
#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/store/disk_caches.h"
#include "core/theme/theme.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "features/session/screens/credential_recovery.h"
#include "features/session/screens/credential_recovery_fields.h"
#include "features/session/screens/social_sign_in_buttons.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/keyboard_focus.h"
#include "kit/loading_overlay.h"
#include "kit/page_scaffold.h"
#include "kit/primary_button.h"
#include "kit/styled_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResource>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>
#include <QtEndian>

namespace {

constexpr int kLoginColumnMaxWidth = 400;
constexpr int kHorizontalPadding = 32;
constexpr int kLogoHeight = 80;
constexpr int kLoginSnackMs = 4000;
constexpr int kTakeOverSnackMs = 5000;
constexpr const char* kLogoSvg = ":/app/corvanta-icon.svg";

// Keeps the alpha as #AARRGGBB, which a plain name() would drop; the translucent fill of the
// fingerprint button depends on it.
QString loginCss(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

// The logo drawn from the SVG at the given pixel ratio: what the stored rasters hold.
QPixmap renderLogo(qreal dpr)
{
    QSvgRenderer svg(QString::fromLatin1(kLogoSvg));
    // A drawing of 300 by 100 gives a width of 240 at the fixed height of 80. An unreadable SVG
    // counts as 1 by 1 and yields a transparent 80 by 80 pixmap, so the layout keeps a place for
    // the logo.
    const QSizeF natural = svg.isValid() ? QSizeF(svg.defaultSize()) : QSizeF(1, 1);
    const int width = qRound(kLogoHeight * natural.width() / qMax(1.0, natural.height()));
    QPixmap pixmap(QSize(width, kLogoHeight) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    if (!svg.isValid())
        return pixmap;
    QPainter painter(&pixmap);
    svg.render(&painter, QRectF(0, 0, width, kLogoHeight));
    painter.end();
    return pixmap;
}

QLabel* logo(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("loginLogo"));
    const qreal dpr = parent ? parent->devicePixelRatioF() : 1.0;
    // At 1 x and 2 x the start reads the stored raster instead of parsing the SVG.
    QPixmap pixmap = loginLogoPixmap(dpr);
    // The label is sized in logical pixels: a raster 160 pixels high at ratio 2 takes 80.
    label->setFixedSize((QSizeF(pixmap.size()) / pixmap.devicePixelRatio()).toSize());
    label->setPixmap(pixmap);
    return label;
}

// A flat button whose content is a row of widgets: it is as large as that row. (A push
// button's own hint measures a stand-in text in the sheet's button font, a font the page
// draws nowhere else.)
class LinkButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->sizeHint(); }
};

QPushButton* linkButton(const QString& name, QWidget* parent)
{
    auto* button = new LinkButton(parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(6);
    return button;
}

QLabel* linkText(const QString& text, const QColor& color, int weight, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(AppTheme::font(14, weight));
    // Inside a flat button the application's sheet colours the text: only a sheet of its own
    // wins over that.
    StyledText::setColour(label, color);
    // The mouse goes through the text to the button below, so a press on the words is a press on
    // the button.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

// m_previousStatus is initialised from m_auth, which holds because the header declares m_auth
// earlier; moving the members would break it. The form is built before the connections and the
// first render, as these use the widgets it creates.
LoginScreen::LoginScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_auth(container.read(authProvider))
    , m_previousStatus(m_auth->state().status)
{
    setObjectName(QStringLiteral("LoginScreen"));
    CenteredScrollOptions column;
    column.maxWidth = kLoginColumnMaxWidth;
    column.margins = QMargins(kHorizontalPadding, 24, kHorizontalPadding, 24);
    column.vertical = CenteredScrollOptions::Vertical::fill;
    m_overlay = new LoadingOverlay(nullptr, false, this);
    // The form is made inside the scroll's page: made apart, it was styled again when placed.
    QScrollArea* scroll = makeCenteredScroll([this](QWidget* page) { return buildForm(page); },
                                             column, m_overlay->childHolder());
    scroll->setObjectName(QStringLiteral("loginScroll"));
    m_overlay->setChild(scroll);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_overlay);

    connect(m_username, &QLineEdit::returnPressed, m_password, qOverload<>(&QWidget::setFocus));
    connect(m_password, &QLineEdit::returnPressed, this, &LoginScreen::submit);
    connect(m_auth.get(), &AuthNotifier::stateChanged, this, &LoginScreen::onSessionChanged);
    render(m_auth->state());
    // A QCoro task runs at once up to its first suspension, so without usable biometrics the probe
    // is done before the constructor returns.
    fireAndForget(probeBiometricShortcut(), "[AUTH]");
}

QWidget* LoginScreen::buildForm(QWidget* parent)
{
    auto* form = new QWidget(parent);
    form->setObjectName(QStringLiteral("loginForm"));
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(logo(form), 0, Qt::AlignHCenter);
    column->addSpacing(16);

    auto* subtitle = new QLabel(QStringLiteral("Accedi al tuo account"), form);
    subtitle->setObjectName(QStringLiteral("loginSubtitle"));
    subtitle->setFont(AppTheme::font(16, 500));
    QPalette subtitlePalette = subtitle->palette();
    subtitlePalette.setColor(QPalette::WindowText, AppColors::textSecondary);
    subtitle->setPalette(subtitlePalette);
    column->addWidget(subtitle, 0, Qt::AlignHCenter);
    column->addSpacing(40);

    m_username = new QLineEdit(form);
    m_username->setObjectName(QStringLiteral("usernameField"));
    m_username->setPlaceholderText(QStringLiteral("Username"));
    // The page opens ready for typing.
    focusOnShow(m_username);
    column->addWidget(m_username);
    column->addSpacing(16);

    m_password = new PasswordField(QStringLiteral("Password"), false, form);
    m_password->setObjectName(QStringLiteral("passwordField"));
    column->addWidget(m_password);
    column->addSpacing(24);

    m_login = new PrimaryButton(QStringLiteral("Accedi"), [this] { submit(); }, form);
    m_login->setObjectName(QStringLiteral("loginButton"));
    m_login->setFullWidth(true);
    column->addWidget(m_login);

    m_error = new QLabel(form);
    m_error->setObjectName(QStringLiteral("errorLabel"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignHCenter);
    m_error->setFont(AppTheme::font(13, 400));
    m_error->setStyleSheet(
        QStringLiteral("color: %1; padding-top: 12px;").arg(loginCss(AppColors::error)));
    // Hidden until there is an error: the layouts built before the first render then never
    // measure it (its font and the wrapped text's shaping are paid only when it shows).
    m_error->hide();
    column->addWidget(m_error);
    column->addSpacing(24);

    m_social = new SocialSignInButtons(m_container, form);
    column->addWidget(m_social);
    column->addSpacing(16);
    column->addWidget(buildLinks(form));

    // The fingerprint shortcut is built when the probe first asks for it; its place is kept.
    column->addSpacing(24);
    m_biometricSlot = new QVBoxLayout;
    m_biometricSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_biometricSlot);
    column->addStretch(1);
    return form;
}

QWidget* LoginScreen::buildLinks(QWidget* parent)
{
    auto* links = new QWidget(parent);
    auto* column = new QVBoxLayout(links);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    QPushButton* forgot = linkButton(QStringLiteral("forgotCredentialsLink"), links);
    auto* key = new IconsaxIcon(QStringLiteral("ai-key"), 16, AppColors::textSecondary, forgot);
    key->setAttribute(Qt::WA_TransparentForMouseEvents);
    forgot->layout()->addWidget(key);
    forgot->layout()->addWidget(linkText(QStringLiteral("Credenziali dimenticate?"),
                                         AppColors::textSecondary, 500, forgot));
    connect(forgot, &QPushButton::clicked, this, &LoginScreen::showForgotCredentials);
    column->addWidget(forgot, 0, Qt::AlignHCenter);

    QPushButton* reg = linkButton(QStringLiteral("registerLink"), links);
    reg->layout()->setSpacing(0);
    reg->layout()->addWidget(
        linkText(QStringLiteral("Non hai un account? "), AppColors::textSecondary, 400, reg));
    reg->layout()->addWidget(linkText(QStringLiteral("Registrati"), AppColors::primary, 600, reg));
    connect(reg, &QPushButton::clicked, this,
            [this] { m_container.read(appNavigatorProvider)->go(QStringLiteral("/register")); });
    column->addWidget(reg, 0, Qt::AlignHCenter);
    return links;
}

void LoginScreen::submit()
{
    // Taps while a sign-in runs are ignored, so one tap sends one request.
    if (m_signingIn || m_auth->state().status == AuthStatus::loading)
        return;
    // Outer spaces are cut from the user name, so " anna " signs in as "anna"; the password goes
    // out exactly as typed, since a space may be part of it.
    const QString username = m_username->text().trimmed();
    const QString password = m_password->text();
    if (username.isEmpty() || password.isEmpty()) {
        snack(QStringLiteral("Inserisci username e password"), false);
        return;
    }
    fireAndForget(signIn(username, password), "[AUTH]");
}

// The arguments are taken by value because the coroutine outlives submit, whose strings are gone
// by the time login resumes it.
QCoro::Task<> LoginScreen::signIn(QString username, QString password)
{
    QPointer<LoginScreen> self = this;
    // An own reference keeps the notifier alive during the await, even when the page is destroyed
    // meanwhile.
    const auto auth = m_auth;
    m_signingIn = true;
    m_login->setLoading(true);
    co_await auth->login(username, password);
    if (!self)
        co_return;
    // The renders raised by state changes during login saw m_signingIn set and left the button
    // loading, so the flag is dropped first and the state rendered once more to release it.
    m_signingIn = false;
    render(auth->state());
}

void LoginScreen::onSessionChanged(const AuthState& state)
{
    // Only the end of a sign-in attempt empties the password and raises the snackbar; an
    // error arriving any other way just stands under the button. A refused sign-in of ours may
    // pass through the API client's 401 sign-out first, so the previous status alone would miss
    // it.
    const bool attemptFailed = state.error && state.status == AuthStatus::unauthenticated &&
                               (m_previousStatus == AuthStatus::loading || m_signingIn);
    // Stored after the test, which needs the status before this change. Loading followed by
    // unauthenticated with an error is a failed attempt; unauthenticated followed by the same with
    // no sign-in of ours running is not.
    m_previousStatus = state.status;
    if (attemptFailed) {
        m_password->clear();
        snack(*state.error, true);
    }
    render(state);
}

// Sets the widgets from the whole state, not from a difference, so it serves construction, a
// session change and the end of signIn alike.
void LoginScreen::render(const AuthState& state)
{
    const bool loading = state.status == AuthStatus::loading;
    m_overlay->setLoading(loading);
    m_login->setLoading(loading || m_signingIn);
    m_social->setEnabled(!loading);
    m_error->setText(state.error.value_or(QString()));
    m_error->setVisible(state.error.has_value());
    // After a session the backend ended, its user name is offered again (never over a typed one).
    const std::optional<QString> ended = m_auth->endedSessionUsername();
    if (ended && m_username->text().isEmpty())
        m_username->setText(*ended);
    scheduleTakeOverMessage();
}

// Moves a pending logout message from the API client to a snackbar. Several renders may come
// before the timer fires; the flag lets them queue one timer between them. The timer is bound to
// the page, so if the page goes first the message stays pending in the client.
void LoginScreen::scheduleTakeOverMessage()
{
    if (m_takeOverScheduled || !m_container.read(apiClientProvider)->pendingLogoutMessage())
        return;
    m_takeOverScheduled = true;
    // After the frame, so the snackbar has the window's overlay to show in.
    QTimer::singleShot(0, this, [this] {
        m_takeOverScheduled = false;
        auto api = m_container.read(apiClientProvider);
        const auto message = api->pendingLogoutMessage();
        if (!message)
            return;
        // Cleared before showing, so the next render finds nothing pending and does not raise it
        // twice.
        api->setPendingLogoutMessage(std::nullopt);
        showTintedSnack(this, *message, AppColors::warning, kTakeOverSnackMs);
    });
}

QCoro::Task<> LoginScreen::probeBiometricShortcut()
{
    QPointer<LoginScreen> self = this;
    auto biometric = m_container.read(biometricServiceProvider);
    auto storage = m_container.read(storageServiceProvider);
    // The two quick checks come first; the stored token is read just when both hold. A missing or
    // empty token means there is no session to unlock, so the shortcut stays away.
    bool available = biometric->canUseBiometrics() && storage->isBiometricEnabled();
    if (available) {
        const std::optional<QString> token = co_await storage->getToken();
        available = token && !token->isEmpty();
    }
    if (!self)
        co_return;
    m_biometricProbeDone = true;
    m_biometricShortcutShown = available;
    if (available)
        biometricShortcut()->show();
    else if (m_biometric)
        m_biometric->hide();
}

QPushButton* LoginScreen::biometricShortcut()
{
    if (m_biometric)
        return m_biometric;
    m_biometric = new QPushButton(m_biometricSlot->parentWidget());
    m_biometric->setObjectName(QStringLiteral("biometricShortcut"));
    m_biometric->setFixedSize(64, 64);
    m_biometric->setCursor(Qt::PointingHandCursor);
    m_biometric->setIcon(QIcon(recoveryGlyph(RecoveryGlyph::fingerprint, 32, AppColors::primary, 2.0)));
    m_biometric->setIconSize(QSize(32, 32));
    m_biometric->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; border-radius: 32px; padding: 0; }")
            .arg(loginCss(AppColors::withOpacity(AppColors::primary, 0.12))));
    // Hidden before it joins the layout: a layout shows a new child of a visible parent unless it
    // was hidden explicitly.
    m_biometric->hide();
    connect(m_biometric, &QPushButton::clicked, this, &LoginScreen::onBiometricShortcutTap);
    m_biometricSlot->addWidget(m_biometric, 0, Qt::AlignHCenter);
    return m_biometric;
}

// Makes the same two checks as submit, then merely reports the tap; the unlocking is up to whoever
// listens to the signal.
void LoginScreen::onBiometricShortcutTap()
{
    if (m_signingIn || m_auth->state().status == AuthStatus::loading)
        return;
    Q_EMIT biometricUnlockRequested();
}

void LoginScreen::showForgotCredentials()
{
    fireAndForget(showForgotCredentialsChooser(this, m_container), "[Recovery]");
}

void LoginScreen::snack(const QString& text, bool isError)
{
    if (OverlayHost* host = OverlayHost::of(this))
        host->showSnack(text, isError, kLoginSnackMs);
}

// A ratio counts as 1 or 2 just when it equals it: 2.0 takes the 2x raster, while 1.25 rounds to
// 1, differs from it and is drawn from the SVG. A null raster falls through to the SVG too, so the
// page has a logo without the stored files.
QPixmap loginLogoPixmap(qreal dpr)
{
    const int ratio = qRound(dpr);
    if ((ratio == 1 || ratio == 2) && qFuzzyCompare(dpr, qreal(ratio))) {
        if (const QImage image = storedLoginLogo(ratio); !image.isNull()) {
            QPixmap stored = QPixmap::fromImage(image);
            stored.setDevicePixelRatio(ratio);
            return stored;
        }
    }
    return renderLogo(dpr);
}

// Checks everything before allocating: the mark, both sides within 1 to 1024, and a length that
// matches exactly. An 80 by 80 raster has to be 16 + 80 * 80 * 4 = 25616 bytes; one byte more or
// less gives a null image.
QImage readLogoRaster(QByteArrayView bytes)
{
    constexpr qsizetype kHeader = 16;
    constexpr quint32 kMaxSide = 1024;
    if (bytes.size() < kHeader || bytes.first(8) != QByteArrayView("CVARGB32"))
        return {};
    const quint32 width = qFromLittleEndian<quint32>(bytes.data() + 8);
    const quint32 height = qFromLittleEndian<quint32>(bytes.data() + 12);
    // The side limit is tested before the product is formed, and the product is widened to
    // qsizetype, so a huge width in the header cannot wrap round to a length that seems right.
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
        bytes.size() != kHeader + qsizetype(width) * height * 4)
        return {};
    QImage image(int(width), int(height), QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    const char* row = bytes.data() + kHeader;
    // Source rows follow each other without padding, 4 bytes a pixel, while scanLine finds the
    // target row by the image's own stride. The conversion copies the pixels in host byte order,
    // so the image does not depend on the resource's memory afterwards.
    for (int y = 0; y < int(height); ++y, row += width * 4)
        qFromLittleEndian<quint32>(row, width, image.scanLine(y));
    return image;
}

QImage storedLoginLogo(int ratio)
{
    // Stored uncompressed: read from the mapped bytes.
    const QResource resource(QStringLiteral(":/app/corvanta-logo-%1x.argb32").arg(ratio));
    // data() hands out the bytes as they are stored, so a compressed resource would not start with
    // the raster's header; it is refused and the caller draws the SVG. Ratio 2 looks for
    // corvanta-logo-2x.argb32.
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression)
        return {};
    return readLogoRaster(QByteArrayView(reinterpret_cast<const char*>(resource.data()),
                                         qsizetype(resource.size())));
}

QPixmap renderLoginLogo(qreal dpr)
{
    return renderLogo(dpr);
}
