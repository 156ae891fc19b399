#pragma once

#include "core/platform/provider_decl.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class ProgressRing;
class QAbstractButton;
class QLabel;
class QPushButton;
class QScrollArea;
class SignaturePad;

// The platform's full-screen mode for the signing page: asked for when the page opens and
// given back when it closes (tests record the calls).
class SigningFullScreen {
public:
    virtual ~SigningFullScreen() = default;
    // The window goes full screen; remembered so restore() undoes only what enter() did.
    virtual void enter(QWidget* window);
    virtual void restore(QWidget* window);

private:
    bool m_entered = false;
};
extern const Provider<SigningFullScreen> signingFullScreenProvider;

// The full-window page where the new client reads the waiver, accepts it and signs it on this
// device. "Conferma Firma" renders the strokes to a 600 by 200 PNG and closes the page with it
// as a data URL; the close button and Esc close it with nothing.
class WaiverSigningScreen : public QWidget {
    Q_OBJECT
public:
    WaiverSigningScreen(ProviderContainer& ref, QString clientName, QString waiverText, QWidget* parent);
    ~WaiverSigningScreen() override;

    // Shows the page over the window of context; ends with the signature, or nothing.
    static QCoro::Task<std::optional<QString>> open(QWidget* context, ProviderContainer& ref,
                                                    QString clientName, QString waiverText);

    SignaturePad* pad() const { return m_pad; }
    bool isAccepted() const { return m_accepted; }
    bool isSaving() const { return m_saving; }
    // A drawn line: a tap alone is not a signature.
    bool hasSigned() const;
    bool isSideBySide() const { return m_sideBySide; }
    QAbstractButton* acceptBox() const { return m_accept; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* clearChip() const { return m_clear; }
    std::optional<QString> result() const { return m_result; }

    void setAccepted(bool accepted);
    void confirm();
    void clear();
    void cancel();

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void relayout();
    void refresh();
    void finish(std::optional<QString> result);
    void saveSignature();
    void snack(const QString& message);

    std::shared_ptr<SigningFullScreen> m_fullScreen;
    QString m_clientName;
    bool m_accepted = false;
    bool m_saving = false;
    bool m_done = false;
    bool m_sideBySide = false;
    std::optional<QString> m_result;

    QWidget* m_top = nullptr;
    QLabel* m_hint = nullptr;
    QPointer<QWidget> m_bodyHost;
    QWidget* m_greeting = nullptr;
    QScrollArea* m_waiver = nullptr;
    QAbstractButton* m_accept = nullptr;
    QWidget* m_padSection = nullptr;
    SignaturePad* m_pad = nullptr;
    QPushButton* m_clear = nullptr;
    QLabel* m_padHint = nullptr;
    QPushButton* m_confirm = nullptr;
    ProgressRing* m_ring = nullptr;
};
