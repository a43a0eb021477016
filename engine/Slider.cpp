/*
 * Keeps a slider's value inside its range and mirrors it into the anchors of two optional
 * rectangles. Changes to the value, range or rounding go through SetValue, which constrains the
 * value and then calls UpdateVisuals. Changes to the direction or a rectangle leave the value
 * alone and only redo the anchors.
 */
#include "engine/Slider.h"

#include <cmath>

#include "engine/RectTransform.h"
#include "engine/ThreadCheck.h"

namespace obl {

namespace {
float& Axis(Vec2& v, bool vertical) { return vertical ? v.y : v.x; }
}  // namespace

float Slider::Constrain(float value) const {
    // The minimum may be set above the maximum, so the bounds are ordered before Clamp sees them.
    const float lo = std::fmin(_minValue, _maxValue);
    const float hi = std::fmax(_minValue, _maxValue);
    // NaN compares false with everything and would spoil the anchors, so it becomes the lower
    // bound.
    float v = std::isnan(value) ? lo : Clamp(value, lo, hi);
    if (_wholeNumbers) {
        v = std::round(v);
    }
    return v;
}

void Slider::SetValue(float value) {
    OBL_ASSERT_MAIN_THREAD();
    _value = Constrain(value);
    UpdateVisuals();
}

float Slider::normalizedValue() const {
    // An empty range would divide by zero below.
    if (_minValue == _maxValue) {
        return 0.0f;
    }
    // The signed difference also handles a reversed range: with minimum 10, maximum 0 and value
    // 7.5, -2.5 / -10 gives 0.25.
    return Clamp01((_value - _minValue) / (_maxValue - _minValue));
}

void Slider::SetNormalizedValue(float normalized) {
    OBL_ASSERT_MAIN_THREAD();
    // Inverse of normalizedValue before rounding: 0.25 on 10..20 asks for 12.5, which whole
    // numbers turn into 13.
    SetValue(_minValue + (_maxValue - _minValue) * Clamp01(normalized));
}

void Slider::SetMinValue(float minValue) {
    OBL_ASSERT_MAIN_THREAD();
    _minValue = minValue;
    // Passing the current value back in constrains it to the new range and moves the rectangles.
    SetValue(_value);
}

void Slider::SetMaxValue(float maxValue) {
    OBL_ASSERT_MAIN_THREAD();
    _maxValue = maxValue;
    SetValue(_value);
}

void Slider::SetWholeNumbers(bool wholeNumbers) {
    OBL_ASSERT_MAIN_THREAD();
    _wholeNumbers = wholeNumbers;
    SetValue(_value);
}

void Slider::SetDirection(Direction direction) {
    OBL_ASSERT_MAIN_THREAD();
    _direction = direction;
    UpdateVisuals();
}

void Slider::SetFillRect(Ref<RectTransform> fill) {
    OBL_ASSERT_MAIN_THREAD();
    _fillRect = std::move(fill);
    UpdateVisuals();
}

void Slider::SetHandleRect(Ref<RectTransform> handle) {
    OBL_ASSERT_MAIN_THREAD();
    _handleRect = std::move(handle);
    UpdateVisuals();
}

// The fill spans the whole cross axis and, along the slider, from the start
// edge to the value; the handle sits at the value.
void Slider::UpdateVisuals() {
    const bool vertical = _direction == Direction::BottomToTop || _direction == Direction::TopToBottom;
    const bool reverse = _direction == Direction::RightToLeft || _direction == Direction::TopToBottom;
    const float n = normalizedValue();
    if (RectTransform* fill = _fillRect.Get()) {
        fill->anchorMin = {0.0f, 0.0f};
        fill->anchorMax = {1.0f, 1.0f};
        if (reverse) {
            // Reversed directions pin the far edge and move the near one: at n = 0.25 the fill
            // covers 0.75 to 1.
            Axis(fill->anchorMin, vertical) = 1.0f - n;
        } else {
            Axis(fill->anchorMax, vertical) = n;
        }
    }
    if (RectTransform* handle = _handleRect.Get()) {
        handle->anchorMin = {0.0f, 0.0f};
        handle->anchorMax = {1.0f, 1.0f};
        const float at = reverse ? 1.0f - n : n;
        // Equal anchors give the handle no anchor extent along the slider, while the cross axis
        // stays stretched.
        Axis(handle->anchorMin, vertical) = at;
        Axis(handle->anchorMax, vertical) = at;
    }
}

}  // namespace obl
