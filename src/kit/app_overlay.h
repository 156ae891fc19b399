#pragma once

#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QTimer;

// Options of a sheet; the defaults are the usual bottom sheet.
struct SheetOptions {
    bool centerOnDesktop = false;
    int desktopMaxWidth = 560;
    bool isDismissible = true;
    // Back (Escape) closes it even when a tap outside does not: a choice that can wait.
    bool closesOnBack = false;
    bool isScrollControlled = false;
    std::optional<int> maxHeight;
    // The dimming behind the sheet; the usual one when none.
    std::optional<QColor> barrier;
    // A page pushed over the window: the whole overlay, square, nothing around it.
    bool fullPage = false;
};

class QScrollBar;

// One open sheet or dialog: its content closes it with a result. The panel takes the content's
// size up to the room the window leaves; past that the content scrolls at its own size, so no
// row is ever squeezed below it.
class AppSheet : public QWidget {
    Q_OBJECT
public:
    AppSheet(QWidget* content, QColor background, SheetOptions options, QWidget* host);

    // The sheet holding widget (or one of its ancestors); nullptr outside a sheet.
    static AppSheet* of(QWidget* widget);
    void close(const QVariant& result = {});
    bool isDialog() const { return m_dialog; }
    bool isDismissible() const { return m_options.isDismissible; }
    bool closesOnBack() const { return m_options.isDismissible || m_options.closesOnBack; }
    QWidget* content() const { return m_content; }
    QRect panelGeometry() const;
    // The panel's scroll bar, shown when the content is taller than the panel.
    QScrollBar* scrollBar() const { return m_bar; }
    // Brings the part of the content at rect (content coordinates) into the panel.
    void ensureVisible(const QRect& rect);
    // Sizes the panel again after its content changed what it needs (a change of its layout
    // does so by itself).
    void relayout() { place(); }

Q_SIGNALS:
    void finished(const QVariant& result);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(class QMouseEvent* e) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void fitContent();

    // Guarded: a content deleted on its own leaves a sheet that still gets queued relayouts.
    QPointer<QWidget> m_content;
    QWidget* m_panel;
    QScrollBar* m_bar;
    QColor m_background;
    SheetOptions m_options;
    bool m_dialog = false;
    bool m_closed = false;
    bool m_placeQueued = false;
};

// The window's overlay layer, over the routed pages and below the title bar: snackbars,
// sheets and dialogs live here, so they work offscreen and in tests.
class OverlayHost : public QWidget {
    Q_OBJECT
public:
    explicit OverlayHost(QWidget* parent);

    // The host of widget: the nearest one beside an ancestor (a branch's own), else the
    // window's (the outermost in widget's window); nullptr when the window has none.
    static OverlayHost* of(QWidget* widget);
    // Where a page opened over everything goes (the chat, the lists over the window): beside
    // the sheets of widget's host, so the sheets, snackbars and dialogs it opens come above it;
    // widget's window when there is no host.
    static QWidget* layerOf(QWidget* widget);
    // Reports a sheet, snackbar or dialog asked for where no host is: a warning in the
    // program; a test installs a handler that fails the test.
    static void reportMissing(QWidget* widget, const char* what);
    using MissingHandler = void (*)(const QString& message);
    static void setMissingHandler(MissingHandler handler);

    // Hides the snackbar shown, then shows this one for durationMs.
    void showSnack(const QString& message, bool isError = false, int durationMs = 2000);
    // The same on another background (a success or a warning).
    void showSnack(const QString& message, const QColor& background, int durationMs);
    // A snackbar holding a custom row (the refresh toast).
    void showSnackContent(QWidget* content, int durationMs);
    // A snackbar with an action button ("snackAction"): a tap runs the action once and hides it.
    // durationMs 0: it stays until the action is used or its close button ("snackDismiss") is.
    void showSnackAction(const QString& message, const QColor& background, const QString& actionLabel,
                         std::function<void()> action, int durationMs);
    // Hides the snackbar shown, if any, before its time (the session it told of has ended).
    void clearSnack();
    QWidget* currentSnack() const { return m_snack; }
    QString currentSnackText() const;

    AppSheet* openSheet(QWidget* content, const QColor& background, const SheetOptions& options);
    QList<AppSheet*> sheets() const;
    // The open sheet on top of the others; nullptr when none is open.
    AppSheet* topSheet() const;
    // Closes, on the next turn of the event loop, the sheets open now that are still open
    // then (the location they were opened over is being replaced); one closed meanwhile with
    // its result keeps it.
    void closeSheetsLater();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeSnack();
    // The calls to action a snackbar must leave visible, in the layer's coordinates.
    QList<QRect> reachableActions() const;
    void follow();

    QPointer<QWidget> m_snack;
    QTimer* m_snackTimer;
};

// Shows content as a bottom sheet, or as a centred dialog when centerOnDesktop is set and the
// window is at least 600 wide; ends with the result it was closed with (nothing if dismissed).
QCoro::Task<QVariant> showAppBottomSheet(QWidget* context, QWidget* content, QColor background,
                                         SheetOptions options = {});
void showSnack(QWidget* context, const QString& message, bool isError = false);
// A centred spinner over everything that a tap outside does not dismiss ("blockingSpinner");
// its caller closes it. nullptr when context has no overlay host.
AppSheet* openBlockingSpinner(QWidget* context);

// The small grab bar on top of a sheet.
class SheetDragHandle : public QWidget {
public:
    explicit SheetDragHandle(QWidget* parent = nullptr);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_color;
};
// "Disponibile solo su mobile", not awaited.
void showMobileOnlyDialog(QWidget* context);
