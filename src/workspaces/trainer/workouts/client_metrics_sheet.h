#pragma once

#include "core/platform/provider_container.h"
#include "workspaces/trainer/workouts/client_metrics_rules.h"

#include <QCoroTask>
#include <QFont>
#include <QPair>
#include <QStaticText>
#include <QWidget>

class QBoxLayout;
class QPainter;
class QLabel;
class QStackedWidget;

// The painted body of the weight or the diet card.
class MetricsBarsBody : public QWidget {
    Q_OBJECT
public:
    enum class Kind { weight, diet };
    MetricsBarsBody(Kind kind, const QJsonArray& entries, QWidget* parent = nullptr);
    // The bars at the body's size, as painted.
    QList<clientmetrics::Bar> bars() const;
    // What paintEvent draws, at the body's size.
    void draw(QPainter& p) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Kind m_kind;
    QJsonArray m_entries;
    QList<double> m_weights;
};

// The strength card's columns (at most eight): improvement label, bar and name.
class StrengthColumnsBody : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 50;
    static constexpr int kColumnGap = 10;
    explicit StrengthColumnsBody(QList<clientmetrics::StrengthColumn> columns, QWidget* parent = nullptr);
    const QList<clientmetrics::StrengthColumn>& columns() const { return m_columns; }
    QSize sizeHint() const override;
    void draw(QPainter& p) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<clientmetrics::StrengthColumn> m_columns;
    // Each column's label and the name's two lines, laid out once.
    QList<QStaticText> m_labels;
    QList<QPair<QStaticText, QStaticText>> m_nameLines;
    QFont m_labelFont;
    QFont m_nameFont;
};

// The last days, one 28 px cell each, wrapped and centred.
class DaysGridBody : public QWidget {
    Q_OBJECT
public:
    explicit DaysGridBody(const QJsonArray& days, QWidget* parent = nullptr);
    const QList<clientmetrics::DayCell>& cells() const { return m_cells; }
    void draw(QPainter& p) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<clientmetrics::DayCell> m_cells;
    QList<QStaticText> m_texts;
    QFont m_nameFont;
    QFont m_todayFont;
    QFont m_markFont;
};

// "Metriche Cliente": the four reads of one client started together, shown once all have
// ended; a failed read leaves only its own cards empty.
class ClientMetricsSheet : public QWidget {
    Q_OBJECT
public:
    enum Page { loadingPage = 0, contentPage };
    ClientMetricsSheet(ProviderContainer& container, QString clientId, QString clientName, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    const clientmetrics::Metrics& metrics() const { return m_metrics; }
    // The weight and diet cards, side by side above 700 px of window.
    bool cardsSideBySide() const;
    QWidget* weightCard() const { return m_weightCard; }
    QWidget* dietCard() const { return m_dietCard; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QCoro::Task<> loadAll();
    void build();
    void placeCards();
    int windowWidth() const;

    ProviderContainer& m_container;
    QString m_clientId;
    QString m_clientName;
    bool m_loading = true;
    clientmetrics::Metrics m_metrics;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_content = nullptr;
    QBoxLayout* m_pair = nullptr;
    QWidget* m_weightCard = nullptr;
    QWidget* m_dietCard = nullptr;
};
