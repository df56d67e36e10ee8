#pragma once

namespace GlimraSDK {

// The result of operations that finish without a value.
struct VoidResult {};

} // namespace GlimraSDK
