/*
 * Builds the full conversation page and drives it from a ChatConversation, which holds the
 * messages, the reply target and the sending state. User actions go from the input bar, the
 * message view or a bottom sheet into the conversation; its signals and the model's row changes
 * come back to refresh(), which derives the visible state again. Menus, pickers and dialogs are
 * coroutines that may resume after the page is gone, so they test a QPointer before touching a
 * member. The last part opens the page over the window and destroys it after closed() is emitted.
 */
#include "features/chat/chat_page.h"
#include "features/community/chat_camera.h"

#include "core/platform/file_dialog.h"
#include "core/platform/image_picker.h"
#include "core/platform/page_transitions.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "features/chat/chat_conversation.h"
#include "features/chat/chat_media.h"
#include "features/chat/chat_media_save.h"
#include "features/chat/chat_media_viewers.h"
#include "features/chat/chat_message_model.h"
#include "features/chat/chat_message_view.h"
#include "features/live/intent_sheets.h"
#include "features/session/widgets/email_verification.h"
#include "kit/app_loader.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "features/chat/chat_list_host.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/net_avatar.h"
#include "kit/retry_state.h"

#include <QApplication>
#include <QClipboard>
#include <QCoroSignal>
#include <QDebug>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Writes the colour as rgba() so that its alpha survives in a style sheet; QColor::name() gives
// only the RGB part by default. The alpha goes in as a fraction from 0 to 1.
QString chatCss(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// Half the side serves as both corner radius and glyph size, so a 36 px button gets an 18 px
// radius, which makes it a circle, and an 18 px glyph. The first arg() call fills %1 and %2
// together, and each later call fills the lowest marker left, so the order of the calls matters.
QPushButton* chatRoundButton(const QString& glyph, int side, const QColor& fill, const QColor& ink,
                             QWidget* parent)
{
    auto* b = new QPushButton(glyph, parent);
    b->setFixedSize(side, side);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:%3px;"
                                    "padding:0;font-size:%4px;}QPushButton:disabled{color:%5;}")
                         .arg(chatCss(fill), chatCss(ink))
                         .arg(side / 2)
                         .arg(side / 2)
                         .arg(chatCss(AppColors::white(0.3))));
    return b;
}

// Reuses the round button with an empty glyph, so the icon stands alone in the circle. The ink is
// painted into the pixmap here, and a later style sheet colour does not change it.
QPushButton* chatIconButton(const QString& icon, int side, int iconSide, const QColor& fill,
                            const QColor& ink, QWidget* parent)
{
    auto* b = chatRoundButton(QString(), side, fill, ink, parent);
    b->setIcon(QIcon(IconsaxIcon::pixmap(icon, iconSide, ink, 2.0)));
    b->setIconSize(QSize(iconSide, iconSide));
    return b;
}

// The round avatar of the other participant: the picture, or the orange gradient with a person.
class ChatHeaderAvatar : public QWidget {
public:
    explicit ChatHeaderAvatar(QWidget* parent) : QWidget(parent) { setFixedSize(36, 36); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, AppColors::primary);
        g.setColorAt(1, AppColors::primaryHover);
        p.setBrush(g);
        p.setPen(Qt::NoPen);
        p.drawEllipse(rect());
        // A 16 px icon placed at 10 leaves 10 px on the far side of the 36 px circle, which
        // centres it. Change the three numbers together.
        IconsaxIcon::paint(p, QPointF(10, 10), QStringLiteral("profile"), 16, AppColors::white(0.7));
    }
};

QLabel* chatEmptyState(QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setAlignment(Qt::AlignCenter);
    l->setTextFormat(Qt::RichText);
    l->setText(QStringLiteral("<div style='font-size:48px;color:%1'>\U0001F5E8</div>"
                              "<div style='color:%2'>Nessun messaggio</div>")
                   .arg(AppColors::textHint.name(QColor::HexRgb), AppColors::textSecondary.name()));
    l->setObjectName(QStringLiteral("chatEmptyState"));
    return l;
}

// Gives the one line shown for the message being replied to. Text wins over the media type, so a
// photo with a caption shows its caption, and a photo without one shows the "Foto" label. An
// unknown or missing type falls through to the generic attachment label.
QString chatReplyPreviewOf(const QJsonObject& target)
{
    const QString content = chatmsg::textOf(target, "content");
    if (!content.isEmpty())
        return content;
    const QString type = chatmsg::textOf(target, "media_type");
    if (type == QLatin1String("image"))
        return QStringLiteral("\U0001F4F7 Foto");
    if (type == QLatin1String("video"))
        return QStringLiteral("\U0001F3A5 Video");
    if (type == QLatin1String("voice"))
        return QStringLiteral("\U0001F399\uFE0F Vocale");
    return QStringLiteral("[allegato]");
}

QPushButton* chatSheetRow(const QString& text, const QColor& ink, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton{text-align:left;padding:14px 20px;background:transparent;"
                                    "border:none;color:%1;font-size:14px;}")
                         .arg(chatCss(ink)));
    return b;
}

} // namespace

// Holds the video chooser as a callable, which pickAndSend() reads from the container and awaits.
// It answers with a file path, or with nullopt when the dialog returns no file.
const Provider<ChatVideoPicker> chatVideoPickerProvider{
    QStringLiteral("chatVideoPickerProvider"), [](ProviderContainer&) {
        // The lambda captures nothing, so the coroutine stays valid whatever happens to the
        // callable that started it. What it needs after the wait must come in as a parameter.
        return std::make_shared<ChatVideoPicker>([](QWidget* context) -> QCoro::Task<std::optional<QString>> {
            FileDialogRequest request;
            request.title = QStringLiteral("Video");
            request.filter = QStringLiteral("Video (*.mp4 *.mov *.webm *.m4v)");
            const QStringList chosen = co_await chooseFilesWithDialog(context, std::move(request));
            if (chosen.isEmpty())
                co_return std::nullopt;
            // Just one file is sent for each request, so further selections are ignored.
            co_return chosen.first();
        });
    }};

// Builds the widgets from top to bottom, then connects them, then starts the conversation. The
// conversation is a child of the page and is destroyed with it. refresh() reads the stack, the
// input, the buttons and the reply strip, so all of them must exist before a connected signal can
// fire.
ChatPage::ChatPage(ProviderContainer& container, const QJsonObject& conversation, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_conv(new ChatConversation(container, conversation, this))
{
    setAttribute(Qt::WA_StyledBackground, false);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Header
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("chatHeader"));
    // Selecting by object name keeps the border on the header alone; a bare rule would also reach
    // its child widgets.
    header->setStyleSheet(QStringLiteral("#chatHeader{border-bottom:1px solid %1;}").arg(chatCss(AppColors::white(0.05))));
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(12, 12, 16, 10);
    h->setSpacing(10);
    auto* back = chatRoundButton(QStringLiteral("\u2190"), 36, AppColors::white(0.08), AppColors::text, header);
    back->setObjectName(QStringLiteral("chatBack"));
    connect(back, &QPushButton::clicked, this, [this] { Q_EMIT closed(); });
    h->addWidget(back);
    const QString picture = chatmsg::resolveUrl(m_conv->otherPicture());
    if (picture.isEmpty()) {
        h->addWidget(new ChatHeaderAvatar(header));
    } else {
        NetAvatarParams params;
        params.url = picture;
        params.radius = 18;
        // The fallback is made without a parent because the NetAvatar it is meant for does not
        // exist yet at this point.
        params.fallback = new ChatHeaderAvatar(nullptr);
        h->addWidget(new NetAvatar(params, header));
    }
    auto* name = new QLabel(m_conv->otherName(), header);
    name->setObjectName(QStringLiteral("chatName"));
    name->setStyleSheet(QStringLiteral("color:%1;font-size:15px;font-weight:700;").arg(chatCss(AppColors::text)));
    h->addWidget(name, 1);
    root->addWidget(header);

    // Message area
    m_area = new QStackedWidget(this);
    auto* spinnerBox = new QWidget(m_area);
    auto* sl = new QVBoxLayout(spinnerBox);
    sl->addWidget(new AppLoader(spinnerBox), 0, Qt::AlignCenter);
    m_area->addWidget(spinnerBox);
    m_area->addWidget(chatEmptyState(m_area));
    m_view = new ChatMessageView(m_conv, m_area);
    m_area->addWidget(m_view);
    root->addWidget(m_area, 1);

    // Reply strip
    m_replyStrip = new QWidget(this);
    m_replyStrip->setObjectName(QStringLiteral("chatReplyStrip"));
    m_replyStrip->setStyleSheet(QStringLiteral("#chatReplyStrip{background:%1;border-top:1px solid %2;"
                                               "border-left:3px solid %3;}")
                                    .arg(chatCss(AppColors::raised), chatCss(AppColors::white(0.05)),
                                         chatCss(AppColors::primary)));
    auto* rl = new QHBoxLayout(m_replyStrip);
    rl->setContentsMargins(12, 8, 8, 8);
    auto* rt = new QVBoxLayout;
    rt->setSpacing(2);
    m_replyLabel = new QLabel(m_replyStrip);
    m_replyLabel->setStyleSheet(QStringLiteral("color:%1;font-size:11px;font-weight:700;").arg(chatCss(AppColors::primary)));
    m_replyPreview = new QLabel(m_replyStrip);
    m_replyPreview->setStyleSheet(QStringLiteral("color:%1;font-size:13px;").arg(chatCss(AppColors::textSecondary)));
    rt->addWidget(m_replyLabel);
    rt->addWidget(m_replyPreview);
    rl->addLayout(rt, 1);
    auto* closeReply = chatRoundButton(QStringLiteral("\u2715"), 28, AppColors::white(0.0), AppColors::textSecondary, m_replyStrip);
    closeReply->setObjectName(QStringLiteral("chatReplyClose"));
    // Closing the strip only clears the target in the conversation. The strip itself is hidden by
    // updateReplyStrip(), so its visibility has a single source.
    connect(closeReply, &QPushButton::clicked, m_conv, &ChatConversation::clearReply);
    rl->addWidget(closeReply);
    // Starts hidden, and is shown by refresh() once the conversation has a reply target.
    m_replyStrip->hide();
    root->addWidget(m_replyStrip);

    // Input bar
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("chatInputBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#chatInputBar{background:%1;border-top:1px solid %2;}")
                           .arg(chatCss(AppColors::schemeBackground), chatCss(AppColors::white(0.05))));
    auto* b = new QHBoxLayout(bar);
    b->setContentsMargins(8, 8, 8, 12);
    b->setSpacing(0);
    m_attach = chatIconButton(QStringLiteral("add-item"), 36, 18, AppColors::white(0.08), AppColors::white(0.6), bar);
    m_attach->setObjectName(QStringLiteral("chatAttach"));
    m_camera = chatIconButton(QStringLiteral("camera"), 36, 18, AppColors::white(0.08), AppColors::white(0.6), bar);
    m_camera->setObjectName(QStringLiteral("chatCamera"));
    b->addWidget(m_attach);
    b->addSpacing(4);
    b->addWidget(m_camera);
    b->addSpacing(4);
    m_input = new QLineEdit(bar);
    m_input->setObjectName(QStringLiteral("chatInput"));
    m_input->setPlaceholderText(QStringLiteral("Scrivi un messaggio..."));
    m_input->setStyleSheet(QStringLiteral("QLineEdit{background:%1;border:none;border-radius:20px;padding:10px 16px;"
                                          "color:%2;font-size:14px;}")
                               .arg(chatCss(AppColors::white(0.06)), chatCss(AppColors::text)));
    b->addWidget(m_input, 1);
    b->addSpacing(6);
    m_send = chatRoundButton(QStringLiteral("\u27A4"), 42, AppColors::white(0.08), AppColors::white(0.4), bar);
    m_send->setObjectName(QStringLiteral("chatSend"));
    b->addWidget(m_send);
    root->addWidget(bar);

    // The button's look depends on whether there is text, so each edit goes through refresh(),
    // including the clear() made by send().
    connect(m_input, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_input, &QLineEdit::returnPressed, this, [this] { send(); });
    connect(m_send, &QPushButton::clicked, this, [this] { send(); });
    connect(m_attach, &QPushButton::clicked, this, [this] { fireAndForget(askSourceAndSend(), "[Chat]"); });
    connect(m_camera, &QPushButton::clicked, this, [this] { fireAndForget(shootAndSend(), "[Chat]"); });
    connect(m_conv, &ChatConversation::changed, this, [this] { refresh(); });
    // Rows arriving or leaving can switch the area between the list and the other pages, so each
    // of these model signals leads to refresh() as well.
    connect(m_conv->model(), &QAbstractItemModel::modelReset, this, [this] { refresh(); });
    connect(m_conv->model(), &QAbstractItemModel::rowsInserted, this, [this] { refresh(); });
    connect(m_conv->model(), &QAbstractItemModel::rowsRemoved, this, [this] { refresh(); });
    // The lambda lets scrollToBottom() use its default argument; a signal without arguments cannot
    // connect directly to a member that takes one.
    connect(m_conv, &ChatConversation::scrollToBottomRequested, m_view, [this] { m_view->scrollToBottom(); });
    connect(m_conv, &ChatConversation::snack, this,
            [this](const QString& text, bool isError) { showSnack(this, text, isError); });
    // A failed send is not put back in the input: its bubble keeps the text and the retry, and a
    // second send from the input would deliver it twice.
    connect(m_conv, &ChatConversation::emailVerificationRequired, this, [this] {
        fireAndForget(showEmailVerificationRequiredSheet(m_container, this), "[Chat]");
    });
    connect(m_view, &ChatMessageView::longPressed, this, [this](const QJsonObject& m) { showMessageActions(m); });
    connect(m_view, &ChatMessageView::replyRequested, m_conv, &ChatConversation::startReplyTo);
    connect(m_view, &ChatMessageView::chipClicked, m_conv, &ChatConversation::react);
    connect(m_view, &ChatMessageView::voiceClicked, m_conv, &ChatConversation::togglePlayVoice);
    connect(m_view, &ChatMessageView::retryClicked, m_conv, &ChatConversation::retry);
    connect(m_view, &ChatMessageView::imageClicked, this,
            [this](const QString& url) { openChatImageFullscreen(this, url); });
    connect(m_view, &ChatMessageView::videoClicked, this,
            [this](const QString& url) { openChatVideo(this, m_container, url); });
    // Started only after the connections are made, so that signals emitted during start() are
    // already heard. The refresh that follows sets the first state even if start() emitted none.
    m_conv->start();
    refresh();
}

ChatPage::~ChatPage() = default;

void ChatPage::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), AppColors::background);
}

// Names the page currently shown in the stack, following the order in which the constructor and
// refresh() add them. The default case covers the failure page at index 3.
QString ChatPage::areaState() const
{
    switch (m_area->currentIndex()) {
    case 0:
        return QStringLiteral("spinner");
    case 1:
        return QStringLiteral("empty");
    case 2:
        return QStringLiteral("list");
    default:
        return QStringLiteral("failed");
    }
}

// Brings the message area, the send button, the media buttons and the reply strip into line with
// the conversation and the input. It can be called at any time after construction and as often as
// needed, since it works from current state and not from what changed.
void ChatPage::refresh()
{
    // Rows win over everything else: with 5 messages and a failed page the list stays up (2). With
    // no rows, a finished load gives the empty page (1), a failure gives the retry page (3), and
    // neither gives the spinner (0).
    const int index = m_conv->model()->size() > 0 ? 2
                      : m_conv->isLoaded()         ? 1
                      : m_conv->pageFailed()       ? 3
                                                   : 0;
    // Made when first needed: the stack asks every page for its size.
    if (index == 3 && !m_failedState) {
        // The retry callback holds a weak pointer, so it does nothing if it runs after the
        // conversation is destroyed.
        QPointer<ChatConversation> conv = m_conv;
        m_failedState = new RetryState(
            [conv] {
                if (conv)
                    conv->reloadPage();
            },
            AppColors::textSecondary, m_area);
        m_failedState->setObjectName(QStringLiteral("chatFailedState"));
        m_area->addWidget(m_failedState);
    }
    // Set on every refresh in this state, not just on creation, so a second failure shows its own
    // reason instead of the first one's.
    if (index == 3)
        m_failedState->setText(QStringLiteral("Impossibile caricare i messaggi\n") + m_conv->pageFailure());
    m_area->setCurrentIndex(index);
    // Spaces alone count as no text, so they leave the send button disabled.
    const bool hasText = !m_input->text().trimmed().isEmpty();
    const bool sending = m_conv->isSending();
    // A new row or a keystroke that changes neither restyles nothing.
    const int state = (hasText ? 1 : 0) | (sending ? 2 : 0);
    if (state == m_sendState) {
        // The reply target can change while text and sending stay the same, so the strip is
        // updated before leaving early too.
        updateReplyStrip();
        return;
    }
    m_sendState = state;
    m_send->setEnabled(hasText && !sending);
    // While sending, a glyph takes the place of the icon; otherwise the text is emptied so that
    // the icon stands alone. Setting one without clearing the other would show both.
    m_send->setText(sending ? QStringLiteral("\u25CC") : QString());
    m_send->setIcon(sending ? QIcon()
                            : QIcon(IconsaxIcon::pixmap(QStringLiteral("send"), 20,
                                                        hasText ? QColor(Qt::white) : AppColors::white(0.4), 2.0)));
    m_send->setIconSize(QSize(20, 20));
    m_send->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:21px;font-size:20px;}")
                              .arg(chatCss(hasText ? AppColors::primary : AppColors::white(0.08)),
                                   chatCss(hasText ? QColor(Qt::white) : AppColors::white(0.4))));
    m_attach->setEnabled(!sending);
    m_camera->setEnabled(!sending);
    updateReplyStrip();
}

// Shows the strip exactly when the conversation has a reply target and fills in its two lines.
// Without a target the old label texts remain, but hidden.
void ChatPage::updateReplyStrip()
{
    const auto target = m_conv->replyTarget();
    m_replyStrip->setVisible(target.has_value());
    if (!target)
        return;
    m_replyLabel->setText(m_conv->isMine(*target)
                              ? QStringLiteral("Stai rispondendo a te")
                              : QStringLiteral("Stai rispondendo a ") + m_conv->otherName());
    m_replyPreview->setText(chatReplyPreviewOf(*target));
}

// isVisible() also depends on the parents, so this gives an empty string while the page itself is
// hidden, even with a reply target set.
QString ChatPage::replyLabelText() const
{
    return m_replyStrip->isVisible() ? m_replyLabel->text() : QString();
}

QString ChatPage::replyPreviewText() const
{
    return m_replyStrip->isVisible() ? m_replyPreview->text() : QString();
}

// The input is cleared only when the conversation accepts the text; a refusal leaves it for the
// user to edit. The Return key comes here even while the button is disabled, so the decision rests
// with ChatConversation::send() and not with the button.
void ChatPage::send()
{
    if (m_conv->send(m_input->text()))
        m_input->clear();
}

// Builds the long-press menu and acts on the choice. Each button closes the sheet with a short
// string, and the coroutine at the end waits for that string and maps it to an action. A new entry
// therefore needs both a button and a matching branch. Deleted messages get no menu.
void ChatPage::showMessageActions(const QJsonObject& message)
{
    if (chatmsg::isDeleted(message))
        return;
    const bool mine = m_conv->isMine(message);
    // Copying is offered for pure text only; a caption on a photo or video does not bring up the
    // entry.
    const bool canCopy = chatmsg::textOf(message, "media_type").isEmpty() &&
                         !chatmsg::textOf(message, "content").isEmpty();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("chatActions"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 8, 0, 8);
    auto* reactions = new QHBoxLayout;
    reactions->setContentsMargins(8, 8, 8, 8);
    const QString current = m_conv->myReactionFor(message);
    // The sheet is looked up at click time because it does not exist yet: the content is handed to
    // showAppBottomSheet() further down.
    auto closeWith = [content](const QString& result) {
        if (auto* sheet = AppSheet::of(content))
            sheet->close(result);
    };
    for (const char* emoji : ChatConversation::kReactionSet) {
        const QString e = QString::fromUtf8(emoji);
        // The reaction the user already gave is tinted, the others have a transparent background.
        auto* b = chatRoundButton(e, 44, e == current ? AppColors::withOpacity(AppColors::primary, 0.18)
                                                     : AppColors::white(0.0),
                                  AppColors::text, content);
        b->setObjectName(QStringLiteral("chatReact"));
        connect(b, &QPushButton::clicked, content, [closeWith, e] { closeWith(QStringLiteral("react:") + e); });
        reactions->addWidget(b);
    }
    v->addLayout(reactions);
    // Captures by reference because it is called only within this function. The click handler
    // inside it runs later, so it takes copies of what it needs.
    auto add = [&](const QString& text, const QColor& ink, const QString& result,
                   const QString& icon = {}) {
        auto* b = chatSheetRow(text, ink, content);
        b->setObjectName(QStringLiteral("chatAction"));
        if (!icon.isEmpty()) {
            // The pixmap is made for the screen's pixel ratio, so the 18 px icon stays sharp on
            // dense displays.
            b->setIcon(QIcon(IconsaxIcon::pixmap(icon, 18, ink, content->devicePixelRatioF())));
            b->setIconSize(QSize(18, 18));
        }
        connect(b, &QPushButton::clicked, content, [closeWith, result] { closeWith(result); });
        v->addWidget(b);
    };
    add(QStringLiteral("\u21A9  Rispondi"), AppColors::text, QStringLiteral("reply"));
    if (canCopy)
        add(QStringLiteral("Copia"), AppColors::text, QStringLiteral("copy"),
            QStringLiteral("document-copy"));
    const QString mediaType = chatmsg::textOf(message, "media_type");
    if (mediaType == QLatin1String("image"))
        add(QStringLiteral("Salva foto"), AppColors::text, QStringLiteral("save"),
            QStringLiteral("download"));
    else if (mediaType == QLatin1String("video"))
        add(QStringLiteral("Salva video"), AppColors::text, QStringLiteral("save"),
            QStringLiteral("download"));
    if (mine)
        add(QStringLiteral("\U0001F5D1  Elimina per tutti"), AppColors::error, QStringLiteral("delete"));
    // Everything the menu's continuation needs is a parameter: a coroutine must not read a
    // lambda's captures once the lambda is gone.
    auto run = [](QPointer<ChatPage> self, QJsonObject message, QWidget* content) -> QCoro::Task<> {
        const QVariant r = co_await showAppBottomSheet(self, content, AppColors::surface);
        // The page may have been closed while the menu was open, so this test has to come before
        // any use of self.
        if (!self)
            co_return;
        // A result that is empty or unknown matches none of the branches, so dismissing the menu
        // does nothing.
        const QString choice = r.toString();
        if (choice.startsWith(QLatin1String("react:")))
            self->m_conv->react(message, choice.mid(6));
        else if (choice == QLatin1String("reply"))
            self->m_conv->startReplyTo(message);
        else if (choice == QLatin1String("copy")) {
            QApplication::clipboard()->setText(chatmsg::textOf(message, "content"));
            showSnack(self, QStringLiteral("Copiato"));
        } else if (choice == QLatin1String("save")) {
            // Saving runs as its own coroutine, so the menu's coroutine ends without waiting for
            // it. The page, address and type are parameters for the same reason as above.
            auto save = [](QPointer<ChatPage> page, QString url, QString type) -> QCoro::Task<> {
                if (page)
                    co_await saveChatMediaToGallery(page, page->m_container, url, type);
            };
            fireAndForget(save(self, chatmsg::resolveUrl(chatmsg::textOf(message, "file_url")),
                               chatmsg::textOf(message, "media_type")),
                          "[Chat]");
        } else if (choice == QLatin1String("delete")) {
            // The dialog opens once the menu's own click and closing are over.
            QTimer::singleShot(0, self, [self, message] {
                if (self)
                    fireAndForget(self->confirmAndDelete(message), "[Chat]");
            });
        }
    };
    // The message is passed by value, so the action applies to the one that was pressed even if
    // the list changes while the menu is open.
    fireAndForget(run(QPointer<ChatPage>(this), message, content), "[Chat]");
}

// Asks first only when the conversation says that this message needs it; otherwise it deletes at
// once without suspending. The message is taken by value because it must outlive the wait for the
// dialog.
QCoro::Task<> ChatPage::confirmAndDelete(QJsonObject message)
{
    QPointer<ChatPage> self = this;
    if (m_conv->deleteNeedsConfirmation(message)) {
        ConfirmRequest request;
        request.title = QStringLiteral("Eliminare il messaggio?");
        request.message = QStringLiteral("Verrà eliminato per te e per il destinatario.");
        request.confirmText = QStringLiteral("Elimina");
        request.destructive = true;
        const bool yes = co_await confirm(this, request);
        // The page is tested before the answer is used, since m_conv below belongs to it.
        // Declining leaves the message untouched.
        if (!self || !yes)
            co_return;
    }
    m_conv->deleteForEveryone(message);
}

// Asks for photo or video in a bottom sheet and passes the chosen key on to pickAndSend().
// Dismissing the sheet gives an empty choice, which ends the coroutine.
QCoro::Task<> ChatPage::askSourceAndSend()
{
    QPointer<ChatPage> self = this;
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("chatSource"));
    auto* v = new QVBoxLayout(content);
    for (const auto& [label, key] : {std::pair{QStringLiteral("\U0001F5BC  Foto"), QStringLiteral("photo")},
                                     std::pair{QStringLiteral("\U0001F3A5  Video"), QStringLiteral("video")}}) {
        auto* b = chatSheetRow(label, AppColors::text, content);
        b->setObjectName(QStringLiteral("chatSource_") + key);
        // The click comes long after the loop has ended, so the handler keeps its own copy of the
        // key.
        const QString k = key;
        connect(b, &QPushButton::clicked, content, [content, k] {
            if (auto* sheet = AppSheet::of(content))
                sheet->close(k);
        });
        v->addWidget(b);
    }
    const QVariant choice = co_await showAppBottomSheet(this, content, AppColors::surface);
    if (!self || choice.toString().isEmpty())
        co_return;
    co_await pickAndSend(choice.toString());
}

// Takes a photo and sends it as JPEG. A send already under way stops it before the camera opens,
// and a capture that returns nothing ends it quietly.
QCoro::Task<> ChatPage::shootAndSend()
{
    QPointer<ChatPage> self = this;
    if (m_conv->isSending())
        co_return;
    const std::optional<QByteArray> photo = co_await capturePhotoForChat(this, m_container);
    if (!self || !photo)
        co_return;
    co_await m_conv->sendMedia(*photo, QStringLiteral("image/jpeg"));
}

// Picks a photo when the source is "photo" and a video for any other value, then sends it.
// Cancelling a picker ends it silently, while an exception is logged and shown as a snack if the
// page still exists.
QCoro::Task<> ChatPage::pickAndSend(QString source)
{
    QPointer<ChatPage> self = this;
    if (m_conv->isSending())
        co_return;
    try {
        if (source == QLatin1String("photo")) {
            auto picker = m_container.read(imagePickerProvider);
            const auto picked = co_await picker->pickImage();
            if (!self || !picked || picked->bytes.isEmpty())
                co_return;
            co_await m_conv->sendMedia(picked->bytes, QStringLiteral("image/jpeg"));
        } else {
            auto picker = m_container.read(chatVideoPickerProvider);
            const auto path = co_await (*picker)(this);
            if (!self || !path)
                co_return;
            // A video is read only up to its cap; a larger one is refused, not held whole.
            QFile file(*path);
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error("video not readable");
            // The size is checked first, so an oversized file is refused before any of it is read
            // into memory.
            if (file.size() > kChatVideoByteCap) {
                showSnack(this, QStringLiteral("Video troppo grande (max 100 MB)"), true);
                co_return;
            }
            // Asks for one byte more than the cap, which tells a file of exactly the cap from a
            // longer one. With a cap of 100, a result of 100 bytes passes and 101 is refused. This
            // catches a file that grew after the size check.
            const QByteArray bytes = file.read(kChatVideoByteCap + 1);
            if (bytes.size() > kChatVideoByteCap) {
                showSnack(this, QStringLiteral("Video troppo grande (max 100 MB)"), true);
                co_return;
            }
            file.close();
            // The cover is optional: a missing one does not stop the send, and the empty value is
            // passed on to sendMedia().
            const std::optional<QByteArray> cover = co_await extractChatVideoCover(m_container, *path);
            if (!self)
                co_return;
            co_await m_conv->sendMedia(bytes, QStringLiteral("video/mp4"), QStringLiteral("Errore invio media"), cover);
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Chat] media pick failed:" << e.what();
        // An exception can arrive after the page is gone; the log line needs no page, but the
        // snack does.
        if (self)
            showSnack(self, QStringLiteral("Errore invio media"), true);
    }
}

// ---- Opening

namespace {
// Keeps the page over the whole window as it resizes.
class ChatPageFollower : public QObject {
public:
    // Being a child of the page, the filter is destroyed with it, and Qt then drops it from the
    // host. Nothing has to remove it by hand.
    ChatPageFollower(QWidget* page, QWidget* host) : QObject(page), m_page(page) { host->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Resize && m_page)
            m_page->setGeometry(static_cast<QWidget*>(watched)->rect());
        // The event is only observed; returning true would keep the host from handling its own
        // resize.
        return false;
    }

private:
    QPointer<QWidget> m_page;
};
} // namespace

// Opens the page over the window and completes only once that page has been destroyed, so a caller
// can await the whole visit. The conversation is taken by value to outlive the caller's copy.
QCoro::Task<> showChatSheet(QWidget* context, ProviderContainer& ref, QJsonObject conversation)
{
    // Beside the window's sheets: what the chat opens comes above it.
    QWidget* host = OverlayHost::layerOf(context);
    auto* page = new ChatPage(ref, conversation, host);
    page->setObjectName(QStringLiteral("chatPage"));
    page->setGeometry(host->rect());
    // No pointer is kept because the page owns the follower.
    new ChatPageFollower(page, host);
    page->show();
    page->raise();
    transitions::animateIn(page, PageTransition::slideUp);
    QPointer<ChatPage> p = page;
    // The page disappears at once but is deleted later. The weak pointer makes a repeated close
    // harmless: the first timer deletes the page, and a second one would find null.
    QObject::connect(page, &ChatPage::closed, page, [p] {
        p->hide();
        // Deleted on the next turn, outside the click that closed it.
        QTimer::singleShot(0, [p] { delete p.data(); });
    });
    co_await untilDestroyed(page);
}

// Gives the sheets table its way to open a chat. The callback keeps a plain pointer to the
// container, which must therefore outlive the callback and the pages it opens.
void installChatSheet(ProviderContainer& container, IntentSheets& sheets)
{
    ProviderContainer* c = &container;
    sheets.chat = [c](QWidget* context, const QJsonObject& conversation) {
        fireAndForget(showChatSheet(context, *c, conversation), "[Chat]");
    };
}
