// One transform of the current frame as frame interpolation sees it: which
// parts of its matrix may be blended towards the previous frame's matrix, the
// decompositions of the last two frames and the last translation step. The
// matching copies a matched previous record wholesale into the current one and
// then updates it, which is how the history travels from frame to frame.
#pragma once

#include <cstdint>

#include "frame/matrix.h"
#include "frame/transform_math.h"

namespace Prism {

// Any value other than these three acts as Off.
enum class InterpolationMode : uint8_t {
    Off = 0,
    On = 1,
    Auto = 2,
};

struct InterpolatedTransform {
    // Used in turns: decomposed[currentSlot] describes the current matrix, the
    // other slot the previous frame's.
    DecomposedTransform decomposed[2];
    // Only x, y, z are used.
    Vec4 positionDelta;
    // Measured by the Auto rotation test; nothing interpolates with it.
    float rotationAngle = 0.0f;
    uint8_t currentSlot = 0;
    bool interpolatePosition = false;
    bool interpolateRotation = false;
    bool interpolateScale = false;
    bool interpolateSkew = false;
    bool interpolatePerspective = false;
    bool decompose = true;
    // Meaningful only when matched.
    uint32_t previousIndex = 0;
    bool matched = false;

    // The matching calls these in this order for a matched transform, with P
    // the previous frame's matrix and C the current one.
    void updatePosition(const Mat4& previous, const Mat4& current, InterpolationMode mode);
    void updateRotation(const Mat4& previous, const Mat4& current, InterpolationMode rotationMode,
                        InterpolationMode scaleMode, InterpolationMode skewMode);
    void updatePerspective(const Mat4& previous, const Mat4& current, InterpolationMode mode);
    void updateDecomposition(const Mat4& current, bool decompose);
};

// The matrix at weight t between the previous (0) and the current (1) frame.
// An unmatched or default record yields current unchanged.
Mat4 interpolateTransform(const InterpolatedTransform& transform, const Mat4& previous, const Mat4& current, float t);

} // namespace Prism
