#pragma once

#include "core/platform/provider_decl.h"
#include "features/chat/chat_media.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QSlider;
class QVariantAnimation;

// The full-screen video page's player: the media player's controls, a seek, and the widget
// its frames are shown in.
class ChatVideoPlayer : public ChatMediaPlayer {
    Q_OBJECT
public:
    using ChatMediaPlayer::ChatMediaPlayer;
    virtual void seek(qint64 ms) = 0;
    // Whether frames can be shown at all (a build without a video backend cannot).
    virtual bool canRender() const = 0;
    // The widget the frames are drawn in, owned by parent; asked once per page.
    virtual QWidget* createOutput(QWidget* parent) = 0;
};

// Makes the viewer's player; the desktop build has no video backend linked, so the default
// one keeps the state and shows no frames (tests install their own).
using ChatVideoPlayerFactory = std::function<ChatVideoPlayer*(QObject* parent)>;
extern const Provider<ChatVideoPlayerFactory> chatVideoPlayerFactoryProvider;

// The first frame of a video file, for its cover; a null image when there is none. Runs on a
// worker thread. The default build has no decoder and answers null.
using ChatVideoFrameGrabber = std::function<QImage(const QString& path)>;
extern const Provider<ChatVideoFrameGrabber> chatVideoFrameGrabberProvider;

// The cover bytes (JPEG, at most 480 px wide) of a video file, or nothing; waits at most
// timeoutMs for the grabber.
QCoro::Task<std::optional<QByteArray>> extractChatVideoCover(ProviderContainer& container, QString path,
                                                             int timeoutMs = 5000);

// The full-screen photo: black page, the picture fitted inside, zoom 0.5 to 4 times (wheel,
// double click, + and -), drag to pan, a tap beside the picture or the close control closes.
class ChatImageViewer : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, loaded, failed };
    static constexpr qreal kMinScale = 0.5;
    static constexpr qreal kMaxScale = 4.0;
    static constexpr int kFadeMs = 200;

    ChatImageViewer(QString url, QWidget* parent);

    QString url() const { return m_url; }
    QString sharedElementTag() const { return QStringLiteral("chat_image_") + m_url; }
    State state() const { return m_state; }
    qreal scale() const { return m_scale; }
    QPointF pan() const { return m_pan; }
    void setScale(qreal scale);
    // Where the picture is painted now (zoom and pan applied).
    QRectF imageRect() const;
    QPushButton* closeButton() const { return m_close; }
    // Fades out, then deletes itself; a second call does nothing.
    void closeViewer();

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    QRectF fittedRect() const;
    void clampPan();
    void zoomAt(qreal scale, const QPointF& anchor);

    QString m_url;
    State m_state = State::loading;
    QImage m_image;
    qreal m_scale = 1.0;
    QPointF m_pan;
    QPushButton* m_close;
    QVariantAnimation* m_fade;
    qreal m_opacity = 0.0;
    bool m_closing = false;
    bool m_pressed = false;
    bool m_moved = false;
    QPointF m_pressPos;
    QPointF m_panAtPress;
};

// The full-screen video page: the video fitted inside, play/pause, a position bar and the
// time, a close control at the top left. Its player lives as long as the page.
class ChatVideoViewer : public QWidget {
    Q_OBJECT
public:
    ChatVideoViewer(ProviderContainer& container, QString url, QWidget* parent);
    ~ChatVideoViewer() override;

    QString url() const { return m_url; }
    ChatVideoPlayer* player() const { return m_player; }
    QWidget* output() const { return m_output; }
    QPushButton* playButton() const { return m_play; }
    QPushButton* closeButton() const { return m_close; }
    QSlider* positionBar() const { return m_bar; }
    QString timeText() const;
    void closeViewer();

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void place();
    void refreshControls();

    QString m_url;
    ChatVideoPlayer* m_player;
    QWidget* m_output;
    QWidget* m_controls;
    QPushButton* m_play;
    QPushButton* m_close;
    QSlider* m_bar;
    QLabel* m_time;
    qint64 m_position = 0;
    qint64 m_duration = 0;
    bool m_ended = false;
    bool m_closing = false;
};

// Open the viewers over the window of context; each answers the page it opened.
ChatImageViewer* openChatImageFullscreen(QWidget* context, const QString& url);
ChatVideoViewer* openChatVideo(QWidget* context, ProviderContainer& container, const QString& url);
