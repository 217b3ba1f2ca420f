#pragma once
// What every screen benchmark sets up once its QApplication exists: the tests' environment (fonts and the
// bundled assets from the build's data folder) and no animations, which would only add their own length.

#include "platform/reduce_motion.h"
#include "support/test_env.h"

namespace tavimo::bench {

struct ScreenEnvironment {
    ScreenEnvironment() {
        test::prepareEnvironment();
        ReduceMotion::setOverride(true);
    }
};

}  // namespace tavimo::bench
