#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

class QVariantAnimation;

// The line under a denied member's name: the reason's label, or the reason as it came.
QString liveDenialReasonText(const QString& reason);

// A live pop-up over the whole window, above any sheet: a barrier of black at 30 % that closes
// it when tapped and a 340-wide card 40 below the top that slides in from above over 300 ms.
// The staff and the owner shells open it for the turnstile's check-ins and denials.
class LivePopup : public QWidget {
    Q_OBJECT
public:
    enum class Kind { checkin, denied };
    LivePopup(Kind kind, const QString& name, const QString& line,
              const std::optional<QString>& pictureUrl, QWidget* host);
    // Opens over the layer beside the context's sheets (so above them), else its window.
    static LivePopup* openOver(QWidget* context, Kind kind, const QString& name, const QString& line,
                               const std::optional<QString>& pictureUrl = std::nullopt);

    Kind kind() const { return m_kind; }
    QString name() const { return m_name; }
    QString line() const { return m_line; }
    QRect cardRect() const;
    // How far the card has slid in (0 to 1).
    qreal slide() const { return m_slide; }
    // Closes the pop-up (the barrier's tap and its own time).
    void dismiss();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(class QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Kind m_kind;
    QString m_name;
    QString m_line;
    QImage m_picture;
    qreal m_slide = 0.0;
    QVariantAnimation* m_anim;
};
