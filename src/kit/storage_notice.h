#pragma once

#include <QWidget>

#include <memory>

class ProviderContainer;
class QLabel;
class SyncQueue;

// A strip at the top of the window for as long as the offline queue cannot keep a write on
// this computer (a data folder that cannot be written, a full disk): writes made offline are
// refused meanwhile, and the user is told why.
class StorageNotice : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kText =
        "Spazio su disco esaurito o cartella dati non scrivibile: le modifiche non possono "
        "essere salvate su questo computer.";

    explicit StorageNotice(ProviderContainer& container, QWidget* parent = nullptr);

    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow(bool canStore);

    std::shared_ptr<SyncQueue> m_queue;
    // Made the first time the strip shows: a start that never needs it loads no font for it.
    QLabel* m_text = nullptr;
};
