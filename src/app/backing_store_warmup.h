#pragma once

#include <thread>

class QWidget;

// The window's backing store made at its size and its pages touched on a thread of its own
// while the first page is built: the first frame's fill then writes to memory already mapped
// (about 900 page faults for a 1280 x 720 window, otherwise taken on the UI thread inside that
// fill). join() before the event loop runs, so nothing paints while the thread writes.
class BackingStoreWarmUp {
public:
    explicit BackingStoreWarmUp(QWidget* window);
    ~BackingStoreWarmUp();
    BackingStoreWarmUp(const BackingStoreWarmUp&) = delete;
    BackingStoreWarmUp& operator=(const BackingStoreWarmUp&) = delete;

    void join();

private:
    std::thread m_thread;
};
