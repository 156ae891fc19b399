#pragma once

#include <QColor>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QHBoxLayout;
class IconsaxIcon;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPropertyAnimation;

// The dashboard's small text button: the label in a colour on that colour at 15 %.
class OwnerActionChip : public QPushButton {
    Q_OBJECT
public:
    OwnerActionChip(const QString& label, const QColor& color, std::function<void()> onTap,
                    QWidget* parent = nullptr);
    QColor color() const { return m_color; }

private:
    QColor m_color;
};

// A fully rounded pill with a 5 px dot and the label: green when active, grey otherwise.
class OwnerStatusPill : public QWidget {
    Q_OBJECT
public:
    OwnerStatusPill(const QString& label, bool active, QWidget* parent = nullptr);
    QString label() const { return m_label; }
    bool isActive() const { return m_active; }
    QColor color() const;
    void setState(const QString& label, bool active);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_label;
    bool m_active;
};

// The last card of a carousel: a circular "+" badge over its label, in the accent colour with
// a border of it; a tap runs the action.
class OwnerAddCarouselCard : public QWidget {
    Q_OBJECT
public:
    OwnerAddCarouselCard(int width, const QString& label, const QColor& accent,
                         std::function<void()> onTap, QWidget* parent = nullptr);
    QString label() const { return m_label; }
    void tap();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString m_label;
    QColor m_accent;
    std::function<void()> m_onTap;
};

// The label and the fields of the product editors.
QLabel* ownerModalLabel(const QString& text, QWidget* parent);
// One line; numeric asks for the number keyboard.
QLineEdit* ownerModalInput(const QString& hint, QWidget* parent, bool numeric = false);
// Several lines, as high as maxLines lines.
QPlainTextEdit* ownerModalTextInput(const QString& hint, int maxLines, QWidget* parent);
// A drop-down in the same style.
class QComboBox* ownerModalChoice(QWidget* parent);

// The horizontal list of a product section: 196 high, cards 12 apart.
class OwnerCarousel : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kHeight = 196;
    static constexpr int kBarRoom = 8;
    explicit OwnerCarousel(QWidget* parent = nullptr);
    // Replaces the cards (the old ones are deleted); the list takes ownership.
    void setCards(const QList<QWidget*>& cards);
    QList<QWidget*> cards() const { return m_cards; }

private:
    QWidget* m_strip;
    QHBoxLayout* m_row;
    QList<QWidget*> m_cards;
};

// One section of the products zone: a header (optional icon, title, chip) and its carousel;
// wide, it is a glass card of its own (inner spacing 16, radius 24).
class OwnerProductSection : public QWidget {
    Q_OBJECT
public:
    OwnerProductSection(const QString& title, const QString& chipLabel, std::function<void()> onChip,
                        QWidget* parent = nullptr);
    QString title() const { return m_title; }
    OwnerActionChip* chip() const { return m_chip; }
    OwnerCarousel* carousel() const { return m_carousel; }
    // Wide cards show an icon before the title ("Offerte" its gift).
    // The icon of the set before the title in the wide layout.
    void setWideIcon(const QString& icon);
    bool isWide() const { return m_wide; }
    void setWide(bool wide);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_title;
    IconsaxIcon* m_icon;
    OwnerActionChip* m_chip;
    OwnerCarousel* m_carousel;
    QBoxLayout* m_col;
    bool m_wide = false;
};

// The header of a collapsible dashboard zone: accent mark, title, subtitle, chevron; a tap
// reports itself.
class OwnerZoneHeaderBar : public QWidget {
    Q_OBJECT
public:
    OwnerZoneHeaderBar(const QColor& accent, const QString& glyph, const QString& title,
                       const QString& subtitle, QWidget* parent = nullptr);
    void setCollapsed(bool collapsed);

Q_SIGNALS:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QLabel* m_chevron;
};

// A zone's body whose height change animates over 220 ms (ease-out cubic), anchored at the top.
class OwnerCollapsibleBody : public QWidget {
    Q_OBJECT
public:
    explicit OwnerCollapsibleBody(QWidget* content, QWidget* parent = nullptr);
    QWidget* content() const { return m_content; }
    bool isCollapsed() const { return m_collapsed; }
    void setCollapsed(bool collapsed, bool animate = true);

private:
    QWidget* m_content;
    QPropertyAnimation* m_anim;
    bool m_collapsed = false;
};

// The zone "Prodotti": its header and, open, the plans and offers sections — side by side when
// the zone is wider than 600, stacked (20 apart) otherwise.
class OwnerProductsZone : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideAbove = 600;
    explicit OwnerProductsZone(QWidget* parent = nullptr);

    OwnerZoneHeaderBar* header() const { return m_header; }
    OwnerProductSection* plansSection() const { return m_plans; }
    OwnerProductSection* offersSection() const { return m_offers; }
    bool isCollapsed() const { return m_body->isCollapsed(); }
    void setCollapsed(bool collapsed);
    // A tap on the header.
    void toggle();
    bool isWide() const { return m_wide; }
    // Inside a section that has its own header and collapse: no header here, always open.
    void setHeaderShown(bool shown);
    // The stacked arrangement's: the side-by-side one never keeps the zone from narrowing.
    QSize minimumSizeHint() const override;
    // The chips' actions (the plans chip goes through the coach, the offers chip to the offers).
    void setOnNewPlan(std::function<void()> action) { m_onNewPlan = std::move(action); }
    void setOnNewOffer(std::function<void()> action) { m_onNewOffer = std::move(action); }

Q_SIGNALS:
    void collapsedChanged(bool collapsed);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void applyWidth(int width);

    OwnerZoneHeaderBar* m_header;
    OwnerCollapsibleBody* m_body;
    QBoxLayout* m_sections;
    OwnerProductSection* m_plans;
    OwnerProductSection* m_offers;
    std::function<void()> m_onNewPlan;
    std::function<void()> m_onNewOffer;
    bool m_wide = false;
};
