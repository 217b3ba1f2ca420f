#pragma once
// The one switch every animation asks. TAVIMO_REDUCE_MOTION=1 (or 0) overrides the desktop setting.

namespace tavimo {

class ReduceMotion {
public:
    static bool enabled();
    static void setOverride(bool on);  // tests
    static void clearOverride();
};

}  // namespace tavimo
