#pragma once

#include <QListView>

// A list of full-width cards. A list view stretches its rows to the width it has when it lays
// them out and keeps them when only the width changes (the window resized, its scroll bar coming
// or going): this one lays them out again then, so no row runs under the scroll bar or needs
// side scrolling. Its delegates give their rows no width of their own.
class CardListView : public QListView {
    Q_OBJECT
public:
    explicit CardListView(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* e) override;
};
