#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

// fontconfig's first start (its configuration files and caches) runs on a thread of its own
// beside QApplication's construction. Once the application object exists the same thread
// registers the theme's faces and fills Qt's font database (both thread-safe), which the first
// page's first text would otherwise do on the UI thread; the theme waits for it (join).
// Made before QApplication; the process's start-up makes one.
class FontStart {
public:
    FontStart();
    ~FontStart();
    FontStart(const FontStart&) = delete;
    FontStart& operator=(const FontStart&) = delete;

    // The application object exists: the faces can be registered.
    void applicationReady();
    void join();

private:
    void tell(bool prepare);
    void run();

    std::mutex m_mutex;
    std::condition_variable m_told_cv;
    bool m_told = false;
    bool m_prepare = false;
    std::jthread m_thread; // last: started once the members above exist
};
