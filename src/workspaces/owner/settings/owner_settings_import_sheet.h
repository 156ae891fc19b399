#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVariantAnimation;

// What the owner chose when he confirmed the import.
struct ClientImportChoice {
    bool updateExisting = false;
    bool respectStatusColumn = false;

    QVariant toVariant() const;
    // Nothing for a sheet closed without a choice.
    static std::optional<ClientImportChoice> fromVariant(const QVariant& v);
};

// One column name: green when recognised, amber when ignored; dimmed, it fades (120 ms).
class ClientImportChip : public QWidget {
    Q_OBJECT
public:
    ClientImportChip(const QString& label, bool recognised, QWidget* parent = nullptr);
    QString label() const { return m_label; }
    bool isRecognised() const { return m_recognised; }
    bool isDimmed() const { return m_dimmed; }
    void setDimmed(bool dimmed);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_label;
    bool m_recognised;
    bool m_dimmed = false;
    qreal m_strength = 1.0; // 1 lit, 0 dimmed
    QVariantAnimation* m_anim;
};

// One account of the preview: avatar, name, the action's badge; hovering or tapping focuses it.
class ClientImportTile : public QWidget {
    Q_OBJECT
public:
    ClientImportTile(int index, const QString& name, const QString& badge, const QColor& badgeColour,
                     QWidget* parent = nullptr);
    int index() const { return m_index; }
    QString badgeText() const { return m_badge; }
    bool isFocused() const { return m_focused; }
    void setFocused(bool focused);

Q_SIGNALS:
    // The tile asks to be focused (its index) or to drop the focus (nothing).
    void focusRequested(std::optional<int> index);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    int m_index;
    QString m_badge;
    bool m_focused = false;
    qreal m_strength = 0.0; // 1 focused
    QVariantAnimation* m_anim;
};

// The import's preview: what the backend understood of the file, the two options, "Annulla"
// and the confirm button. Its sheet closes with a ClientImportChoice, or nothing.
class ClientImportPreviewSheet : public QWidget {
    Q_OBJECT
public:
    explicit ClientImportPreviewSheet(const QJsonObject& preview, QWidget* parent = nullptr);

    bool updateExisting() const { return m_updateExisting; }
    bool respectStatusColumn() const { return m_respectStatusColumn; }
    std::optional<int> focusedRow() const { return m_focusedRow; }
    void setUpdateExisting(bool on);
    void setRespectStatusColumn(bool on);
    void setFocusedRow(std::optional<int> row);

    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    QList<ClientImportChip*> chips() const;
    QList<ClientImportTile*> tiles() const;
    QStringList texts() const;

    // Completeness of the mapping: the ratio's percentage text and its level's label.
    static QString completenessPercent(int mapped, int unmapped);
    static QString completenessLabel(int mapped, int unmapped);
    static QColor completenessColour(int mapped, int unmapped);

private:
    void rebuild();
    QWidget* buildBody();
    void applyFocus();
    QString confirmLabel() const;

    QJsonObject m_preview;
    bool m_updateExisting = false;
    bool m_respectStatusColumn = false;
    std::optional<int> m_focusedRow;
    QScrollArea* m_scroll;
    QPushButton* m_confirm;
    QPushButton* m_cancel;
    QPointer<QLabel> m_accountsHeading;
};
