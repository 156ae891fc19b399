#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class VideoPlatform;
class VideoPlayer;

// An exercise's demonstration video: muted and looping when autoplay is asked, else its first
// frame (fetched once per URL for the whole process), else a dumbbell placeholder.
class ExerciseVideoView : public QWidget {
    Q_OBJECT
public:
    ExerciseVideoView(std::shared_ptr<VideoPlatform> platform, QString url, bool autoplay,
                      QString key = {}, QWidget* parent = nullptr);
    ~ExerciseVideoView() override;

    QString url() const { return m_url; }
    QString key() const { return m_key; }
    bool autoplay() const { return m_autoplay; }
    bool hasVideo() const { return m_hasVideo; }
    bool playerStarted() const { return m_playerStarted; }
    VideoPlayer* player() const { return m_player.get(); }
    QImage thumbnail() const { return m_thumbnail; }
    // The change-of-inputs rules: a new URL or flag on this view.
    void setInputs(const QString& url, bool autoplay);

    // The process-wide store of first frames, for the builder's cards and tests.
    static std::optional<QByteArray> cachedThumbnail(const QString& url);
    // The cached frame decoded (kept decoded), null when none is cached yet.
    static QImage cachedThumbnailImage(const QString& url);
    // Fetches a URL's frame into the store unless it is there; done runs once it is (or failed).
    static void prefetchThumbnail(std::shared_ptr<VideoPlatform> platform, const QString& url,
                                  std::function<void()> done);
    static bool thumbnailInFlight(const QString& url);
    static void clearThumbnailCacheForTests();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void initAndOpen();
    QCoro::Task<> loadThumbnail();

    std::shared_ptr<VideoPlatform> m_platform;
    QString m_url;
    QString m_key;
    bool m_autoplay = false;
    bool m_hasVideo = false;
    bool m_playerStarted = false;
    std::unique_ptr<VideoPlayer> m_player;
    QImage m_thumbnail;
};
