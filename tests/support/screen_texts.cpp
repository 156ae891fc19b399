/*
 * Collects the texts a widget tree shows, by two routes. The tree is first rendered onto a paint
 * device that draws nothing and records text items, which catches delegates and custom painting.
 * Then the visible widgets are walked for what painting misses or splits up: tool tips,
 * scrolled-out content, whole label texts and combo box items. Both routes feed one filter that
 * trims, drops empties and keeps the first occurrence.
 */
#include "support/screen_texts.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPainterPath>
#include <QScrollArea>
#include <QSet>
#include <QTextDocumentFragment>
#include <QWidget>

namespace {

// A paint engine that draws nothing and keeps the text of every text item it is handed: what
// a widget paints, whether by a label, a delegate or its own paintEvent, passes through it.
class TextRecordingEngine : public QPaintEngine {
public:
    // Claiming every feature keeps QPainter from emulating things itself, so text arrives as text
    // items and not as ready-made shapes.
    TextRecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }
    QStringList texts;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return QPaintEngine::User; }
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override
    {
    }
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawEllipse(const QRect&) override {}
    void drawPoints(const QPointF*, int) override {}
    void drawPoints(const QPoint*, int) override {}
};

class TextRecordingDevice : public QPaintDevice {
public:
    explicit TextRecordingDevice(QSize size)
        : m_size(size)
    {
    }
    QPaintEngine* paintEngine() const override { return &m_engine; }
    QStringList texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            // Millimetres at 96 dots per inch: 960 pixels are 10 inches, so 960 * 254 / 960 gives
            // 254 mm. The size has to agree with the 96 dpi reported below.
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize m_size;
    // Mutable because paintEngine() is const yet must hand out an engine that painting changes.
    mutable TextRecordingEngine m_engine;
};

QStringList paintedBy(QWidget* w)
{
    // A widget without a size still gets a device of one pixel by one, since painting on an empty
    // device would not start.
    TextRecordingDevice device(w->size().expandedTo(QSize(1, 1)));
    w->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    return device.texts();
}

QString plainOf(const QString& text, Qt::TextFormat format)
{
    // Auto text counts as rich only when it looks like markup: "<b>Due</b> today" becomes "Due
    // today", while "a < b" stays as it is.
    if (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text)))
        return QTextDocumentFragment::fromHtml(text).toPlainText();
    return text;
}

} // namespace

QStringList testutil::shownTexts(QWidget* root)
{
    QStringList out;
    QSet<QString> seen;
    const auto add = [&](const QString& raw) {
        const QString text = raw.trimmed();
        if (!text.isEmpty() && !seen.contains(text)) {
            seen.insert(text);
            out << text;
        }
    };
    if (!root)
        return out;
    for (const QString& t : paintedBy(root))
        add(t);
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren() leaves out the root itself, whose own tool tip or text counts too.
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (!w->isVisible())
            continue;
        add(w->toolTip());
        // Rendering the inner widget directly is not clipped by the viewport, so rows scrolled out
        // of sight are recorded as well.
        if (auto* area = qobject_cast<QScrollArea*>(w); area && area->widget())
            for (const QString& t : paintedBy(area->widget()))
                add(t);
        // A wrapped label paints its lines as separate text items; taking the text from the label
        // adds the whole sentence in one piece.
        if (auto* label = qobject_cast<QLabel*>(w))
            add(plainOf(label->text(), label->textFormat()));
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            add(button->text());
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            add(edit->placeholderText());
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < combo->count(); ++i)
                add(combo->itemText(i));
    }
    return out;
}
