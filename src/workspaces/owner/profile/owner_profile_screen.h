#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AppSheet;
class EmailVerificationBanner;
class NetImage;
class ProviderContainer;
class PullRefreshArea;
class QComboBox;
class QLabel;
class QToolButton;

// A data action row: a tinted square with its icon, the title over the subtitle, a chevron, on
// a dark card; the whole row taps.
class OwnerGdprAction : public QAbstractButton {
    Q_OBJECT
public:
    OwnerGdprAction(QString icon, QColor colour, QString title, QString subtitle, QWidget* parent = nullptr);
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    // The icon of the set drawn in the tile.
    QString iconName() const { return m_icon; }
    QColor colour() const { return m_colour; }
    QSize sizeHint() const override { return {360, 68}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_icon;
    QColor m_colour;
    QString m_title;
    QString m_subtitle;
};

// The full-width primary-tinted text button of the page; icon names one of the icon set.
class PrimaryActionButton : public QPushButton {
    Q_OBJECT
public:
    PrimaryActionButton(const QString& icon, const QString& label, QWidget* parent = nullptr);
};

// The gym owner's own page ("/owner/profile"): who is signed in, the gym he owns with its
// member and trainer counts, the settings and the gym's public page, the data exports (personal
// data, the accountant's report, the sports body's membership-card files) and the legal pages.
// It keeps no data of its own: the session, the dashboard bundle and the active gym rebuild it.
class OwnerProfileScreen : public QWidget {
    Q_OBJECT
public:
    explicit OwnerProfileScreen(ProviderContainer& container, QWidget* parent = nullptr);

    // Pull-to-refresh: the bundle read again; ends with its next value.
    QCoro::Task<> refresh();
    void openLegalPage(const QString& page);
    // The sheets and their actions.
    QCoro::Task<> showExportChooser();
    QCoro::Task<> exportData();
    QCoro::Task<> showTesseramentoActionChooser();
    QCoro::Task<> showTesseramentoExportPicker();
    QCoro::Task<> downloadTesseramentoCsv(QString epsCode, QString filter);
    QCoro::Task<> pickAndImportTesseramentoCsv();

    // What the page shows.
    QLabel* usernameLabel() const { return m_username; }
    QString membersText() const;
    QString trainersText() const;
    QLabel* gymLine() const { return m_gymLine; }
    QLabel* avatarLetter() const { return m_avatarLetter; }
    NetImage* avatar() const { return m_avatar; }
    QToolButton* settingsButton() const { return m_settings; }
    PrimaryActionButton* publicProfileButton() const { return m_publicProfile; }
    OwnerGdprAction* action(const QString& title) const;
    EmailVerificationBanner* banner() const { return m_banner; }
    PullRefreshArea* pullArea() const { return m_pull; }
    // How often a progress dialog was opened and closed.
    int progressOpened() const { return m_progressOpened; }
    int progressClosed() const { return m_progressClosed; }

private:
    void render();
    QWidget* buildHeader(QWidget* parent);
    QWidget* buildOwnerBlock(QWidget* parent);
    QWidget* buildDataBlock(QWidget* parent);
    // A chooser sheet of rows; the chosen row's index, nothing when dismissed.
    QCoro::Task<std::optional<int>> chooseAction(QString title, QString line, QList<OwnerGdprAction*> rows);
    void openProgress();
    void closeProgress();
    void snack(const QString& text);

    ProviderContainer& m_container;
    std::optional<QJsonObject> m_bundle;
    QPointer<AppSheet> m_progress;
    int m_progressOpened = 0;
    int m_progressClosed = 0;

    PullRefreshArea* m_pull = nullptr;
    EmailVerificationBanner* m_banner = nullptr;
    QLabel* m_username = nullptr;
    QToolButton* m_settings = nullptr;
    NetImage* m_avatar = nullptr;
    QLabel* m_avatarLetter = nullptr;
    QLabel* m_members = nullptr;
    QLabel* m_trainers = nullptr;
    QLabel* m_gymLine = nullptr;
    PrimaryActionButton* m_publicProfile = nullptr;
    QList<OwnerGdprAction*> m_actions;
};
