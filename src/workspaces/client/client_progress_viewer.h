#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QPointer>
#include <QWidget>

#include <functional>

class NetImage;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVariantAnimation;

// One photo of the viewer, zoomable from 0.5 to 4 times with the wheel (as the chat's viewer).
class ProgressPhotoZoom : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kMinScale = 0.5;
    static constexpr qreal kMaxScale = 4.0;
    ProgressPhotoZoom(const QString& url, QWidget* parent);
    qreal scale() const { return m_scale; }
    void setScale(qreal scale);
    NetImage* image() const { return m_image; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void wheelEvent(QWheelEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    void place();
    NetImage* m_image = nullptr;
    qreal m_scale = 1.0;
};

// The full-screen photo viewer over the progress page: a pager of the photos, the current
// one's date, dots, close and delete. It edits the list it was given.
class ProgressPhotoViewer : public QWidget {
    Q_OBJECT
public:
    using Resolver = std::function<QString(const QString&)>;
    using DeleteAction = std::function<QCoro::Task<>(qint64)>;
    static constexpr int kEnterMs = 350;
    static constexpr int kExitMs = 300;

    ProgressPhotoViewer(QJsonArray photos, int initialIndex, Resolver resolve, DeleteAction remove,
                        QWidget* parent);

    void open();
    void close();
    int current() const { return m_current; }
    void setCurrent(int index);
    const QJsonArray& photos() const { return m_photos; }
    QString dateText() const;
    int dotCount() const;
    ProgressPhotoZoom* currentPage() const;
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* closeButton() const { return m_close; }
    QCoro::Task<> confirmDelete();

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildPages();
    void refreshChrome();

    QJsonArray m_photos;
    int m_current = 0;
    Resolver m_resolve;
    DeleteAction m_remove;
    qreal m_opacity = 0;
    bool m_closing = false;
    QPointF m_pressAt;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_top = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_delete = nullptr;
    QLabel* m_date = nullptr;
    QWidget* m_dots = nullptr;
    QVariantAnimation* m_fade = nullptr;
};
