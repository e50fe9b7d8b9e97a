#pragma once

namespace kit {

class View;

// Sets the frame of each subview of `superview` that has constraints. Each axis is solved on its own
// from equalities (an edge, the centre, the size); a view with only a position keeps its size, or
// takes its intrinsic size when it has one. Subviews tied to siblings are solved after them.
void resolveConstraintsOfSubviews(View& superview);

}  // namespace kit
