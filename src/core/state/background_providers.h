#pragma once

#include "core/platform/provider_decl.h"

class InAppReview;
class RemoteConfigService;
class ReviewPrompt;

// The start-up background services. The remote configuration has no remote source on the
// desktop; tests override the review facility.
extern const Provider<RemoteConfigService> remoteConfigServiceProvider;
extern const Provider<InAppReview> inAppReviewProvider;
extern const Provider<ReviewPrompt> reviewPromptProvider;
