#pragma once

#include <QByteArray>
#include <QColor>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <optional>

class QLineEdit;

// The small pieces the post composer is made of.
namespace composerparts {

QPushButton* flatButton(const QString& text, const QColor& colour, QWidget* parent);
// A rounded chip, neutral until tinted.
QPushButton* chip(const QString& text, QWidget* parent);
// Fill at 15%, border at 50%, text in the accent while on; neutral otherwise.
void tint(QPushButton* button, bool on, const QColor& accent);
QPushButton* scopeChip(const QString& text, bool enabled, QWidget* parent);
void paintScopeChip(QPushButton* chip, bool selected, bool enabled);
// A date or time chip with its glyph.
QPushButton* eventChip(const QString& glyph, QWidget* parent);
QLineEdit* eventField(const QString& hint, QWidget* parent);
QPushButton* attachCard(const QString& kind, const QString& label, QWidget* parent);
QColor attachColour(const QString& kind);
// The style of the attached-content pill of that kind.
QString attachedStyle(const QString& kind);
QPushButton* toolButton(const QString& glyph, const QColor& colour, QWidget* parent);
void paintToggle(QPushButton* button, bool on, const QColor& accent);
QPushButton* addTile(QWidget* parent);

// A picked picture as a 120 x 120 thumbnail, cropped to fill; the picture is decoded at the
// thumbnail's size, never whole.
class PictureThumb : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 120;
    PictureThumb(const QByteArray& bytes, QWidget* parent);
    QPushButton* closeButton() const { return m_close; }
    // A thumbnail of the encoded picture (null when it does not decode).
    static QImage thumbnail(const QByteArray& bytes, int side);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage m_image;
    QPushButton* m_close;
};

// The list of the client's workouts or splits to attach one from; the item picked, or nothing.
QCoro::Task<std::optional<QJsonObject>> pickSource(QWidget* context, QString kind, QString label,
                                                   QList<QJsonObject> items);

} // namespace composerparts
