#pragma once

#include "core/platform/provider_decl.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ChatConversation;
class ChatMessageView;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class RetryState;
struct IntentSheets;

// Picks the video to send: its file path, or nothing when cancelled (tests install their own).
using ChatVideoPicker = std::function<QCoro::Task<std::optional<QString>>(QWidget* context)>;
extern const Provider<ChatVideoPicker> chatVideoPickerProvider;

// The one-to-one conversation page: header, message list, reply strip and input bar.
class ChatPage : public QWidget {
    Q_OBJECT
public:
    ChatPage(ProviderContainer& container, const QJsonObject& conversation, QWidget* parent = nullptr);
    ~ChatPage() override;

    ChatConversation* conversation() const { return m_conv; }
    ChatMessageView* messageView() const { return m_view; }
    QLineEdit* input() const { return m_input; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* attachButton() const { return m_attach; }
    QWidget* replyStrip() const { return m_replyStrip; }
    QString replyLabelText() const;
    QString replyPreviewText() const;
    // What the message area shows: "list", "empty", "spinner" or "failed".
    QString areaState() const;

    // The long-press actions of a message (reactions, reply, copy, delete).
    void showMessageActions(const QJsonObject& message);
    // "Elimina per tutti", with the confirmation a delivered message needs.
    QCoro::Task<> confirmAndDelete(QJsonObject message);
    // The attach control's flow, for the chosen source ("photo" or "video").
    QCoro::Task<> pickAndSend(QString source);
    // The camera button's flow: one photo from the camera, sent as an image.
    QCoro::Task<> shootAndSend();

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    void send();
    QCoro::Task<> askSourceAndSend();
    void updateReplyStrip();

    ProviderContainer& m_container;
    ChatConversation* m_conv;
    ChatMessageView* m_view;
    QStackedWidget* m_area;
    RetryState* m_failedState = nullptr;
    QLineEdit* m_input;
    QPushButton* m_send;
    QPushButton* m_attach;
    QPushButton* m_camera;
    QWidget* m_replyStrip;
    QLabel* m_replyLabel;
    QLabel* m_replyPreview;
    int m_sendState = -1;   // what the send button was last styled for
};

// Opens the conversation as a full page over the window of context; ends when it is closed.
QCoro::Task<> showChatSheet(QWidget* context, ProviderContainer& ref, QJsonObject conversation);
// The chat as the sheet outside intents open.
void installChatSheet(ProviderContainer& container, IntentSheets& sheets);
