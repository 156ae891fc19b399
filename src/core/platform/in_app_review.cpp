/*
 * Both tasks finish at once, without showing anything or waiting.
 */
#include "core/platform/in_app_review.h"

QCoro::Task<bool> DesktopInAppReview::isAvailable()
{
    co_return false;
}

QCoro::Task<> DesktopInAppReview::requestReview()
{
    co_return;
}
