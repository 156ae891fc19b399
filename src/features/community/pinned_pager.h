#pragma once

#include "features/community/pinned_showcase.h"

#include <QAbstractButton>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPixmap>
#include <QStaticText>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class ArmedTimer;
class BannerCardView;
class NetImage;
class ProviderContainer;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVariantAnimation;

// A filter chip: its label and, when above 0, its count in a small pill. Selected: filled with
// the primary colour, white text; otherwise a faint outline, dimmer still without posts. A tap
// emits clicked() also for a count of 0.
class CategoryChip : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kChipHeight = 32;
    CategoryChip(QString label, int count, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    int count() const { return m_count; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isDimmed() const { return m_count == 0 && !m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_label;
    int m_count;
    bool m_selected = false;
};

// One pinned post as a card: a BannerCardView for a post with a banner headline, else the plain
// card (image or accent gradient, category pill, title, body, meta tag). Promotions, events and
// quests recompute their time once a minute on the community timers and repaint only while
// the card is in view.
class PinnedCard : public QWidget {
    Q_OBJECT
public:
    PinnedCard(ProviderContainer& ref, QJsonObject post, std::function<void()> onTap, QWidget* parent = nullptr);
    ~PinnedCard() override;

    const QJsonObject& post() const { return m_post; }
    bool isBanner() const { return m_banner != nullptr; }
    BannerCardView* banner() const { return m_banner; }
    bool isTicking() const { return bool(m_tick); }
    QString titleText() const { return m_title; }
    QString bodyText() const { return m_body; }
    // The style as last computed (at creation, a tick or a paint).
    const pinnedshowcase::PostStyle& style() const { return m_style; }
    // Paints so far (tests and the benchmark count them).
    int paintCount() const { return m_paints; }
    // The minute tick: the time again, and a repaint when the card shows.
    void tick();
    // Whether any part of the card is on screen.
    bool isInView() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void restyle();
    // Everything but the time tag, drawn once per size, colour and image.
    const QPixmap& face();
    QRect metaRect() const;

    ProviderContainer& m_ref;
    QJsonObject m_post;
    std::function<void()> m_onTap;
    QString m_title;
    QString m_body;
    pinnedshowcase::PostStyle m_style;
    BannerCardView* m_banner = nullptr;
    NetImage* m_image = nullptr; // the plain form's loader: hidden, the card paints what it loads
    struct FaceKey {
        QSize size;
        qreal dpr = 0;
        QRgb colour = 0;
        qint64 image = 0;
        bool operator==(const FaceKey&) const = default;
    };
    QPixmap m_face;
    FaceKey m_faceKey;
    // The tag's text as last laid out, and for which text and width.
    QStaticText m_tagText;
    QString m_tagFor;
    int m_tagWidth = -1;
    QRectF m_tagBox;
    QPixmap m_tagFace;
    QRgb m_tagFaceColour = 0;
    bool m_stale = false;
    std::unique_ptr<ArmedTimer> m_tick;
    int m_paints = 0;
};

// The page dots: one per post, the current one 18 wide in the primary colour, the others 6 wide
// in white at 20 %; a change of page moves width and colour over 180 ms.
class PinnedPageDots : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDotsMs = 180;
    explicit PinnedPageDots(QWidget* parent = nullptr);
    void setCount(int count);
    void setCurrent(int page);
    int count() const { return m_count; }
    int current() const { return m_current; }
    bool isAnimating() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int m_count = 0;
    int m_current = 0;
    int m_from = 0;
    qreal m_progress = 1;
    QVariantAnimation* m_move;
};

// The pinned posts, one card a page, under the category chips (counts over all posts) and over
// the page dots; a pill in the page's top right corner says where one is. Pages turn by a mouse
// drag or the horizontal wheel; a tap on a card hands its post to onTap.
class PromoPager : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageHeight = 180;
    static constexpr int kChipRowHeight = 48;

    PromoPager(ProviderContainer& ref, QList<QJsonObject> posts, std::function<void(const QJsonObject&)> onTap,
               QWidget* parent = nullptr);
    ~PromoPager() override;

    pinnedshowcase::Category selectedFilter() const { return m_filter; }
    int currentPage() const { return m_page; }
    // The posts of the selected filter, in order.
    QList<QJsonObject> filtered() const;
    // Posts per category over all posts ("all" is their number).
    QHash<pinnedshowcase::Category, int> buildCounts() const;
    void selectFilter(pinnedshowcase::Category category);
    // Straight to a page (no animation); out of range does nothing.
    void jumpToPage(int page);
    void animateToPage(int page);

    CategoryChip* chip(pinnedshowcase::Category category) const;
    QList<PinnedCard*> cards() const { return m_cards; }
    PinnedCard* currentCard() const;
    QString emptyText() const;
    bool isEmptyShown() const;
    QString pillText() const;
    bool isPillShown() const;
    PinnedPageDots* dots() const { return m_dots; }
    // The horizontal position of the pages (tests drag through it).
    QScrollArea* pageArea() const { return m_area; }

Q_SIGNALS:
    void pageChanged(int page);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void renderChips();
    void rebuildPages();
    void layoutPages();
    void onScroll();
    // The current index, the pill and the dots for page.
    void showPosition(int page);
    void settle();

    ProviderContainer& m_ref;
    QList<QJsonObject> m_posts;
    std::function<void(const QJsonObject&)> m_onTap;
    pinnedshowcase::Category m_filter = pinnedshowcase::Category::all;
    int m_page = 0;
    QList<CategoryChip*> m_chips;
    QStackedWidget* m_stack;
    QLabel* m_empty;
    QScrollArea* m_area;
    QWidget* m_strip;
    QLabel* m_pill;
    PinnedPageDots* m_dots;
    QWidget* m_dotsGap;
    QList<PinnedCard*> m_cards;
    QVariantAnimation* m_turn;
    // A drag on a card: where it began, the position then, whether it moved far enough.
    QPoint m_pressAt;
    int m_pressValue = 0;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_forwarding = false;
};
