/*
 * Runs a camera page that covers its window and ends with a confirmed product barcode, an encoded
 * photo or nothing. CameraScannerModal::show creates the scanner and the page, then waits for
 * closed() and reads the stored result. In barcode mode a detection stops the camera and opens a
 * confirmation sheet, which either finishes the page or restarts scanning; in photo mode the
 * shutter and the gallery share takePhoto. These paths end in finish(), which lets only the first
 * outcome count. The mode, busy and done flags decide which events are still accepted, and each
 * coroutine checks that the page still exists after waiting, before it touches it.
 */
#include "features/nutrition/scan/live_scanner_page.h"

#include "core/platform/camera_scanner.h"
#include "core/platform/image_picker.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/scan_colors.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/primary_button.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"

#include <QAbstractButton>
#include <QCoroSignal>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shared by ScanCornerMark, which draws itself at this size, and ScanFrameView, which subtracts it
// to place the right and bottom marks; both must use the same value or the marks leave the frame's
// corners.
constexpr int kScanCornerSize = 20;
constexpr qreal kScanCornerStroke = 3;

// The live preview, cropped to cover; the camera's own message when it shows nothing.
class ScanPreviewView : public QWidget {
public:
    ScanPreviewView(CameraScanner* scanner, QWidget* parent)
        : QWidget(parent)
        , m_scanner(scanner)
    {
        setObjectName(QStringLiteral("scanPreview"));
        connect(scanner, &CameraScanner::previewChanged, this, qOverload<>(&QWidget::update));
        // A state change needs a repaint too, because the message drawn when there is no frame
        // comes from the scanner's state rather than from a new preview image.
        connect(scanner, &CameraScanner::stateChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        const QImage frame = m_scanner->lastPreview();
        if (!frame.isNull()) {
            // Scales the frame until it fills the widget in both directions, then centres it so
            // the overflow is cut equally on both sides. A 1280x720 frame in a 400x800 widget
            // becomes about 1422x800 and starts at x = -511.
            const QSizeF cover = QSizeF(frame.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target((width() - cover.width()) / 2, (height() - cover.height()) / 2,
                                cover.width(), cover.height());
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(target, frame);
            return;
        }
        const QString message = m_scanner->unavailableText();
        if (message.isEmpty())
            return;
        p.setPen(AppColors::textSecondary);
        p.setFont(AppTheme::font(14, 500));
        // Taking a third of the height off the bottom moves the centred text up to one third of
        // the page, away from the bottom controls: in a 900 px high view it centres on y = 300.
        p.drawText(rect().adjusted(32, 0, -32, -height() / 3), Qt::AlignCenter | Qt::TextWordWrap,
                   message);
    }

private:
    // Borrowed from the page. The page's members are destroyed before its child widgets, so a
    // destructor in this class must not use the pointer.
    CameraScanner* m_scanner;
};

// A dark gradient behind the top bar (fading down) or the bottom panel (fading up).
class ScanGradientPanel : public QWidget {
public:
    ScanGradientPanel(bool fadeDown, QWidget* parent)
        : QWidget(parent)
        , m_fadeDown(fadeDown)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        // The dark end is stop 0 (the top) when fading down and stop 1 (the bottom) when fading
        // up, so the darkness always lies at the window's outer edge.
        g.setColorAt(m_fadeDown ? 0 : 1, AppColors::black(0.8));
        g.setColorAt(m_fadeDown ? 1 : 0, AppColors::black(0));
        p.fillRect(rect(), g);
    }

private:
    bool m_fadeDown;
};

// paintScanGlyph switches over these values without a default case, so a new value draws nothing
// until it gets its own case there.
enum class ScanGlyph { close, flip, gallery, barcode };

// Draws a glyph inside the box with the pen and brush saved and restored, so callers keep their
// painter state. The line glyphs stay within an inset of 20% on each side; the barcode uses that
// inset for its height only and takes its width from the full box.
void paintScanGlyph(QPainter& p, ScanGlyph glyph, const QRectF& box, const QColor& color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QRectF b = box.adjusted(box.width() * 0.2, box.height() * 0.2, -box.width() * 0.2,
                                  -box.height() * 0.2);
    switch (glyph) {
    case ScanGlyph::close:
        p.drawLine(b.topLeft(), b.bottomRight());
        p.drawLine(b.topRight(), b.bottomLeft());
        break;
    case ScanGlyph::flip: {
        // Two arrows turning round each other.
        p.drawArc(b, 30 * 16, 150 * 16);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // first arc runs from 30 to 180 degrees and ends at the left middle, this one from 210 to
        // 360 and ends at the right middle; the arrow heads below are drawn at those two ends.
        p.drawArc(b, 210 * 16, 150 * 16);
        const QPointF a = b.center() + QPointF(-b.width() / 2, 0);
        p.drawLine(a, a + QPointF(-3, -4));
        p.drawLine(a, a + QPointF(4, -3));
        const QPointF c = b.center() + QPointF(b.width() / 2, 0);
        p.drawLine(c, c + QPointF(3, 4));
        p.drawLine(c, c + QPointF(-4, 3));
        break;
    }
    case ScanGlyph::gallery: {
        p.drawRoundedRect(b, 3, 3);
        QPainterPath hill;
        hill.moveTo(b.left() + 2, b.bottom() - 2);
        hill.lineTo(b.left() + b.width() * 0.4, b.top() + b.height() * 0.5);
        hill.lineTo(b.left() + b.width() * 0.6, b.top() + b.height() * 0.7);
        hill.lineTo(b.left() + b.width() * 0.75, b.top() + b.height() * 0.55);
        hill.lineTo(b.right() - 2, b.bottom() - 2);
        p.drawPath(hill);
        p.drawEllipse(QPointF(b.left() + b.width() * 0.72, b.top() + b.height() * 0.28), 1.5, 1.5);
        break;
    }
    case ScanGlyph::barcode: {
        // Bars and gaps in units, fitted to the box's width.
        const qreal widths[] = {2, 1, 3, 1, 2, 1, 1, 3, 1, 2};
        const qreal units = 18 + 9;
        const qreal unit = box.width() / units;
        qreal x = box.left();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (qreal w : widths) {
            p.drawRect(QRectF(x, b.top(), w * unit, b.height()));
            // Each bar is followed by a gap of one unit, so the next one starts at its width plus
            // one: the first bar, 2 units wide, puts the second at unit 3.
            x += (w + 1) * unit;
        }
        break;
    }
    }
    p.restore();
}

// A round glass button with a painted glyph.
class ScanRoundButton : public QAbstractButton {
public:
    ScanRoundButton(ScanGlyph glyph, int diameter, QWidget* parent)
        : QAbstractButton(parent)
        , m_glyph(glyph)
    {
        setFixedSize(diameter, diameter);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::white(isDown() ? 0.3 : 0.18));
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        // The glyph's box is half the diameter, and the line glyphs shrink it further: a 44 px
        // button gives a 22 px box and strokes within about 13 px.
        const qreal s = width() * 0.5;
        paintScanGlyph(p, m_glyph, QRectF((width() - s) / 2, (height() - s) / 2, s, s), Qt::white);
    }

private:
    ScanGlyph m_glyph;
};

// The torch: a lit flash in the primary colour while the scanner reports it on, a crossed-out
// white one otherwise. Redrawn on its own after a toggle.
class ScanTorchButton : public QAbstractButton {
public:
    ScanTorchButton(CameraScanner* scanner, QWidget* parent)
        : QAbstractButton(parent)
        , m_scanner(scanner)
    {
        setObjectName(QStringLiteral("scanTorchButton"));
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, this, [this] {
            // The lambda captures nothing and takes its values as parameters because a coroutine
            // copies parameters into its own frame, while captures would live in the lambda
            // object, which is gone once the click handler returns. The QPointer covers a button
            // destroyed while the toggle is still pending.
            auto toggle = [](QPointer<ScanTorchButton> self, CameraScanner* scanner) -> QCoro::Task<> {
                co_await scanner->toggleTorch();
                if (self)
                    self->update();
            };
            toggle(this, m_scanner);
        });
    }
    bool isLit() const { return m_scanner->torchOn(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool lit = isLit();
        const QColor c = lit ? AppColors::primary : QColor(Qt::white);
        // The bolt's points are laid out on a 24x24 grid; this offset centres that grid, which is
        // 10 px from each edge in the 44 px button.
        const QPointF o((width() - 24) / 2.0, (height() - 24) / 2.0);
        QPainterPath bolt;
        bolt.moveTo(o + QPointF(13, 2));
        bolt.lineTo(o + QPointF(5, 13));
        bolt.lineTo(o + QPointF(11, 13));
        bolt.lineTo(o + QPointF(10, 22));
        bolt.lineTo(o + QPointF(19, 10));
        bolt.lineTo(o + QPointF(13, 10));
        bolt.closeSubpath();
        if (lit) {
            p.fillPath(bolt, c);
        } else {
            p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(bolt);
            p.drawLine(o + QPointF(3, 3), o + QPointF(21, 21));
        }
    }

private:
    CameraScanner* m_scanner;
};

// The mode switch's buttons: filled with the primary colour and bold when active.
class ScanModeButton : public QAbstractButton {
public:
    ScanModeButton(const QString& label, bool barcodeIcon, QWidget* parent)
        : QAbstractButton(parent)
        , m_barcodeIcon(barcodeIcon)
    {
        setText(label);
        setCheckable(true);
        setFixedSize(128, 40);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(isChecked() ? AppColors::primary : AppColors::white(0.12));
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        // The icon takes x = 18 to 36 and the label starts at 42, leaving a gap of 6 px. With the
        // fixed width of 128 the label has 76 px and ends 10 px before the right edge, so a longer
        // label needs a wider button.
        const QRectF icon(18, (height() - 18) / 2.0, 18, 18);
        // The barcode glyph gets a 22 px box instead of 18 because paintScanGlyph cuts 20% off its
        // top and bottom; its bars come out about 13 px high.
        if (m_barcodeIcon)
            paintScanGlyph(p, ScanGlyph::barcode, icon.adjusted(-2, -2, 2, 2), Qt::white);
        else
            IconsaxIcon::paint(p, icon.topLeft(), QStringLiteral("camera"), 18, Qt::white);
        p.setPen(Qt::white);
        p.setFont(AppTheme::font(14, isChecked() ? 700 : 500));
        p.drawText(QRectF(42, 0, width() - 52, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    bool m_barcodeIcon;
};

// The shutter: a white-ringed primary circle with the camera icon; grey with a ring while busy.
class ScanShutterButton : public QAbstractButton {
public:
    explicit ScanShutterButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("scanShutterButton"));
        setFixedSize(76, 76);
        setCursor(Qt::PointingHandCursor);
    }
    // Swaps the camera icon for the ring. It changes only the look: clicks during a capture are
    // turned away by the page's own busy flag in takePhoto.
    void setBusy(bool busy)
    {
        m_busy = busy;
        m_ring->setVisible(busy);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 4));
        p.setBrush(m_busy ? AppColors::grey600 : AppColors::primary);
        p.drawEllipse(QRectF(rect()).adjusted(3, 3, -3, -3));
        if (!m_busy)
            IconsaxIcon::paint(p, QPointF((width() - 30) / 2.0, (height() - 30) / 2.0),
                               QStringLiteral("camera"), 30, Qt::white);
    }
    void resizeEvent(QResizeEvent*) override
    {
        m_ring->move((width() - m_ring->width()) / 2, (height() - m_ring->height()) / 2);
    }

private:
    bool m_busy = false;
    // Built by a member initializer, so the ring exists before the constructor body sets the size
    // and before any resizeEvent uses it. The explicit hide() keeps it hidden when the button
    // itself is shown.
    ProgressRing* m_ring = [this] {
        auto* ring = new ProgressRing(30, 3, Qt::white, this);
        ring->resize(ring->sizeHint());
        ring->hide();
        return ring;
    }();
};

// The frame in the centre: a wide primary rectangle with corner marks (barcode mode) or a
// faint white square (photo mode), with the hint in its middle.
class ScanFrameView : public QWidget {
public:
    explicit ScanFrameView(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("scanFrame"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Creates the marks clockwise from the top left: 0 top left, 1 top right, 2 bottom right,
        // 3 bottom left. Hence the first two are top ones, and 0 and 3 are left ones.
        for (int i = 0; i < 4; ++i)
            m_corners[i] = new ScanCornerMark(i < 2, i == 0 || i == 3, this);
    }
    void setBarcode(bool barcode)
    {
        m_barcode = barcode;
        for (ScanCornerMark* c : m_corners)
            c->setVisible(barcode);
        update();
    }
    void resizeEvent(QResizeEvent*) override
    {
        for (ScanCornerMark* c : m_corners)
            c->move(c->isLeft() ? 0 : width() - kScanCornerSize,
                    c->isTop() ? 0 : height() - kScanCornerSize);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        if (m_barcode)
            p.setPen(QPen(AppColors::withOpacity(AppColors::primary, 0.6), 2));
        else
            p.setPen(QPen(AppColors::white(0.3), 2));
        // The inset of 1 px is half the pen's width, which keeps the whole outline inside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    }

private:
    bool m_barcode = true;
    ScanCornerMark* m_corners[4] = {};
};

} // namespace

// Accepts 8 to 14 characters that are all ASCII digits; the length and the digits are the only
// tests. The explicit range is narrower than QChar::isDigit, which would also pass digits of other
// scripts. Seven digits, or a web address from a QR code, are turned down.
bool isProductBarcode(const QString& value)
{
    if (value.size() < 8 || value.size() > 14)
        return false;
    for (QChar c : value)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// ---- corner mark

ScanCornerMark::ScanCornerMark(bool top, bool left, QWidget* parent)
    : QWidget(parent)
    , m_top(top)
    , m_left(left)
{
    setFixedSize(kScanCornerSize, kScanCornerSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ScanCornerMark::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::primary, kScanCornerStroke, Qt::SolidLine, Qt::RoundCap));
    // Half the stroke keeps the lines inside the widget: with a stroke of 3 a left edge is drawn
    // at x = 1.5 and a right one at 18.5. The line ends stop at the same distance, which leaves
    // room for their round caps.
    const qreal h = kScanCornerStroke / 2;
    const qreal x = m_left ? h : kScanCornerSize - h;
    const qreal y = m_top ? h : kScanCornerSize - h;
    // The vertical edge, then the horizontal one, meeting in the outer corner.
    p.drawLine(QPointF(x, h), QPointF(x, kScanCornerSize - h));
    p.drawLine(QPointF(h, y), QPointF(kScanCornerSize - h, y));
}

// ---- page

LiveScannerPage::LiveScannerPage(std::unique_ptr<CameraScanner> scanner,
                                 std::shared_ptr<ImagePicker> picker, QWidget* window)
    : QWidget(window)
    , m_scanner(std::move(scanner))
    , m_picker(std::move(picker))
{
    // The style sheet below selects by this object name, so the two must change together or the
    // black background is lost.
    setObjectName(QStringLiteral("liveScannerPage"));
    // Qt paints a style sheet background on a QWidget subclass such as this one only with this
    // attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#liveScannerPage { background: black; }"));
    setFocusPolicy(Qt::StrongFocus);

    // Siblings created later are stacked higher, so this order puts the frame over the preview,
    // the two panels over the frame and the busy layer on top. The hint is a child of the frame
    // and moves with it.
    m_preview = new ScanPreviewView(m_scanner.get(), this);
    m_frame = new ScanFrameView(this);
    m_hint = StyledText::label(QString(), 14, 500, Qt::white, m_frame, StyledText::Option::centred);
    m_hint->setObjectName(QStringLiteral("scanHint"));
    // Readable over any frame: a dark pill behind the text.
    m_hint->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 12px; padding: 4px 12px;")
                              .arg(AppColors::black(0.55).name(QColor::HexArgb)));
    m_top = buildTopBar();
    m_bottom = buildBottomPanel();

    m_busyLayer = new QWidget(this);
    m_busyLayer->setObjectName(QStringLiteral("scanBusyLayer"));
    m_busyLayer->setAttribute(Qt::WA_StyledBackground);
    m_busyLayer->setStyleSheet(QStringLiteral("#scanBusyLayer { background: %1; }")
                                   .arg(AppColors::black(0.6).name(QColor::HexArgb)));
    auto* busyColumn = new QVBoxLayout(m_busyLayer);
    busyColumn->addWidget(new ProgressRing(44, 4, AppColors::primary, m_busyLayer), 0, Qt::AlignCenter);
    m_busyLayer->hide();

    connect(m_scanner.get(), &CameraScanner::detected, this, &LiveScannerPage::onBarcodeDetected);
    // The page is a plain child outside any layout, so it watches the window's resize events and
    // copies the new size itself in eventFilter.
    if (window)
        window->installEventFilter(this);
    // Needs the title, hint, buttons, action rows, frame and busy layer, because it fills them in
    // and then lays the page out; it must stay after their creation.
    refreshMode();
    if (window)
        setGeometry(window->rect());
    show();
    raise();
    setFocus();
    // Started last, when detected is connected and the page is laid out, so that an early
    // detection finds a complete page.
    m_scanner->start();
}

// Also covers a page destroyed without finish(), for example together with its window: the sheet
// lives outside the page and has to be closed from here. After a normal finish() the scanner is
// simply told to stop a second time.
LiveScannerPage::~LiveScannerPage()
{
    if (m_sheet)
        m_sheet->close();
    if (m_scanner)
        m_scanner->stop();
}

QWidget* LiveScannerPage::buildTopBar()
{
    auto* bar = new ScanGradientPanel(true, this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 12, 12, 28);
    auto* close = new ScanRoundButton(ScanGlyph::close, 44, bar);
    close->setObjectName(QStringLiteral("scanCloseButton"));
    connect(close, &QAbstractButton::clicked, this, &LiveScannerPage::dismiss);
    m_title = StyledText::label(QString(), 18, 700, Qt::white, bar, StyledText::Option::centred);
    m_title->setObjectName(QStringLiteral("scanTitle"));
    m_torch = new ScanTorchButton(m_scanner.get(), bar);
    row->addWidget(close);
    // The title takes all spare width between two 44 px buttons, so it is centred in the bar as
    // well as in its own cell.
    row->addWidget(m_title, 1);
    row->addWidget(m_torch);
    return bar;
}

QWidget* LiveScannerPage::buildBottomPanel()
{
    auto* panel = new ScanGradientPanel(false, this);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(24, 36, 24, 28);
    column->setSpacing(20);

    auto* modes = new QHBoxLayout;
    modes->setSpacing(12);
    m_barcodeButton = new ScanModeButton(QStringLiteral("Barcode"), true, panel);
    m_barcodeButton->setObjectName(QStringLiteral("scanModeBarcode"));
    m_photoButton = new ScanModeButton(QStringLiteral("Foto"), false, panel);
    m_photoButton->setObjectName(QStringLiteral("scanModePhoto"));
    connect(m_barcodeButton, &QAbstractButton::clicked, this, [this] { setBarcodeMode(true); });
    connect(m_photoButton, &QAbstractButton::clicked, this, [this] { setBarcodeMode(false); });
    modes->addStretch();
    modes->addWidget(m_barcodeButton);
    modes->addWidget(m_photoButton);
    modes->addStretch();
    column->addLayout(modes);

    m_barcodeActions = new QWidget(panel);
    auto* barcodeRow = new QHBoxLayout(m_barcodeActions);
    barcodeRow->setContentsMargins(0, 0, 0, 0);
    auto* flip = new ScanRoundButton(ScanGlyph::flip, 56, m_barcodeActions);
    flip->setObjectName(QStringLiteral("scanSwitchCamera"));
    connect(flip, &QAbstractButton::clicked, this, [this] { m_scanner->switchCamera(); });
    barcodeRow->addStretch();
    barcodeRow->addWidget(flip);
    barcodeRow->addStretch();
    // The same height as the shutter, which sets the height of the photo row. The panel's size
    // hint therefore stays equal in both modes and the mode buttons don't jump.
    m_barcodeActions->setFixedHeight(76);

    m_photoActions = new QWidget(panel);
    auto* photoRow = new QHBoxLayout(m_photoActions);
    photoRow->setContentsMargins(0, 0, 0, 0);
    auto* gallery = new ScanRoundButton(ScanGlyph::gallery, 56, m_photoActions);
    gallery->setObjectName(QStringLiteral("scanGalleryButton"));
    connect(gallery, &QAbstractButton::clicked, this, [this] { pickFromGallery(); });
    m_shutter = new ScanShutterButton(m_photoActions);
    connect(m_shutter, &QAbstractButton::clicked, this, [this] { capturePhoto(); });
    auto* flip2 = new ScanRoundButton(ScanGlyph::flip, 56, m_photoActions);
    flip2->setObjectName(QStringLiteral("scanSwitchCameraPhoto"));
    connect(flip2, &QAbstractButton::clicked, this, [this] { m_scanner->switchCamera(); });
    photoRow->addStretch();
    photoRow->addWidget(gallery);
    photoRow->addStretch();
    photoRow->addWidget(m_shutter);
    photoRow->addStretch();
    photoRow->addWidget(flip2);
    photoRow->addStretch();

    column->addWidget(m_barcodeActions);
    column->addWidget(m_photoActions);
    return panel;
}

QString LiveScannerPage::titleText() const
{
    return m_title->text();
}

QString LiveScannerPage::hintText() const
{
    return m_hint->text();
}

// Switches mode, also when the active mode is chosen again. Entering barcode mode forgets the last
// code, so a product that was already shown can be detected again.
void LiveScannerPage::setBarcodeMode(bool barcode)
{
    m_barcodeMode = barcode;
    if (barcode)
        m_lastCode.reset();
    refreshMode();
}

void LiveScannerPage::refreshMode()
{
    m_title->setText(m_barcodeMode ? QStringLiteral("Scansiona Codice")
                                   : QStringLiteral("Scansiona Pasto"));
    m_hint->setText(m_barcodeMode ? QStringLiteral("Inquadra il codice a barre")
                                  : QStringLiteral("Inquadra il pasto"));
    // The buttons are checkable and flip their own state on a click, so a click on the active one
    // has just unchecked it. Setting both from m_barcodeMode brings them back in line with the
    // mode.
    m_barcodeButton->setChecked(m_barcodeMode);
    m_photoButton->setChecked(!m_barcodeMode);
    m_barcodeActions->setVisible(m_barcodeMode);
    m_photoActions->setVisible(!m_barcodeMode);
    static_cast<ScanFrameView*>(m_frame)->setBarcode(m_barcodeMode);
    // The frame's shape and the hint's size depend on the mode, so the layout is run again without
    // a real resize. The handler must therefore never read its event argument.
    resizeEvent(nullptr);
}

void LiveScannerPage::resizeEvent(QResizeEvent*)
{
    const QSize s = size();
    m_preview->setGeometry(rect());
    m_busyLayer->setGeometry(rect());
    m_top->setGeometry(0, 0, s.width(), m_top->sizeHint().height());
    const int bottomH = m_bottom->sizeHint().height();
    m_bottom->setGeometry(0, s.height() - bottomH, s.width(), bottomH);
    // Leaves 24 px at each side, with an upper limit for wide windows; the photo frame also leaves
    // 320 px of height for the bars. A 400x800 page gives 352 in both modes, a 1200x700 page gives
    // 560 for barcodes and 380 for photos.
    const int w = m_barcodeMode ? std::min(s.width() - 48, 560) : std::min({s.width() - 48, s.height() - 320, 420});
    // A barcode frame is 9/20 as high as it is wide, at least 120: 352 gives 158 with integer
    // division. The photo frame is square unless its width is below 120.
    const int h = m_barcodeMode ? std::max(120, w * 9 / 20) : std::max(w, 120);
    const int free = s.height() - m_top->height() - bottomH;
    // Centres the frame in the space between the two bars rather than in the page. When that space
    // is smaller than the frame, the frame starts right below the top bar.
    m_frame->setGeometry((s.width() - w) / 2, m_top->height() + std::max(0, (free - h) / 2), w, h);
    const QSize hint = m_hint->sizeHint();
    // These are the frame's coordinates, since the hint is its child. The size comes from the
    // current text, which is why refreshMode sets the text before it asks for a new layout.
    m_hint->setGeometry((w - hint.width()) / 2, (h - hint.height()) / 2, hint.width(), hint.height());
    if (m_busyLayer->isVisible())
        m_busyLayer->raise();
}

bool LiveScannerPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The resize is only observed: the event goes on to the window as usual.
    return QWidget::eventFilter(watched, event);
}

void LiveScannerPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        dismiss();
        // Returning without the base handler leaves the event accepted, so the same key press
        // doesn't travel on to the parent and act there as well.
        return;
    }
    QWidget::keyPressEvent(event);
}

// While busy, the raised layer covers the page and catches the mouse, so the buttons below can't
// be clicked. The keyboard still works: Escape can finish the page during a capture.
void LiveScannerPage::setBusy(bool busy)
{
    m_busy = busy;
    static_cast<ScanShutterButton*>(m_shutter)->setBusy(busy);
    m_busyLayer->setVisible(busy);
    if (busy)
        m_busyLayer->raise();
}

void LiveScannerPage::dismiss()
{
    finish(std::nullopt);
}

// The single way out, with nullopt for a dismissal. Later calls do nothing, so a photo that
// arrives after Escape can't replace the outcome or emit closed() again.
void LiveScannerPage::finish(std::optional<ScanResult> result)
{
    if (m_done)
        return;
    // Set before the sheet is closed, because closing it resumes showBarcodeConfirmation, which
    // must find the page done and not restart the camera.
    m_done = true;
    m_result = std::move(result);
    m_scanner->stop();
    if (m_sheet)
        m_sheet->close();
    hide();
    // The result is stored before this signal, since CameraScannerModal::show reads it from the
    // page once resumed. The deferred deletion leaves the page alive until control is back in the
    // event loop.
    Q_EMIT closed();
    deleteLater();
}

// Looks only at the first code of a detection and ignores it outside barcode mode, during a photo
// and after the end. A code that is no product barcode leaves the camera running.
void LiveScannerPage::onBarcodeDetected(const QStringList& codes)
{
    if (!m_barcodeMode || m_busy || m_done || codes.isEmpty())
        return;
    const QString value = codes.first();
    if (value.isEmpty() || !isProductBarcode(value))
        return;
    // The camera can report the same code many times; a repeat is dropped until m_lastCode is
    // reset by a rescan or by entering barcode mode.
    if (m_lastCode && *m_lastCode == value)
        return;
    m_lastCode = value;
    m_scanner->stop();
    showBarcodeConfirmation(value);
}

// Takes the code by value because the caller's string is gone after the first suspension, while
// the code is needed again when the sheet is answered.
QCoro::Task<> LiveScannerPage::showBarcodeConfirmation(QString code)
{
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("scanConfirmSheet"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 28, 24, 24);
    column->setSpacing(12);
    // The QR-code mark: three finder squares and a few modules.
    struct ScanQrMark : QWidget {
        using QWidget::QWidget;
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(AppColors::primary, 3));
            p.setBrush(Qt::NoBrush);
            for (QPointF o : {QPointF(4, 4), QPointF(28, 4), QPointF(4, 28)})
                p.drawRoundedRect(QRectF(o, QSizeF(16, 16)), 3, 3);
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::primary);
            for (QPointF o : {QPointF(29, 29), QPointF(37, 29), QPointF(33, 37), QPointF(29, 41), QPointF(41, 41)})
                p.drawRect(QRectF(o, QSizeF(5, 5)));
        }
    };
    auto* icon = new ScanQrMark(body);
    icon->setFixedSize(48, 48);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(StyledText::label(QStringLiteral("Codice rilevato"), 18, 700, AppColors::text,
                                        body, StyledText::Option::centred));
    auto* codeLabel =
        StyledText::label(code, 28, 800, AppColors::primary, body, StyledText::Option::centred);
    codeLabel->setObjectName(QStringLiteral("scanConfirmCode"));
    column->addWidget(codeLabel);
    column->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto* rescan = new QPushButton(QStringLiteral("Riscansiona"), body);
    rescan->setObjectName(QStringLiteral("scanRescanButton"));
    rescan->setMinimumHeight(48);
    rescan->setCursor(Qt::PointingHandCursor);
    rescan->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                                         " border-radius: 14px; font-weight: 600; }")
                              .arg(AppColors::text.name(), AppColors::white(0.3).name(QColor::HexArgb)));
    // Its action is set once the sheet is open.
    auto* confirm = new PrimaryButton(QStringLiteral("Conferma"), [] {}, body);
    confirm->setObjectName(QStringLiteral("scanConfirmButton"));
    confirm->setFullWidth(true);
    // Ignoring the width hints of both buttons makes the equal stretch factors decide alone, so
    // they get the same width although their texts differ.
    rescan->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    confirm->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Replaces the minimum of 48 set above with the confirm button's own height, so the two
    // buttons match.
    rescan->setMinimumHeight(confirm->sizeHint().height());
    buttons->addWidget(rescan, 1);
    buttons->addWidget(confirm, 1);
    column->addLayout(buttons);

    OverlayHost* host = OverlayHost::of(this);
    SheetOptions options;
    AppSheet* sheet = host ? host->openSheet(body, ScanColors::sheet, options)
                           : new AppSheet(body, ScanColors::sheet, options, parentWidget());
    sheet->raise();
    m_sheet = sheet;
    ++m_confirmations;
    connect(rescan, &QPushButton::clicked, sheet, [sheet] { sheet->close(QStringLiteral("rescan")); });
    QPointer<AppSheet> held = sheet;
    // The action has no receiver object that would disconnect it, unlike the rescan connection,
    // which ends with the sheet. The QPointer takes over that role.
    confirm->setAction([held] {
        if (held)
            held->close(QStringLiteral("confirm"));
    });

    QPointer<LiveScannerPage> self = this;
    const QVariant answer = co_await qCoro(sheet, &AppSheet::finished);
    if (!self)
        co_return;
    m_sheet = nullptr;
    // finish() closed the sheet itself, for instance on Escape, so its answer no longer matters.
    if (m_done)
        co_return;
    if (answer.toString() == QLatin1String("confirm")) {
        ScanResult result;
        result.kind = QStringLiteral("barcode");
        result.code = code;
        finish(result);
        co_return;
    }
    // "Riscansiona" or a dismissal: back to scanning with no accepted code.
    if (!m_busy) {
        m_lastCode.reset();
        if (!m_scanner->isRunning() && !m_scanner->isStarting())
            m_scanner->start();
    }
}

QCoro::Task<> LiveScannerPage::capturePhoto()
{
    co_await takePhoto(true);
}

QCoro::Task<> LiveScannerPage::pickFromGallery()
{
    co_await takePhoto(false);
}

// Shared by the shutter and the gallery. An empty byte array stands for every way of getting no
// photo (cancelled, no picker, no image, an exception) and returns the user to the scanner; bytes
// finish the page.
QCoro::Task<> LiveScannerPage::takePhoto(bool fromCamera)
{
    if (m_busy || m_done)
        co_return;
    setBusy(true);
    QPointer<LiveScannerPage> self = this;
    QByteArray bytes;
    try {
        if (fromCamera) {
            CameraScanner* scanner = m_scanner.get();
            std::optional<QImage> image = co_await scanner->capture();
            if (self && image) {
                QImage picture = *image;
                bytes = co_await encodeScanPhoto(std::move(picture));
            }
        } else {
            // This copy keeps the picker alive in the coroutine's frame while its dialog is open,
            // even if the page and its own reference go away meanwhile.
            std::shared_ptr<ImagePicker> picker = m_picker;
            std::optional<PickedMedia> picked;
            if (picker)
                picked = co_await picker->pickImage();
            if (self && picked && !picked->bytes.isEmpty()) {
                QByteArray encoded = picked->bytes;
                bytes = co_await encodeScanPhotoBytes(std::move(encoded));
            }
        }
    } catch (...) {
        qDebug().noquote() << "[Diet] photo failed";
        bytes.clear();
    }
    if (!self)
        co_return;
    if (!bytes.isEmpty()) {
        ScanResult result;
        result.kind = QStringLiteral("photo");
        result.bytes = bytes;
        finish(result);
        co_return;
    }
    setBusy(false);
}

// ---- modal

QCoro::Task<std::optional<ScanResult>> CameraScannerModal::show(QWidget* context,
                                                                ProviderContainer& container)
{
    // Over the pages, under the title bar.
    QWidget* window = OverlayHost::layerOf(context);
    // Without a layer to put the page on, the answer is the same as for a dismissal, and no
    // scanner is created.
    if (!window)
        co_return std::nullopt;
    std::unique_ptr<CameraScanner> scanner = container.read(cameraScannerFactoryProvider)->create();
    QPointer<LiveScannerPage> page =
        new LiveScannerPage(std::move(scanner), container.read(imagePickerProvider), window);
    // Keep the snackbars above the page.
    if (OverlayHost* host = OverlayHost::of(window))
        if (host->currentSnack())
            host->currentSnack()->raise();
    co_await qCoro(page.data(), &LiveScannerPage::closed);
    if (!page)
        co_return std::nullopt;
    // Copied out of the page before the caller continues, since the page has already been marked
    // for deletion by finish().
    std::optional<ScanResult> result = page->result();
    co_return result;
}
