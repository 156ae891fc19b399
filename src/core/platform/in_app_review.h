#pragma once

#include <QCoroTask>

// The platform's in-app review facility (a store rating sheet).
class InAppReview {
public:
    virtual ~InAppReview() = default;
    virtual QCoro::Task<bool> isAvailable() = 0;
    virtual QCoro::Task<> requestReview() = 0;
};

// The desktop has no store sheet: never available.
class DesktopInAppReview : public InAppReview {
public:
    QCoro::Task<bool> isAvailable() override;
    QCoro::Task<> requestReview() override;
};
