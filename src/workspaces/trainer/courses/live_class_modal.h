/*
 * Holds the state of one live lesson and the pointers to the widgets that show it. The public
 * methods change the state, and the private refresh methods copy it into the widgets; the
 * accessors only read. Which widgets exist depends on the course: the countdown and sequence need
 * exercises, the music widgets need links, and the pointers stay null otherwise. The definitions
 * are split over two source files, one of them for the music panel.
 */
#pragma once

#include "core/platform/provider_decl.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

// Only declared here, so code that destroys a unique_ptr to it must see the full type. That is why
// the modal's destructor is defined in the source file.
class ArmedTimer;
class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class TimerSource;

// The live class's countdown and the Spotify prompt's wait (tests hand in a manual source).
extern const Provider<TimerSource> liveClassTimersProvider;

// The live class over the whole window (no tap outside closes it): the course's exercises one
// at a time with a countdown, quick timers and "Auto-avanza", the sequence and the music links.
// Wider than 900 the exercise sits beside a 320 column of music and sequence.
class LiveClassModal : public QWidget {
    Q_OBJECT
public:
    // The limit is exclusive: the layer must be at least 901 wide for two columns.
    static constexpr int kWideAbove = 900;
    static constexpr int kSpotifyWaitMs = 4000;

    // The layer becomes the parent and gives the modal its size. The container is kept by
    // reference and must outlive the modal.
    LiveClassModal(ProviderContainer& container, QJsonObject course, QWidget* layer);
    ~LiveClassModal() override;

    // Shows it over the layer it was made on.
    void open();
    // "Fine Lezione": stops the countdown and closes.
    void finish();

    int currentIndex() const { return m_currentIndex; }
    int remainingSeconds() const { return m_remainingSeconds; }
    bool isRunning() const { return m_isRunning; }
    bool autoAdvance() const { return m_autoAdvance; }
    bool showMusic() const { return m_showMusic; }
    bool isSpotify() const { return m_isSpotify; }
    bool spotifyPromptVisible() const { return m_spotifyPromptVisible; }
    bool isWide() const { return m_wide; }
    int exerciseCount() const { return int(m_exercises.size()); }

    void toggleTimer();
    void resetTimer();
    // Sets the time without starting the countdown.
    void setQuickTimer(int seconds);
    void nextExercise();
    void prevExercise();
    // A tap on the sequence.
    void jumpTo(int index);
    // Also updates the switch when the call comes from code.
    void setAutoAdvance(bool on);
    void toggleMusic();

    QLabel* nameLabel() const { return m_name; }
    QLabel* counterLabel() const { return m_counter; }
    QLabel* timeLabel() const { return m_time; }
    QLabel* emptyLabel() const { return m_empty; }
    QStringList tagTexts() const { return m_tagTexts; }
    // Null when the course has no music links, like the panel and the widgets inside it.
    QPushButton* musicChip() const { return m_musicChip; }
    QPushButton* endButton() const { return m_end; }
    // Null when the course has no exercises, as are the time label, reset, switch and the previous
    // and next buttons.
    QPushButton* playButton() const { return m_play; }
    QPushButton* resetButton() const { return m_reset; }
    QList<QPushButton*> quickTimers() const { return m_quick; }
    QCheckBox* autoAdvanceSwitch() const { return m_auto; }
    QPushButton* prevButton() const { return m_prev; }
    QPushButton* nextButton() const { return m_next; }
    QList<QPushButton*> sequenceRows() const { return m_rows; }
    QWidget* musicPanel() const { return m_music; }
    QPushButton* musicHeader() const { return m_musicHeader; }
    QPushButton* openLinkButton() const { return m_openLink; }
    QWidget* spotifyCard() const { return m_spotifyCard; }
    QPushButton* connectSpotifyButton() const { return m_connect; }
    // Null unless there are at least two links.
    QLabel* otherPlaylistsHeading() const { return m_otherHeading; }
    QList<QPushButton*> otherPlaylistRows() const { return m_otherRows; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildTopBar();
    QWidget* buildExerciseContent();
    QWidget* buildExerciseList();
    QWidget* buildMusicPanel();
    void checkSpotifyIfNeeded();
    void arrange();
    void cancelTimer();
    void tick();
    void moveTo(int index);
    void refresh();
    void refreshTime();
    void refreshMusic();

    ProviderContainer& m_container;
    // Must stay declared before m_exercises and m_links, which the constructor computes from it.
    QJsonObject m_course;
    QList<QJsonObject> m_exercises;
    QList<QJsonObject> m_links;
    std::shared_ptr<TimerSource> m_timers;
    // Set while the countdown runs; resetting it stops the ticks.
    std::unique_ptr<ArmedTimer> m_timer;
    std::unique_ptr<ArmedTimer> m_spotifyWait;
    // Turns null by itself if the layer is destroyed, so it is checked before use.
    QPointer<QWidget> m_layer;
    int m_currentIndex = 0;
    int m_remainingSeconds = 60;
    bool m_isRunning = false;
    bool m_autoAdvance = false;
    bool m_showMusic = true;
    bool m_isSpotify = false;
    bool m_spotifyPromptVisible = false;
    bool m_wide = false;
    // The arrangement now in place: -1 for none yet, 0 for narrow, 1 for wide.
    int m_arranged = -1;
    QStringList m_tagTexts;

    QLabel* m_name = nullptr;
    QLabel* m_counter = nullptr;
    QPushButton* m_musicChip = nullptr;
    QPushButton* m_end = nullptr;
    QStackedWidget* m_bodyStack = nullptr;
    QLabel* m_empty = nullptr;
    QStackedWidget* m_layouts = nullptr;
    QVBoxLayout* m_leftColumn = nullptr;
    QVBoxLayout* m_rightColumn = nullptr;
    QVBoxLayout* m_narrowColumn = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_sequence = nullptr;
    QLabel* m_exName = nullptr;
    QWidget* m_tags = nullptr;
    QLabel* m_time = nullptr;
    QList<QPushButton*> m_quick;
    QPushButton* m_play = nullptr;
    QPushButton* m_reset = nullptr;
    QCheckBox* m_auto = nullptr;
    QPushButton* m_prev = nullptr;
    QPushButton* m_next = nullptr;
    // This list and the next two have one entry per exercise, in the same order.
    QList<QPushButton*> m_rows;
    QList<QLabel*> m_rowBadges;
    QList<QLabel*> m_rowNames;
    QWidget* m_music = nullptr;
    QPushButton* m_musicHeader = nullptr;
    QLabel* m_musicArrow = nullptr;
    QWidget* m_musicBody = nullptr;
    QPushButton* m_openLink = nullptr;
    QWidget* m_spotifyCard = nullptr;
    QPushButton* m_connect = nullptr;
    QLabel* m_otherHeading = nullptr;
    QList<QPushButton*> m_otherRows;
};
