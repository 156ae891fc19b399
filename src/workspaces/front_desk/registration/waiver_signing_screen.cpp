/*
 * Runs the waiver page from opening to result: open() builds it over a host widget, the
 * constructor assembles the pieces and asks for full screen, and a coroutine waits for closed().
 * Ticking the box or drawing on the pad leads to refresh(), which derives the look of the buttons
 * from m_accepted, m_saving and the strokes. confirm() checks both conditions and defers to
 * saveSignature(), which hands a data URL to finish(); cancel() hands it nothing. m_done lets the
 * page end once, through finish() or the destructor. Host resizes arrive through eventFilter() and
 * may make relayout() swap the body.
 */
#include "workspaces/front_desk/registration/waiver_signing_screen.h"

#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/theme/registration_colors.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"
#include "workspaces/front_desk/desk/desk_actions.h"
#include "workspaces/front_desk/registration/signature_fitting.h"
#include "workspaces/front_desk/registration/signature_pad.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Keeps the alpha, which a plain name() would drop: white at alpha 128 gives "#80ffffff", and Qt
// style sheets read eight digits in that same alpha-first order.
QString signingCss(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

// The acceptance box: a tap anywhere on it toggles; ticked, it is tinted green.
class SigningAcceptBox : public QAbstractButton {
public:
    // Being checkable, the base class flips the state on a click and emits toggled; the box needs
    // no mouse handling of its own.
    explicit SigningAcceptBox(QWidget* parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("waiverAccept"));
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setText(QStringLiteral("Ho letto e accetto i termini della liberatoria"));
        setMinimumHeight(52);
    }
    QSize sizeHint() const override { return {320, 52}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the centre of the 1 px border on pixel centres, so the
        // antialiased line stays sharp and is not cut at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool on = isChecked();
        p.setPen(QPen(on ? AppColors::withOpacity(AppColors::success, 0.5) : AppColors::white(0.08), 1));
        p.setBrush(on ? AppColors::withOpacity(AppColors::success, 0.12) : AppColors::surface);
        p.drawRoundedRect(r, 12, 12);
        // Centred vertically, so it stays in line with the text if the layout gives more height:
        // at 52 px the square starts at y = 16.
        const QRectF box(14, (height() - 20) / 2.0, 20, 20);
        p.setPen(QPen(on ? AppColors::success : AppColors::textSecondary, 2));
        p.setBrush(on ? AppColors::success : Qt::transparent);
        p.drawRoundedRect(box, 4, 4);
        if (on) {
            QPen tick(Qt::white, 2.2);
            tick.setCapStyle(Qt::RoundCap);
            p.setPen(tick);
            // The tick is placed relative to the square. With the square at (14, 16) it runs from
            // (18.5, 26.5) down to (22.5, 30.5) and up to (29.5, 22).
            p.drawPolyline(QPolygonF{box.topLeft() + QPointF(4.5, 10.5), box.topLeft() + QPointF(8.5, 14.5),
                                     box.topLeft() + QPointF(15.5, 6)});
        }
        p.setPen(AppColors::text);
        p.setFont(AppTheme::font(13, 500));
        // The text starts at 46, that is 14 + 20 for the square plus a gap of 12; taking 56 off
        // the width leaves 10 px free on the right.
        p.drawText(QRectF(46, 0, width() - 56, height()), Qt::AlignVCenter | Qt::TextWordWrap, text());
    }
};

} // namespace

// ---- full screen

void SigningFullScreen::enter(QWidget* window)
{
    // A window that is already full screen leaves m_entered false, so the later restore() does not
    // take it out of a mode this object did not set.
    if (!window || window->isFullScreen())
        return;
    m_entered = true;
    // Only the full-screen bit is added; a maximized window keeps its maximized bit and returns to
    // it in restore().
    window->setWindowState(window->windowState() | Qt::WindowFullScreen);
}

void SigningFullScreen::restore(QWidget* window)
{
    if (!window || !m_entered)
        return;
    // Cleared before the window changes, so a second restore() does nothing until enter() has
    // succeeded again.
    m_entered = false;
    window->setWindowState(window->windowState() & ~Qt::WindowFullScreen);
}

// The page keeps the shared_ptr it reads from here, so the object that remembers enter() is still
// there when the page's destructor calls restore().
const Provider<SigningFullScreen> signingFullScreenProvider{
    QStringLiteral("signingFullScreenProvider"),
    [](ProviderContainer&) { return std::make_shared<SigningFullScreen>(); }};

// ---- page

WaiverSigningScreen::WaiverSigningScreen(ProviderContainer& ref, QString clientName, QString waiverText,
                                         QWidget* parent)
    : QWidget(parent)
    , m_fullScreen(ref.read(signingFullScreenProvider))
    , m_clientName(std::move(clientName))
{
    setObjectName(QStringLiteral("waiverSigningScreen"));
    setAttribute(Qt::WA_StyledBackground, false);
    // The page must be able to hold the focus itself, or keyPressEvent() would not get Esc;
    // setFocus() further down relies on this.
    setFocusPolicy(Qt::StrongFocus);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    m_top = new QWidget(this);
    m_top->setObjectName(QStringLiteral("waiverTopStrip"));
    m_top->setAttribute(Qt::WA_StyledBackground);
    m_top->setStyleSheet(QStringLiteral("QWidget#waiverTopStrip { background: %1; }").arg(signingCss(AppColors::black(0.5))));
    auto* topRow = new QHBoxLayout(m_top);
    topRow->setContentsMargins(12, 8, 16, 8);
    topRow->setSpacing(12);
    auto* close = new QPushButton(QStringLiteral("\u2715"), m_top);
    close->setObjectName(QStringLiteral("waiverClose"));
    close->setFixedSize(34, 34);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                                        " font-size: 14px; }")
                             .arg(signingCss(AppColors::white(0.1)), signingCss(AppColors::text)));
    connect(close, &QPushButton::clicked, this, &WaiverSigningScreen::cancel);
    topRow->addWidget(close);
    m_hint = StyledText::label(QString(), 12, 500, AppColors::textSecondary, m_top);
    m_hint->setObjectName(QStringLiteral("waiverHint"));
    topRow->addWidget(m_hint, 1);
    col->addWidget(m_top);

    // Greeting
    m_greeting = new QWidget(this);
    auto* greet = new QVBoxLayout(m_greeting);
    greet->setContentsMargins(0, 0, 0, 0);
    greet->setSpacing(4);
    const QString hello = m_clientName.isEmpty() ? QStringLiteral("Benvenuto!")
                                                 : QStringLiteral("Ciao ") + m_clientName + QStringLiteral("!");
    QLabel* helloLabel = StyledText::label(hello, 24, 800, Qt::white, m_greeting);
    helloLabel->setObjectName(QStringLiteral("waiverGreeting"));
    greet->addWidget(helloLabel);
    greet->addWidget(StyledText::label(QStringLiteral("Leggi la liberatoria e firma in basso"), 13,
                                       400, AppColors::textSecondary, m_greeting));

    // Waiver text, its scroll bar always shown
    m_waiver = new QScrollArea(this);
    m_waiver->setObjectName(QStringLiteral("waiverText"));
    // The label follows the viewport's width, so the text wraps there and only its height
    // overflows. That is why the horizontal bar can be off.
    m_waiver->setWidgetResizable(true);
    m_waiver->setFrameShape(QFrame::NoFrame);
    m_waiver->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_waiver->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_waiver->setStyleSheet(QStringLiteral("QScrollArea#waiverText { background: %1; border-radius: 14px; }"
                                           " QScrollBar:vertical { background: transparent; width: 8px; margin: 8px 2px; }"
                                           " QScrollBar::handle:vertical { background: %2; border-radius: 3px; min-height: 24px; }"
                                           " QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                                           " QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
                                .arg(signingCss(AppColors::surface), signingCss(AppColors::white(0.25))));
    QLabel* text = StyledText::label(waiverText, 13, 400, AppColors::white(0.8), m_waiver);
    text->setObjectName(QStringLiteral("waiverBody"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    text->setMargin(16);
    text->setTextInteractionFlags(Qt::NoTextInteraction);
    text->setAutoFillBackground(false);
    m_waiver->setWidget(text);
    m_waiver->viewport()->setAutoFillBackground(false);
    m_waiver->setMinimumHeight(80);

    m_accept = new SigningAcceptBox(this);
    // m_accepted changes only here, so a tap and setAccepted() take the same path and the confirm
    // button always follows.
    connect(m_accept, &QAbstractButton::toggled, this, [this](bool on) {
        m_accepted = on;
        refresh();
    });

    // Signature pad with its heading and hint
    m_padSection = new QWidget(this);
    auto* padCol = new QVBoxLayout(m_padSection);
    padCol->setContentsMargins(0, 0, 0, 0);
    padCol->setSpacing(6);
    auto* heading = new QHBoxLayout;
    heading->addWidget(StyledText::label(QStringLiteral("\u270E  Firma qui sotto"), 14, 700,
                                         AppColors::text, m_padSection));
    heading->addStretch(1);
    m_clear = new QPushButton(QStringLiteral("\u21BB Cancella"), m_padSection);
    m_clear->setObjectName(QStringLiteral("waiverClear"));
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                                          " padding: 4px 10px; font-weight: 600; }")
                               .arg(signingCss(AppColors::withOpacity(AppColors::error, 0.15)), signingCss(AppColors::error)));
    connect(m_clear, &QPushButton::clicked, this, &WaiverSigningScreen::clear);
    heading->addWidget(m_clear);
    padCol->addLayout(heading);
    m_pad = new SignaturePad(m_padSection);
    // The pad reports each change of its strokes here; refresh() then reads the pad again instead
    // of keeping a copy of its state.
    connect(m_pad, &SignaturePad::strokesChanged, this, &WaiverSigningScreen::refresh);
    padCol->addWidget(m_pad, 1);
    m_padHint = StyledText::label(QStringLiteral("Usa il dito o una penna per firmare"), 12, 400,
                                  AppColors::textHint, m_padSection);
    m_padHint->setObjectName(QStringLiteral("waiverPadHint"));
    m_padHint->setAlignment(Qt::AlignHCenter);
    padCol->addWidget(m_padHint);

    // Confirm
    m_confirm = new QPushButton(this);
    m_confirm->setObjectName(QStringLiteral("waiverConfirm"));
    m_confirm->setFixedHeight(56);
    m_confirm->setCursor(Qt::PointingHandCursor);
    connect(m_confirm, &QPushButton::clicked, this, &WaiverSigningScreen::confirm);
    // The ring lives in a layout inside the button, centred where the text normally stands.
    // refresh() empties the text while the ring is visible, so the two do not overlap.
    auto* ringRow = new QHBoxLayout(m_confirm);
    ringRow->setContentsMargins(0, 0, 0, 0);
    m_ring = new ProgressRing(22, 2.5, Qt::white, m_confirm);
    m_ring->hide();
    ringRow->addWidget(m_ring, 0, Qt::AlignCenter);

    // The page is not in the host's layout, so it copies the host's size now and follows it
    // through the event filter. Without a parent it keeps its own size, and relayout() falls back
    // to that.
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    // relayout() comes first because it makes the body that takes in the loose pieces; refresh()
    // then sets their state before the page is shown.
    relayout();
    refresh();
    show();
    raise();
    setFocus();
    // Asked for last, when the event filter is in place, so that a host resize caused by full
    // screen reaches relayout().
    m_fullScreen->enter(window());
    // The encoder's first use is paid while the client reads, not on "Conferma Firma".
    QTimer::singleShot(0, this, [] { signaturefit::warmEncoder(); });
}

// The body does its work only if finish() never ran. The members still exist at this point, so the
// slot in open() can read result() while closed() is being emitted.
WaiverSigningScreen::~WaiverSigningScreen()
{
    // Gone with its window: the full screen is given back and the opener gets nothing.
    if (!m_done) {
        m_done = true;
        m_result.reset();
        m_fullScreen->restore(window());
        Q_EMIT closed();
    }
}

QCoro::Task<std::optional<QString>> WaiverSigningScreen::open(QWidget* context, ProviderContainer& ref,
                                                             QString clientName, QString waiverText)
{
    QWidget* host = nullptr;
    // Inside an overlay the page covers the overlay's parent; otherwise it covers the whole
    // window. With no context there is no host, and the caller gets nothing at once.
    if (OverlayHost* overlay = context ? OverlayHost::of(context) : nullptr)
        host = overlay->parentWidget();
    else if (context)
        host = context->window();
    if (!host)
        co_return std::nullopt;
    auto* page = new WaiverSigningScreen(ref, std::move(clientName), std::move(waiverText), host);
    // The result is taken when the page closes, also when it goes with its window; the
    // timer, not the page, wakes this task.
    auto relay = std::make_unique<QTimer>();
    relay->setSingleShot(true);
    auto result = std::make_shared<std::optional<QString>>();
    QTimer* wake = relay.get();
    // The result is copied during the signal, because the page may be gone by the time the task
    // continues. The shared_ptr holds the copy for both sides.
    QObject::connect(page, &WaiverSigningScreen::closed, wake, [page, wake, result] {
        *result = page->result();
        // A zero timeout fires from the event loop, not inside the signal, so the caller does not
        // resume in the middle of finish() or of the destructor.
        wake->start(0);
    });
    co_await qCoro(wake, &QTimer::timeout);
    std::optional<QString> value = *result;
    co_return value;
}

bool WaiverSigningScreen::hasSigned() const
{
    return m_pad->hasDrawnLine();
}

// Chooses the hint and the arrangement from the host's size. 1024 by 768 has a short side of 768
// and is wider than tall, so it goes side by side; 768 by 1024 is stacked with 40 px margins; 800
// by 600 is stacked with 20, because 600 is not above the limit.
void WaiverSigningScreen::relayout()
{
    const QSize size = parentWidget() ? parentWidget()->size() : this->size();
    const int shortest = std::min(size.width(), size.height());
    m_hint->setText(shortest > 600 ? QStringLiteral("Il cliente può firmare direttamente su questo dispositivo")
                                   : QStringLiteral("Passa il telefono al cliente per firmare"));
    const bool sideBySide = shortest > 600 && size.width() > size.height();
    // The body is rebuilt only when the arrangement flips, so most steps of a window drag cost
    // nothing here. The first call has no body yet and always builds one.
    if (m_bodyHost && sideBySide == m_sideBySide)
        return;
    m_sideBySide = sideBySide;
    // The pieces move into a new body; the old one goes empty.
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("waiverBody%1").arg(sideBySide ? QStringLiteral("Side") : QStringLiteral("Stacked")));
    if (sideBySide) {
        auto* row = new QHBoxLayout(body);
        row->setContentsMargins(32, 16, 32, 24);
        row->setSpacing(24);
        auto* left = new QVBoxLayout;
        left->setSpacing(14);
        // Adding a piece to the new layout also moves it to the new body as its parent. The
        // strokes, the tick and the scroll area therefore survive the swap.
        left->addWidget(m_greeting);
        left->addWidget(m_waiver, 1);
        left->addWidget(m_accept);
        auto* right = new QVBoxLayout;
        right->setSpacing(14);
        right->addSpacing(50);
        right->addWidget(m_padSection, 1);
        right->addWidget(m_confirm);
        // The columns share the free width 5 to 4. At 1024 px, less 64 of margins and 24 of
        // spacing, 936 remain: 520 for the text and 416 for the signature.
        row->addLayout(left, 5);
        row->addLayout(right, 4);
    } else {
        auto* stack = new QVBoxLayout(body);
        const int side = shortest > 600 ? 40 : 20;
        stack->setContentsMargins(side, 12, side, 12);
        stack->setSpacing(12);
        stack->addWidget(m_greeting);
        stack->addWidget(m_waiver, 1);
        stack->addWidget(m_accept);
        stack->addWidget(m_padSection, 1);
        stack->addWidget(m_confirm);
    }
    // The cast holds because the constructor installs a QVBoxLayout; a change of layout type there
    // must be made here too.
    auto* col = static_cast<QVBoxLayout*>(layout());
    if (m_bodyHost) {
        col->removeWidget(m_bodyHost);
        // Deleted only after the pieces have moved out. Deleted earlier, the old body would take
        // them along as its children.
        m_bodyHost->deleteLater();
    }
    col->addWidget(body, 1);
    m_bodyHost = body;
}

// Recomputes every state-dependent look, so it can be called at any time and in any order. The
// confirm button stays enabled when something is lacking and only looks grey, because confirm()
// explains what is needed when it is pressed.
void WaiverSigningScreen::refresh()
{
    const bool ready = hasSigned() && m_accepted;
    // This asks for any stroke, while the hint asks for a drawn line: after a mere tap the client
    // can clear the pad but still sees the hint.
    m_clear->setVisible(m_pad->hasStrokes());
    m_padHint->setVisible(!hasSigned());
    m_confirm->setEnabled(!m_saving);
    m_confirm->setText(m_saving ? QString() : QStringLiteral("\u2713  Conferma Firma"));
    m_ring->setVisible(m_saving);
    const QColor bg = ready ? AppColors::success : AppColors::white(0.12);
    m_confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 14px;"
                                            " font-size: 16px; font-weight: 700; }")
                                 .arg(signingCss(bg), signingCss(ready ? QColor(Qt::white) : AppColors::textSecondary)));
}

void WaiverSigningScreen::setAccepted(bool accepted)
{
    // Goes through the box, not the field: toggled then updates m_accepted and the looks, and an
    // unchanged value emits nothing.
    m_accept->setChecked(accepted);
}

void WaiverSigningScreen::snack(const QString& message)
{
    showDeskSnack(this, message, 4000);
}

// Acceptance is checked before the signature, so a client lacking both is told about the waiver
// first. m_saving is set before the work is queued and turns away a second press.
void WaiverSigningScreen::confirm()
{
    if (m_saving || m_done)
        return;
    if (!m_accepted) {
        snack(QStringLiteral("Per favore, leggi e accetta la liberatoria"));
        return;
    }
    if (!hasSigned()) {
        snack(QStringLiteral("Per favore, firma nell'area sottostante"));
        return;
    }
    m_saving = true;
    refresh();
    // The ring shows before the picture is made.
    QPointer<WaiverSigningScreen> self = this;
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->saveSignature();
    });
}

void WaiverSigningScreen::saveSignature()
{
    try {
        // No picture means nothing to send: the page becomes usable again with strokes and tick
        // intact. The catch below also unlocks it, but adds a message.
        const std::optional<QByteArray> png = signaturefit::renderPng(m_pad->strokes());
        if (!png) {
            m_saving = false;
            refresh();
            return;
        }
        // If the page was cancelled between confirm() and this call, finish() sees m_done and
        // drops the signature.
        finish(signaturefit::pngDataUrl(*png));
    } catch (const std::exception& e) {
        m_saving = false;
        refresh();
        snack(QStringLiteral("Errore: ") + kindMessage(std::current_exception(), "[Waiver]"));
    }
}

// Leaves the acceptance ticked. It does not call refresh() itself; the looks follow through
// strokesChanged.
void WaiverSigningScreen::clear()
{
    m_pad->clear();
}

void WaiverSigningScreen::cancel()
{
    finish(std::nullopt);
}

// The single exit for signing and cancelling. m_done is set first, which makes later calls and the
// destructor's own ending do nothing; m_result must be set before closed(), since open() reads it
// in that signal.
void WaiverSigningScreen::finish(std::optional<QString> result)
{
    if (m_done)
        return;
    m_done = true;
    m_result = std::move(result);
    m_fullScreen->restore(window());
    hide();
    Q_EMIT closed();
    // Deferred because this often runs inside a click or key handler of the page or its children,
    // which must return first; hide() takes the page off the screen meanwhile.
    deleteLater();
}

bool WaiverSigningScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The host already has its new size when its Resize event is delivered. The event is not
    // consumed, so the host still handles it.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        relayout();
    }
    return QWidget::eventFilter(watched, event);
}

void WaiverSigningScreen::keyPressEvent(QKeyEvent* event)
{
    // Key_Back is the back key of Android devices; it ends the page just like Esc. Returning
    // without the base call keeps the key from travelling on to the host.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void WaiverSigningScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), RegistrationColors::signingPage);
}
