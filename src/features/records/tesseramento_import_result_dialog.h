#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QStyledItemDelegate>
#include <QWidget>

class QListView;

// The rows of an import report's lists: a header before each list that is not empty, then its
// members (name, expiry and match line, card number) or its issues ("#" row, text).
class TesseramentoImportModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Kind { header, member, issue };
    enum Role { KindRole = Qt::UserRole + 1, SubtitleRole, PillRole, ColorRole, RowRole };
    struct Line {
        Kind kind;
        QString title;    // header title, member name, issue text
        QString subtitle; // the member's expiry and match line; empty for none
        QString pill;     // the member's card number, the issue's "#" row
        QColor color;
    };

    explicit TesseramentoImportModel(const QJsonObject& report, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const Line& line(int row) const { return m_lines.at(row); }

    // "Codice Fiscale", "Email", "Nome + Data Nascita", any other text as it comes.
    static QString matchLabel(const QString& matchBy);
    static QString outcomeSubtitle(const QJsonObject& outcome);

private:
    QList<Line> m_lines;
};

// Paints the report's rows: a bar and a bold title, a member with its pill, an issue.
class TesseramentoImportDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The report of a membership-card import: how many rows, four count tiles, and the members
// promoted or created and the rows skipped or failed.
class TesseramentoImportResultDialog : public QWidget {
    Q_OBJECT
public:
    explicit TesseramentoImportResultDialog(const QJsonObject& report, QWidget* parent = nullptr);
    // The number on the tile of that label ("Promosse", "Nuove", "Saltate", "Errori").
    int tileValue(const QString& label) const;
    QListView* listView() const { return m_list; }
    TesseramentoImportModel* model() const { return m_model; }
    QSize sizeHint() const override;

private:
    QList<QPair<QString, int>> m_tiles;
    TesseramentoImportModel* m_model;
    QListView* m_list;
};

// Opens the report over the window of context; ends when it is closed.
QCoro::Task<> showTesseramentoImportResultDialog(QWidget* context, QJsonObject report);
