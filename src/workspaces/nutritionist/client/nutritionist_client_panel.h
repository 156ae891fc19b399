#pragma once

#include "core/platform/provider_container.h"
#include "workspaces/nutritionist/client/nutritionist_client_inputs.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

class BusyButton;
class NetAvatar;
class NutritionistBarChart;
class NutritionistDashboardScreen;
class NutritionistLineChart;
class NutritionistPlannerArea;
class QGridLayout;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QVariantAnimation;
class QVBoxLayout;

// A row of segments in a pill; the current one highlighted.
class NutritionistSegments : public QWidget {
    Q_OBJECT
public:
    NutritionistSegments(QList<std::pair<QString, QString>> segments, QWidget* parent = nullptr);
    void setCurrent(const QString& value);
    QString current() const { return m_current; }
    QRect segmentRect(int i) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped(const QString& value);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QList<std::pair<QString, QString>> m_segments;
    QString m_current;
};

// One section of the panel: a header that opens and closes it, the arrow turning over 200 ms,
// the body's height changing over 250 ms from the top.
struct NutritionistSection {
    QWidget* header = nullptr;
    QWidget* arrow = nullptr;
    QWidget* clip = nullptr;
    QWidget* content = nullptr;
    QVariantAnimation* turn = nullptr;
    QVariantAnimation* grow = nullptr;
    bool open = false;
};

// The selected client's panel, built from the dashboard's state: header, the full record's
// button, the overview tiles and the health profile row, then four sections (body composition,
// goals and diet, progress charts, notes). One panel, beside the list or in the client page.
class NutritionistClientPanel : public QWidget {
    Q_OBJECT
public:
    explicit NutritionistClientPanel(NutritionistDashboardScreen* dashboard, QWidget* parent = nullptr);

    // A detail loaded (a selection or the reload after a save): everything, the form included.
    void setDetail(const QJsonObject& detail);
    void refreshSections();
    void refreshCharts();

    QString shownName() const;
    QString statusText() const;
    QString measuresText() const;
    QPushButton* fullDetailsButton() const { return m_fullDetails; }
    // The overview's tiles by row: "value unit|label" each.
    QList<QStringList> tileRows() const;
    QWidget* healthProfileRow() const { return m_healthRow; }
    const NutritionistSection& section(const QString& key) const { return *m_sections.constFind(key); }
    bool isSectionShown(const QString& key) const;
    QWidget* avatar() const { return m_avatarHolder; }

    NutritionistInput bodyInput(int i) const { return m_body.value(i); }
    BusyButton* recordButton() const { return m_record; }
    QCoro::Task<> recordMeasurement();

    BusyButton* addNoteButton() const { return m_addNote; }
    QCoro::Task<> saveNote();
    QListView* notesView() const { return m_notesView; }
    // "spinner", "error", "empty" or "list".
    QString notesState() const;
    QStringList noteTitles() const;
    void tapNote(int row, bool close);

    NutritionistSegments* periodToggle() const { return m_period; }
    NutritionistSegments* weightTabToggle() const { return m_weightTab; }
    NutritionistLineChart* lineChart() const { return m_line; }
    NutritionistBarChart* barChart() const { return m_bars; }
    NutritionistPlannerArea* plannerArea() const;
    class NutritionistGoalsDiet* goalsDiet() const { return m_goalsDiet; }
    // The text an area shows, or "" while it shows its chart.
    QString weightAreaText() const;
    QString dietAreaText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildOverviewCard();
    QWidget* buildBodyCompositionForm();
    QWidget* buildGoalsDietContent();
    QWidget* buildChartsContent();
    QWidget* buildNotesContent();
    QWidget* groupCard(const QList<QWidget*>& children);
    void addSection(QVBoxLayout* card, const QString& key, const QString& title, QWidget* content);
    void showNotes(const AsyncValue<QJsonArray>& v);
    void fillTiles(const QJsonObject& detail);
    QCoro::Task<> deleteNote(QString id);

    QPointer<NutritionistDashboardScreen> m_dashboard;
    QJsonObject m_detail;
    QWidget* m_avatarHolder = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_measures = nullptr;
    QPushButton* m_fullDetails = nullptr;
    QGridLayout* m_tiles = nullptr;
    QWidget* m_tileBox = nullptr;
    QList<QStringList> m_tileRows;
    QWidget* m_healthRow = nullptr;
    QHash<QString, NutritionistSection> m_sections;
    QList<NutritionistInput> m_body;
    BusyButton* m_record = nullptr;
    BusyButton* m_addNote = nullptr;
    QStackedWidget* m_notesStack = nullptr;
    QListView* m_notesView = nullptr;
    QStandardItemModel* m_notes = nullptr;
    NutritionistSegments* m_period = nullptr;
    NutritionistSegments* m_weightTab = nullptr;
    QStackedWidget* m_weightArea = nullptr;
    QStackedWidget* m_dietArea = nullptr;
    QLabel* m_weightText = nullptr;
    QLabel* m_dietText = nullptr;
    NutritionistLineChart* m_line = nullptr;
    NutritionistBarChart* m_bars = nullptr;
    class NutritionistGoalsDiet* m_goalsDiet = nullptr;
};
