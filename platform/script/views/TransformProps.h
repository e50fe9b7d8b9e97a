#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"

namespace kit {

// React Native's `transform` list and `transformOrigin`, as one affine transform about the view's
// centre (what kit's views take). The list applies as CSS does, the last step first. Steps out of the
// plane draw as seen head on: rotateX and rotateY shorten the view, perspective adds nothing.
// Percentages are of the view's own size; a step that cannot be read is left out with a debug line.
Transform transformFromProps(const Value& transform, const Value& origin, const Size& size, const std::string& viewName);

// Whether the transform depends on the view's size (percentages, an origin off the centre).
bool transformDependsOnSize(const Value& transform, const Value& origin);

}  // namespace kit
