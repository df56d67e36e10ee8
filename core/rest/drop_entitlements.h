/*
 * Declares the calls that list drop entitlements and mark them fulfilled, both sent through the
 * shared pipeline and answered by callback.
 */
#pragma once

#include <string>
#include <vector>

#include "api/lifeline.h"
#include "api/logged_in_pipeline.h"

namespace GlimraSDK {

// Drop entitlements: listing them and marking them fulfilled.
class DropEntitlements {
public:
    DropEntitlements(Lifeline &life, LoggedInPipeline &pipeline) :
            life_(life),
            pipeline_(pipeline) {}

    void get_drop_entitlements(const DropEntitlementQuery &query, Resolve<DropEntitlementList> resolve, Reject reject);
    void fulfill_drop_entitlements(const std::vector<std::u16string> &entitlement_ids, Resolve<VoidResult> resolve,
            Reject reject);

private:
    // Both are borrowed, not owned, and must outlive this object.
    Lifeline &life_;
    LoggedInPipeline &pipeline_;
};

} // namespace GlimraSDK
