#pragma once

#include "core/platform/provider_container.h"

#include <QColor>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

// ---- rules of the sheet, apart from its widgets

// The friendship button's text and colours for a friendship status.
struct FriendActionLook {
    QString label;
    QColor text;
    QColor fill;
    QColor border;
    static FriendActionLook of(const QString& status);
};

// What a tap on the friendship button does.
enum class FriendAction { openRequestDialog, cancelRequest, acceptRequest, confirmRemove, nothing };
FriendAction friendActionFor(const QString& status, std::optional<qint64> requestId);

// One column of the progress bars: the value over the bar, its height and colour, the label.
struct MemberBar {
    QString value;
    qreal height = 0;
    QColor colour;
    QString label;
};
// The last 10 weights, heights 20 to 100 scaled between the lightest and the heaviest.
QList<MemberBar> memberWeightBars(const QJsonArray& history);
// Every weekly score, heights 8 to 80, coloured by memberHealthColour.
QList<MemberBar> memberHealthBars(const QJsonArray& scores);
QColor memberHealthColour(int score);
// The mean of the scores, each and the result truncated; 0 for none.
int memberHealthAverage(const QJsonArray& scores);
// "2026-01-12" shows as "01-12": the first five characters dropped when there are five.
QString memberShortDate(const QString& date);
// The first letter in capitals, "?" for a blank name.
QString memberInitial(const QString& name);
// A picture path as a URL: "http..." as it is, anything else after the API base URL.
std::optional<QString> memberPictureUrl(const QJsonValue& value);

// Painted bars in an area of a fixed height.
class MemberBarsChart : public QWidget {
    Q_OBJECT
public:
    MemberBarsChart(QList<MemberBar> bars, int areaHeight, QWidget* parent = nullptr);
    const QList<MemberBar>& bars() const { return m_bars; }
    QSize sizeHint() const override { return {320, m_area + 40}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<MemberBar> m_bars;
    int m_area;
};

// The body of the member profile sheet.
class MemberProfileContent : public QWidget {
    Q_OBJECT
public:
    MemberProfileContent(QJsonObject member, ProviderContainer& ref, QWidget* caller,
                         QWidget* parent = nullptr);

    QString friendshipStatus() const { return m_status; }
    bool isBusy() const { return m_busy; }
    bool isProgressLoading() const { return m_progressLoading; }
    const std::optional<QJsonObject>& progress() const { return m_progress; }
    int progressTab() const { return m_tab; }
    QPushButton* actionButton() const { return m_action; }

    // The friendship button's tap.
    QCoro::Task<> handleFriendAction();
    void selectProgressTab(int tab);
    void openChat();

private:
    QCoro::Task<> loadFriendProgress();
    QCoro::Task<> sendRequestFromDialog();
    QCoro::Task<> runFriendship(FriendAction action);
    void setBusy(bool busy);
    void refreshAction();
    void rebuildProgress();
    QWidget* strengthTab();
    QWidget* weightTab();
    QWidget* healthTab();

    QJsonObject m_member;
    ProviderContainer& m_ref;
    QPointer<QWidget> m_caller;
    QString m_memberId;
    QString m_name;
    QString m_status;
    std::optional<qint64> m_requestId;
    std::optional<QJsonObject> m_progress;
    bool m_progressLoading = false;
    int m_tab = 0;
    bool m_busy = false;
    QPushButton* m_action = nullptr;
    QWidget* m_progressBox = nullptr;
    QVBoxLayout* m_progressLayout = nullptr;
};

// Loads the member's profile, then opens the sheet over context (completes once it is open).
QCoro::Task<> showMemberProfileSheet(QWidget* context, ProviderContainer& ref, QString memberId);
