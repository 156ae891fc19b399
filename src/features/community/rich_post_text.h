#pragma once

#include <QColor>
#include <QCoroTask>
#include <QFont>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <optional>

class ProviderContainer;

// Username characters: ASCII letters, digits and "_" (one pattern for every field).
const QRegularExpression& mentionHandleChars();
// "@name" not preceded by a handle character or another "@", 2 to 30 handle characters or dots,
// neither first nor last a dot.
const QRegularExpression& mentionPattern();

// One run of a shown text: plain, or a mention whose name is handle (without "@").
struct RichTextRun {
    int start = 0;
    int length = 0;
    QString handle; // empty for plain text
    bool isMention() const { return !handle.isEmpty(); }
};
// The runs of text in order; a text without "@" or without a match is one plain run.
QList<RichTextRun> richTextRuns(const QString& text);

// A post's or comment's text, mentions in the accent colour at weight 600; a click on one
// resolves the user and opens the profile ("@name non trovato", "Errore di rete"). Laid out
// once per width with one QTextLayout; maxLines clips.
class RichPostText : public QWidget {
    Q_OBJECT
public:
    RichPostText(ProviderContainer& ref, QString content, QFont font, QColor colour,
                 std::optional<int> maxLines = std::nullopt, QWidget* parent = nullptr);

    void setContent(const QString& content);
    QString content() const { return m_content; }
    const QList<RichTextRun>& runs() const { return m_runs; }
    // The handles in order of the text.
    QStringList mentions() const;
    // The handle under a point, "" for plain text.
    QString handleAt(const QPoint& pos) const;
    // Where a run is drawn (its first line), for tests and the cursor.
    QRect runRect(int runIndex) const;
    // The lookup of a tapped mention, as a tap runs it.
    QCoro::Task<> openMention(QString handle);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void rebuild();
    // Lays the text out at width; the height it takes (lines clipped by maxLines).
    int layoutAt(int width) const;

    ProviderContainer& m_ref;
    QString m_content;
    QFont m_font;
    QColor m_colour;
    std::optional<int> m_maxLines;
    QList<RichTextRun> m_runs;
    mutable QTextLayout m_layout;
    mutable int m_laidWidth = -1;
    mutable int m_laidHeight = 0;
    mutable int m_lines = 0;
    QString m_pressed;
};
