#pragma once

#include <QColor>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPixmap;
class QStackedWidget;
class QVBoxLayout;

// Lays out its children left to right, wrapping onto new rows as the width asks.
class NutritionistPillRow : public QWidget {
public:
    explicit NutritionistPillRow(QWidget* parent);
    void add(QWidget* w) { m_items << w; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return placeAll(w, false); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    int placeAll(int width, bool apply) const;
    QList<QWidget*> m_items;
};

// A chevron pointing right (collapsed) or left.
QPixmap nutritionistChevron(bool right);

// A pill that reports its key when tapped.
class NutritionistKeyPill : public QWidget {
    Q_OBJECT
public:
    NutritionistKeyPill(QString key, const QString& namePrefix, int height, QWidget* parent);
    QString key() const { return m_key; }

Q_SIGNALS:
    void tapped(const QString& key);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString m_key;
};

// A stat pill: a dot of its colour, the count and the label; selected: bordered and tinted.
class NutritionistStatPill : public NutritionistKeyPill {
    Q_OBJECT
public:
    NutritionistStatPill(QString key, QString label, QColor color, QWidget* parent = nullptr);
    QString label() const { return m_label; }
    void setCount(qint64 count);
    qint64 count() const { return m_count; }
    QString countText() const { return QString::number(m_count); }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_label;
    QColor m_color;
    qint64 m_count = 0;
    bool m_selected = false;
};

// A pill of the main-view toggle: icon and label, in the primary colour when on.
class NutritionistViewPill : public NutritionistKeyPill {
    Q_OBJECT
public:
    NutritionistViewPill(QString key, QString icon, QString label, QWidget* parent = nullptr);
    // Changes run over 160 ms.
    void setOn(bool on);
    bool isOn() const { return m_on; }
    qreal level() const { return m_level; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_icon;
    QString m_label;
    bool m_on = false;
    qreal m_level = 0.0;
    class QVariantAnimation* m_anim;
};

// The client's page on narrow windows: over the dashboard, which stays visible behind a
// dismissible black barrier at 54 %; the loading placeholder while the client loads.
class NutritionistClientPage : public QWidget {
    Q_OBJECT
public:
    NutritionistClientPage(QString clientId, std::function<void()> onBack, QWidget* over, QWidget* clientPanel);
    QString clientId() const { return m_clientId; }
    // The page follows the dashboard's selection: loading, or the detail shown.
    void showState(const QString& clientId, bool loading, const std::optional<QJsonObject>& detail);
    bool isShowingPlaceholder() const;
    QWidget* clientPanel() const { return m_clientPanel; }
    QWidget* panel() const { return m_panel; }
    QLabel* titleLabel() const { return m_title; }
    // The client's name in full (the label cuts it to its width).
    QString titleText() const { return m_titleText; }
    // Gives the client panel back to its owner (before the page goes).
    QWidget* releasePanel();
    void back();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QString m_clientId;
    std::function<void()> m_onBack;
    QWidget* m_panel;
    QStackedWidget* m_body;
    QWidget* m_shimmer;
    class QScrollArea* m_scroll;
    QWidget* m_clientPanel;
    QLabel* m_title;
    QString m_titleText;
    bool m_closing = false;
};

// The dashboard's labelled input: the label in small bold grey type above a dense filled field
// on edit; the numeric keyboard is asked for, nothing restricts what is typed.
QWidget* nutritionistField(const QString& label, class QLineEdit* edit, QWidget* parent);
