#pragma once

#include <QPointer>
#include <QWidget>

class ProgressRing;

// Wraps a child; while loading, a dark veil with a spinner covers it and takes every click,
// and the child gets no keyboard input.
class LoadingOverlay : public QWidget {
    Q_OBJECT
public:
    explicit LoadingOverlay(QWidget* parent = nullptr);
    LoadingOverlay(QWidget* child, bool loading, QWidget* parent = nullptr);

    // Replaces the child (the previous one is deleted).
    void setChild(QWidget* child);
    // Where the child is laid out: a child made there is not moved (and styled again) by
    // setChild.
    QWidget* childHolder() const { return m_holder; }
    QWidget* child() const { return m_child; }
    bool isLoading() const { return m_loading; }
    void setLoading(bool loading);
    // The veil over the child (visible while loading) and its spinner.
    QWidget* veil() const { return m_veil; }
    ProgressRing* spinner() const { return m_spinner; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_holder = nullptr;
    QWidget* m_veil = nullptr;
    ProgressRing* m_spinner = nullptr;
    QPointer<QWidget> m_child;
    bool m_loading = false;
};
