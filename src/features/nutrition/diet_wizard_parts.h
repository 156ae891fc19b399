#pragma once

#include <QAbstractButton>
#include <QLayout>
#include <QList>
#include <QWidget>

#include <exception>

class OnboardingStepBar;
class PrimaryButton;
class QLabel;
class QLineEdit;
class QScrollArea;

// One option of a diet wizard: a big tile (icon over label), a radio card (mark, bold label,
// description) or a chip (add or check mark, label). Checked options are drawn in the primary
// colour.
class WizardOption : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { tile, card, chip };
    WizardOption(Kind kind, const QString& label, const QString& description = {},
                 const QString& glyph = {}, QWidget* parent = nullptr);
    QString label() const { return text(); }
    Kind kind() const { return m_kind; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Kind m_kind;
    QString m_description;
    QString m_glyph;
};

// Lays its items out in rows that wrap, a fixed gap apart.
class WizardFlowLayout : public QLayout {
public:
    explicit WizardFlowLayout(QWidget* parent, int gap = 8);
    ~WizardFlowLayout() override;
    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;
    QList<QLayoutItem*> m_items;
    int m_gap;
};

// The frame both diet wizards share: a close control, "Passaggio n di N" over the step's
// title, the step bar, the shown step's page scrolling, and "Indietro" beside the main button.
class DietWizardShell : public QWidget {
    Q_OBJECT
public:
    int step() const { return m_step; }
    int stepCount() const { return m_count; }
    bool isSaving() const { return m_saving; }
    QString stepCaption() const;
    QString stepTitle() const;
    PrimaryButton* mainButton() const { return m_main; }
    QAbstractButton* backButton() const { return m_back; }

    // A filled, borderless field with its unit as a suffix at the right end.
    static QWidget* makeField(QLineEdit* edit, const QString& suffix, QWidget* parent);
    // A failure as the wizards tell it: the backend's detail, else an Italian sentence of its
    // kind.
    static QString errorText(const std::exception_ptr& error);

protected:
    DietWizardShell(int stepCount, QWidget* parent);
    void addStep(QWidget* page);
    QWidget* page(int index) const;
    void setStep(int step);
    // Follows the answers: the header, the pages' derived texts and the main button.
    void refresh();
    void setSaving(bool saving);
    void showMessage(const QString& text, int durationMs);

    virtual QString titleOf(int step) const = 0;
    virtual bool canGoNext(int step) const = 0;
    virtual QString lastStepLabel() const = 0;
    virtual void updatePages() {}
    virtual void stepShown(int) {}
    virtual void save() = 0;

private:
    void onMain();

    int m_count;
    int m_step = 0;
    bool m_saving = false;
    QLabel* m_caption;
    QLabel* m_title;
    OnboardingStepBar* m_bar;
    QScrollArea* m_scroll;
    QWidget* m_pages;
    QList<QWidget*> m_pageList;
    QAbstractButton* m_back;
    PrimaryButton* m_main;
};
