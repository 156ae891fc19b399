#pragma once

#include "workspaces/client/client_progress_chart.h"
#include "workspaces/client/client_progress_viewer.h"

#include <QCoroTask>
#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class ProviderContainer;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class TimerSource;
class PageScaffold;

inline const QString kProgressPagePath = QStringLiteral("/progress");

// Opens the progress page over the current one.
void showProgressSheet(ProviderContainer& container);

namespace progressdata {

// The weight points as the page plots them; a point whose weight does not parse is left out.
struct WeightSeries {
    QList<qreal> values;
    QStringList captions;
    std::optional<qreal> goal;
};
WeightSeries readWeightHistory(const QJsonObject& answer);
// A typed weight or goal: "," or "." as decimal separator; nothing unless above zero.
std::optional<qreal> parseDecimal(const QString& text);

// The weight card's top row.
struct WeightSummary {
    std::optional<qreal> current;
    std::optional<QString> badge; // "+2.0 kg", with at least two values
    enum class Tone { neutral, towards, away } tone = Tone::neutral;
};
WeightSummary summarise(const WeightSeries& series, std::optional<qreal> profileWeight);
QString kg(qreal v);

struct CategoryLook {
    QString name;
    QString symbol;
    QColor color;
};
CategoryLook categoryLook(const QString& key);
struct TrendLook {
    QString text;
    QString symbol;
    QColor color;
};
TrendLook trendLook(const QString& trend);

// A photo's id for the calls that take one: a whole number, else nothing.
std::optional<qint64> photoId(const QJsonValue& value);
// An absolute address unchanged, a path on the API base, "" for none.
QString resolvePhotoUrl(const QString& path, const QString& apiBase);

} // namespace progressdata

// "I Miei Progressi": the weight with its goal, the physique photos and the strength by body
// area, each loaded on its own from the client's account calls.
class ProgressPage : public QWidget {
    Q_OBJECT
public:
    explicit ProgressPage(ProviderContainer& container, QWidget* parent = nullptr);
    ~ProgressPage() override;

    QString weightPeriod() const { return m_weightPeriod; }
    QString strengthPeriod() const { return m_strengthPeriod; }
    bool weightLoading() const { return m_weightLoading; }
    bool strengthLoading() const { return m_strengthLoading; }
    bool photosLoading() const { return m_photosLoading; }
    const QJsonArray& photos() const { return m_photos; }
    int carouselPage() const { return m_carouselPage; }
    // The periods of weight answers that came when another period was chosen, oldest first.
    QStringList droppedWeightPeriods() const { return m_weightDropped; }
    QString lastUploadFileName() const { return m_lastUploadName; }
    InteractiveChart* weightChart() const { return m_weightChart; }
    InteractiveChart* strengthChart() const { return m_strengthChart; }
    ProgressPhotoViewer* viewer() const { return m_viewer; }

    void setWeightPeriod(const QString& period);
    void setStrengthPeriod(const QString& period);
    void setCarouselPage(int page);
    QCoro::Task<> showAddWeightDialog();
    QCoro::Task<> showSetGoalDialog();
    QCoro::Task<> toggleFavorite(qint64 photoId);
    QCoro::Task<> pickAndUploadPhoto();
    void openPhotoViewer(int index);
    QString resolvePhotoUrl(const QString& path) const;
    // Deletes a photo and reloads the strip; throws when the delete fails.
    QCoro::Task<> deletePhoto(qint64 id);

private:
    QCoro::Task<> loadWeight();
    QCoro::Task<> loadStrength();
    QCoro::Task<> loadPhotos();
    QCoro::Task<> uploadPicked(QByteArray bytes);
    void followWeightProvider();
    void rebuildWeight();
    void rebuildStrength();
    void rebuildPhotos();
    QWidget* sectionHeader(const QString& title, const QString& action, std::function<void()> onAction);
    QWidget* periodChips(const QString& objectPrefix, const QString& selected,
                         std::function<void(const QString&)> onChip);
    QWidget* buildCarousel(const QJsonObject& categories);
    void snack(const QString& text, bool isError = false);

    ProviderContainer& m_container;
    std::shared_ptr<TimerSource> m_timers;
    PageScaffold* m_scaffold = nullptr;

    QJsonArray m_photos;
    bool m_photosLoading = true;
    QJsonObject m_weightResponse;
    bool m_weightLoading = true;
    QString m_weightPeriod = QStringLiteral("month");
    std::optional<QJsonObject> m_strengthResponse;
    QStringList m_strengthOrder; // the categories' keys as sent
    bool m_strengthLoading = true;
    QString m_strengthPeriod = QStringLiteral("month");
    int m_carouselPage = 0;
    QStringList m_weightDropped;
    QString m_lastUploadName;

    QWidget* m_weightChips = nullptr;
    QVBoxLayout* m_weightBox = nullptr;
    QVBoxLayout* m_photoBox = nullptr;
    QWidget* m_strengthChips = nullptr;
    QVBoxLayout* m_strengthBox = nullptr;
    QPointer<InteractiveChart> m_weightChart;
    QPointer<InteractiveChart> m_strengthChart;
    QPointer<QObject> m_weightWatch;
    QPointer<QWidget> m_carousel;
    QPointer<ProgressPhotoViewer> m_viewer;
};
