#pragma once

#include <QCoroTask>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ProgressRing;
class QLabel;
class QPushButton;

// The state of a receipt's transmission to the tax agency, as a tinted pill.
class AdeStatusPill : public QWidget {
    Q_OBJECT
public:
    explicit AdeStatusPill(QString status, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    QColor color() const { return m_color; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_text;
    QColor m_color;
};

// The fiscal receipt of a payment: its number, date, the AdE pill and "ANNULLATO". Nothing at
// all (an empty box of no size) when the number is blank.
class FiscalReceiptBlock : public QFrame {
    Q_OBJECT
public:
    FiscalReceiptBlock(QString fiscalReceiptNumber, std::optional<QString> fiscalReceiptDate,
                       std::optional<QString> fiscalStatus, std::optional<QString> adeStatus,
                       QWidget* parent = nullptr);
    bool isEmptyBox() const { return m_empty; }
    // The texts shown, top to bottom (tests and the sheet's summary).
    QStringList texts() const;
    AdeStatusPill* pill() const { return m_pill; }

private:
    bool m_empty = true;
    QList<QLabel*> m_labels;
    AdeStatusPill* m_pill = nullptr;
};

// "Scarica PDF" always, "Apri ricevuta originale" and "Apri ricevuta su Stripe" when given.
class ReceiptActions : public QWidget {
    Q_OBJECT
public:
    using Download = std::function<QCoro::Task<>()>;
    using Open = std::function<void()>;
    ReceiptActions(Download onDownload, Open onOpenOriginal = {}, Open onOpenStripe = {},
                   QWidget* parent = nullptr);

    bool isBusy() const { return m_busy; }
    QPushButton* downloadButton() const { return m_download; }
    QPushButton* originalButton() const { return m_original; }
    QPushButton* stripeButton() const { return m_stripe; }
    // Runs onDownload unless it runs already; a failure is passed on after the flag clears.
    QCoro::Task<> handleDownload();

Q_SIGNALS:
    void busyChanged(bool busy);

private:
    void setBusy(bool busy);

    Download m_onDownload;
    bool m_busy = false;
    QPushButton* m_download;
    QPushButton* m_original = nullptr;
    QPushButton* m_stripe = nullptr;
    ProgressRing* m_ring;
};
