#pragma once

#include <QColor>
#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ArmedTimer;
class Clock;
class CommunityGlyph;
class ProviderContainer;
class QLabel;
class QPushButton;
class TimerSource;

namespace promocard {

inline constexpr int kRebuildMs = 60000;

// The offer's end: a time without zone is UTC (fraction dropped); nothing for no valid time.
std::optional<QDateTime> expiresAt(const QJsonObject& post);
// "3g", "1g 5h", "2h 0min", "45min", "meno di 1min".
QString formatRemaining(qint64 secondsLeft);
// Amber with a day or more (or no end), red under a day or once past.
QColor accentFor(std::optional<qint64> secondsLeft);
bool isGymAuthor(const QJsonObject& post);
// Headline and body from content: the first line, the rest joined again; both trimmed.
QString headline(const QJsonObject& post);
QString body(const QJsonObject& post);

} // namespace promocard

namespace sourcepreview {

// The attached content a post shows: its source_preview map, else the fallback of its
// source_type, else nothing.
std::optional<QJsonObject> previewOf(const QJsonObject& post);
QJsonObject fallbackPreview(const QString& type);
QColor accentFor(const QString& type);
// The bold label: the title, else the kind's word in lower case.
QString labelOf(const QJsonObject& preview);
// The message of a successful save, by the answer's type and meals_cloned.
QString savedMessage(const QJsonObject& answer);

} // namespace sourcepreview

// The block of a promo post: "PROMO", "Scade fra …" rebuilt each minute, the headline and body
// of its text, and the button to the gym's or the author's profile.
class PromoCard : public QWidget {
    Q_OBJECT
public:
    PromoCard(ProviderContainer& ref, QJsonObject post, QWidget* parent = nullptr);
    ~PromoCard() override;
    void setPost(const QJsonObject& post);

    // "" when the badge does not show.
    QString badgeText() const;
    QColor accent() const { return m_accent; }
    QString buttonText() const;
    QPushButton* button() const { return m_button; }
    // Where the button leads ("/gym/<id>", "/user/<id>"), "" for nowhere.
    QString profileRoute() const;
    void openAuthorProfile();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();

    ProviderContainer& m_ref;
    QJsonObject m_post;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<TimerSource> m_timers;
    std::unique_ptr<ArmedTimer> m_ticker;
    QColor m_accent;
    CommunityGlyph* m_tag;
    QLabel* m_label;
    QLabel* m_badge;
    QLabel* m_headline;
    QLabel* m_body;
    QPushButton* m_button;
};

// The pill of attached content: its kind, title and subtitle; a tap copies it into the
// viewer's plans (saving, then saved for the card's life; a failure lets it be tapped again).
class SourcePreviewCard : public QWidget {
    Q_OBJECT
public:
    SourcePreviewCard(ProviderContainer& ref, QString postId, QJsonObject preview, QWidget* parent = nullptr);

    bool isSaving() const { return m_saving; }
    bool isSaved() const { return m_saved; }
    QColor accent() const;
    QString label() const;
    QString subtitle() const;
    // "bookmark", "progress", "check".
    QString markName() const;
    // The glyph of icon ("dumbbell", "week", "cutlery", "bookmark").
    QString iconName() const;
    void tap();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QCoro::Task<> save();

    ProviderContainer& m_ref;
    QString m_postId;
    QJsonObject m_preview;
    bool m_saving = false;
    bool m_saved = false;
};
