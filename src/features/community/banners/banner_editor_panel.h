#pragma once

#include "core/platform/provider_decl.h"
#include "features/community/banners/banner_card_view.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class ImagePicker;
class QLabel;
#include <QLineEdit>
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QToolButton;

// What the panel is given besides the draft; the parent changes them with the setters below.
struct BannerEditorOptions {
    std::function<void()> onChanged;
    QString categoryLabel;
    QColor categoryAccent;
    // When given, the parent owns the headline field and the panel shows none.
    QLineEdit* headlineController = nullptr;
    QList<BannerCtaTarget> ctaTargets;
};

// The form in which a banner is designed: a live preview framed by dragging and zooming, the
// background image, headline and subhead, text colour, overlay and the button with its link.
// It changes the draft in place and calls onChanged after every change; it sends nothing.
class BannerEditorPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int previewHeight = 200;
    static constexpr double wheelFactor = 1.08;
    static constexpr double stepFactor = 1.2;

    // draft must outlive the panel.
    BannerEditorPanel(ProviderContainer& container, BannerDraft& draft, BannerEditorOptions options,
                      QWidget* parent = nullptr);
    ~BannerEditorPanel() override;

    BannerDraft& draft() const { return m_draft; }

    void setCategory(const QString& label, const QColor& accent);
    // A selected target the new list no longer offers is reset to no link.
    void setCtaTargets(const QList<BannerCtaTarget>& targets);
    // Adopts another headline field (or none: the panel's own).
    void setHeadlineController(QLineEdit* controller);

    QCoro::Task<> pickImage();
    void clearImage();
    void stepZoom(double factor);
    void resetFraming();
    void setCtaTarget(BannerCtaTarget target);

    BannerCtaTarget selectedTarget() const { return m_ctaTarget; }
    const QList<BannerCtaTarget>& ctaTargets() const { return m_options.ctaTargets; }
    BannerCardView* preview() const { return m_preview; }
    QWidget* framingControls() const { return m_framing; }
    QToolButton* zoomOutButton() const { return m_zoomOut; }
    QToolButton* zoomInButton() const { return m_zoomIn; }
    QToolButton* resetButton() const { return m_reset; }
    QLabel* zoomLabel() const { return m_zoomLabel; }
    QLabel* hintLabel() const { return m_hint; }
    QWidget* imageTile() const { return m_tile; }
    QToolButton* clearImageButton() const { return m_clearImage; }
    // nullptr while a headline field is adopted.
    QLineEdit* headlineEdit() const;
    QLineEdit* headlineField() const { return m_headline; }
    QPlainTextEdit* subheadEdit() const { return m_subhead; }
    QLineEdit* ctaLabelEdit() const { return m_ctaLabel; }
    QPushButton* whiteSwatch() const { return m_white; }
    QPushButton* blackSwatch() const { return m_black; }
    QSlider* overlaySlider() const { return m_overlay; }
    QLabel* overlayValueLabel() const { return m_overlayValue; }
    QList<QPushButton*> quickChips() const { return m_quick; }
    QList<QPushButton*> targetChips() const { return m_targetChips; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void adoptHeadlineController(QLineEdit* controller, bool firstTime);
    void onHeadlineChanged();
    void bumpParent();
    void refresh();
    void refreshPreview();
    void rebuildTargetChips();
    void placeFraming();

    ProviderContainer& m_container;
    BannerDraft& m_draft;
    BannerEditorOptions m_options;
    QPointer<QLineEdit> m_headline;
    bool m_externalHeadline = false;
    QLineEdit* m_ownHeadline = nullptr;
    QWidget* m_headlineRow = nullptr;
    QLabel* m_headlineCount = nullptr;
    QPlainTextEdit* m_subhead = nullptr;
    QLabel* m_subheadCount = nullptr;
    QLineEdit* m_ctaLabel = nullptr;
    BannerCtaTarget m_ctaTarget = BannerCtaTarget::none;
    QMetaObject::Connection m_headlineConnection;

    BannerCardView* m_preview = nullptr;
    QWidget* m_framing = nullptr;
    QToolButton* m_zoomOut = nullptr;
    QToolButton* m_zoomIn = nullptr;
    QToolButton* m_reset = nullptr;
    QLabel* m_zoomLabel = nullptr;
    QLabel* m_hint = nullptr;
    QWidget* m_tile = nullptr;
    QToolButton* m_clearImage = nullptr;
    QPushButton* m_white = nullptr;
    QPushButton* m_black = nullptr;
    QSlider* m_overlay = nullptr;
    QLabel* m_overlayValue = nullptr;
    QList<QPushButton*> m_quick;
    QWidget* m_targetBox = nullptr;
    QList<QPushButton*> m_targetChips;

    // A drag in progress.
    bool m_dragging = false;
    double m_startFocalX = 0.5;
    double m_startFocalY = 0.5;
    double m_startZoom = 1.0;
    QPointF m_startPointer;
    QSizeF m_previewSize;
    bool m_picking = false;
};
