#pragma once
// A UI slider used as a bar: a value in minValue..maxValue whose normalised
// form sets the anchors of the fill rectangle (and places the handle), as the
// legacy UI slider does. Setting the value, the range or the fill rectangle
// updates them at once. Main thread only.

#include "engine/Ref.h"
#include "engine/UIBehaviour.h"

namespace obl {

class RectTransform;

class Slider : public UIBehaviour {
public:
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
    /// How the slider shows that it is hovered or pressed.
    enum class Transition { None, ColorTint, SpriteSwap, Animation };

    /// Whether pointers may drag it; a progress bar switches this off.
    bool interactable = true;
    Transition transition = Transition::ColorTint;

    float value() const { return _value; }
    /// Clamps to the range (and rounds with wholeNumbers) and updates the fill.
    void SetValue(float value);
    /// 0..1 over the range; 0 when the range is empty.
    float normalizedValue() const;
    void SetNormalizedValue(float normalized);

    float minValue() const { return _minValue; }
    float maxValue() const { return _maxValue; }
    /// Changing the range clamps the value into it again.
    void SetMinValue(float minValue);
    void SetMaxValue(float maxValue);
    bool wholeNumbers() const { return _wholeNumbers; }
    void SetWholeNumbers(bool wholeNumbers);
    Direction direction() const { return _direction; }
    void SetDirection(Direction direction);

    /// The rectangle whose anchors show the value; absent: nothing to move.
    const Ref<RectTransform>& fillRect() const { return _fillRect; }
    void SetFillRect(Ref<RectTransform> fill);
    /// The rectangle placed at the value; a bar has none.
    const Ref<RectTransform>& handleRect() const { return _handleRect; }
    void SetHandleRect(Ref<RectTransform> handle);

private:
    float Constrain(float value) const;
    void UpdateVisuals();

    float _minValue = 0.0f;
    float _maxValue = 1.0f;
    bool _wholeNumbers = false;
    Direction _direction = Direction::LeftToRight;
    float _value = 0.0f;
    Ref<RectTransform> _fillRect;
    Ref<RectTransform> _handleRect;
};

}  // namespace obl
