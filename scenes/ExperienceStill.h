#pragma once
// The picture on an experience's selection tile: once the experience's
// first video is on the headset (slot 1 of its local manifest), its picture
// at a tenth of its length is read on a thread of its own and shown on
// `picture`. Until then the tile stays plain, and so it does when the file
// cannot be read (a warning names it and why, once per version of the
// file). It looks again each time it is enabled and every few seconds while
// it shows no picture, so a sync that ends while the selection shows brings
// the picture. Main thread only.

#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Image.h"
#include "engine/Ref.h"

namespace obl::scenes {

class ExperienceStill : public Component {
public:
    /// The experience's folder below the videos ("schule").
    std::string erlebnisKennung;
    /// The tile's picture element, disabled while there is no picture.
    Ref<Image> picture;

    static constexpr double kAtFractionOfLength = 0.1;
    static constexpr int kPictureWidth = 256;
    static constexpr double kLookAgainSeconds = 2.0;

    ExperienceStill();
    ~ExperienceStill() override;

protected:
    void OnEnable() override;
    void Update() override;

private:
    struct Reading;
    void StartReading();
    void Show(Reading& reading);

    std::unique_ptr<Reading> _reading;
    /// The file version (path, size, time) last read, shown or not.
    std::string _tried;
    double _nextLook = 0.0;
};

}  // namespace obl::scenes
