#include "frame/interpolated_transform.h"

#include <algorithm>

namespace Prism {

void InterpolatedTransform::updatePosition(const Mat4& previous, const Mat4& current, InterpolationMode mode) {
    if (mode != InterpolationMode::Auto) {
        positionDelta = {};
        interpolatePosition = (mode == InterpolationMode::On);
        return;
    }

    // A teleport is a long step that is also far longer than the previous one;
    // the cosine between the two steps shortens what counts as long, and a
    // step that turns back (cosine at or below zero) counts as a jump unless
    // it is tiny.
    const Vec4 step = current[3] - previous[3];
    const float previousLength = length(xyz(positionDelta));
    const float currentLength = length(xyz(step));
    const float a = std::max(previousLength, 1e-6f);
    const float b = std::max(currentLength, 1e-6f);
    const float cosine = dot(xyz(positionDelta) / a, xyz(step) / b);
    // std::max keeps a cosine that is not a number.
    const float ratio = currentLength / std::max(cosine, 1e-6f);
    interpolatePosition = (ratio < 5.0f) || (ratio / a < 10.0f);
    positionDelta = step;
}

void InterpolatedTransform::updateRotation(const Mat4& previous, const Mat4& current, InterpolationMode rotationMode,
                                           InterpolationMode scaleMode, InterpolationMode skewMode) {
    interpolateScale = (scaleMode == InterpolationMode::On);
    interpolateSkew = (skewMode == InterpolationMode::On);
    if (rotationMode != InterpolationMode::Auto) {
        rotationAngle = 0.0f;
        interpolateRotation = (rotationMode == InterpolationMode::On);
        return;
    }

    const Mat3 previousRotation = normalizeColumns(upperMatrix3(previous));
    const Mat3 currentRotation = normalizeColumns(upperMatrix3(current));
    const Mat3 change = currentRotation * inverse(previousRotation);
    // Unclamped: nothing blends with the angle, and a value that is not a
    // number records that the columns were not a rotation.
    rotationAngle = std::acos((trace3(change) - 1.0f) * 0.5f);
    interpolateRotation = true;
    // Only an automatic rotation brings automatic scale and skew along.
    if (scaleMode == InterpolationMode::Auto) {
        interpolateScale = true;
    }
    if (skewMode == InterpolationMode::Auto) {
        interpolateSkew = true;
    }
}

void InterpolatedTransform::updatePerspective(const Mat4&, const Mat4&, InterpolationMode mode) {
    // Auto is never evaluated for the perspective part: it counts as off.
    interpolatePerspective = (mode == InterpolationMode::On);
}

void InterpolatedTransform::updateDecomposition(const Mat4& current, bool decomposeCurrent) {
    const uint8_t slot = 1 - currentSlot;
    decomposed[slot] = decomposeCurrent ? DecomposedTransform(current) : DecomposedTransform();
    currentSlot = slot;
    decompose = decomposeCurrent;
}

Mat4 interpolateTransform(const InterpolatedTransform& transform, const Mat4& previous, const Mat4& current, float t) {
    if (transform.decompose && transform.decomposed[0].valid && transform.decomposed[1].valid) {
        const DecomposedTransform blended = interpolateDecomposed(
            transform.decomposed[1 - transform.currentSlot], transform.decomposed[transform.currentSlot], t,
            transform.interpolatePosition, transform.interpolateRotation, transform.interpolateScale,
            transform.interpolateSkew, transform.interpolatePerspective);
        return recomposeMatrix(blended.rotation, blended.scale, blended.skew, blended.translation,
                               blended.perspective);
    }

    // Without both decompositions the rotation flag blends the whole upper
    // 3×3; scale and skew cannot be told apart from it.
    return lerpMatrixParts(previous, current, t, transform.interpolatePosition, transform.interpolateRotation,
                           transform.interpolatePerspective);
}

} // namespace Prism
