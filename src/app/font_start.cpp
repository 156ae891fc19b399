/*
 * A worker thread starts fontconfig, then waits to be told whether to register the theme's faces
 * or just end.
 */
#include "app/font_start.h"

#include "core/theme/theme.h"

#include <fontconfig/fontconfig.h>

FontStart::FontStart()
    : m_thread([this] { run(); })
{
}

FontStart::~FontStart()
{
    // Wakes a worker still waiting, which the joining destructor of m_thread would otherwise wait
    // for without end; after applicationReady() it changes nothing.
    tell(false);
}

void FontStart::applicationReady()
{
    tell(true);
}

void FontStart::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void FontStart::tell(bool prepare)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_told)
            return;
        m_told = true;
        m_prepare = prepare;
    }
    m_told_cv.notify_one();
}

void FontStart::run()
{
    FcInit();
    std::unique_lock lock(m_mutex);
    m_told_cv.wait(lock, [this] { return m_told; });
    if (!m_prepare)
        return;
    lock.unlock();
    AppTheme::prepareFonts();
}
