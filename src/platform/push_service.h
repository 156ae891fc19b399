#pragma once

#include <QCoroTask>


// Push registration of this installation. The desktop build has no push service: the default
// implementation does nothing; the live-channel layer replaces it.
class PushService {
public:
    virtual ~PushService() = default;
    virtual QCoro::Task<> init() { co_return; }
    virtual QCoro::Task<> unregister() { co_return; }
    // The application was opened from a push message that is still being routed.
    virtual bool openedFromMessage() const { return false; }
};
