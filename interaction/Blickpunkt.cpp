#include "interaction/Blickpunkt.h"
#include "base/MathConstants.h"

#include <algorithm>
#include <cmath>

#include "engine/Collider.h"
#include "engine/Engine.h"
#include "engine/Material.h"
#include "engine/MeshRenderer.h"
#include "engine/Shader.h"
#include "engine/Texture2D.h"
#include "engine/ThreadCheck.h"
#include "interaction/GazeMarker.h"
#include "interaction/HeadAnchor.h"

namespace obl {

namespace {

// A marker within 1 cm of the eyes has no direction worth judging.
constexpr float kMinDistanceSquared = 0.0001f;
constexpr float kVisibleAbove = 0.001f;
constexpr int kTextureEdge = 64;
// A marker the scene placed right at the limit counts as within it, whatever
// the rounding of its position in single precision.
constexpr double kAngleSlack = 1e-3;

/// Angle in degrees between the view direction and the way to the marker.
double AngleToMarker(Vec3 d, Vec3 f) {
    const double n = std::sqrt(static_cast<double>(d.SqrMagnitude()) * static_cast<double>(f.SqrMagnitude()));
    if (n < 1e-15) {
        return 0.0;
    }
    const double cosinus = std::clamp(static_cast<double>(Dot(d, f)) / n, -1.0, 1.0);
    return std::acos(cosinus) * kRad2DegRounded;
}

}  // namespace

void Blickpunkt::Start() { BauePunkt(); }

void Blickpunkt::BauePunkt() {
    OBL_ASSERT_MAIN_THREAD();
    SceneObject& punkt = MeshRenderer::CreateQuad(engine(), "Blickpunkt");
    // A dot in the way of the gaze ray would swallow the aim at a marker.
    if (Collider* collider = punkt.GetComponent<Collider>()) {
        engine().Destroy(*collider);
    }
    auto& renderer = *punkt.GetComponent<MeshRenderer>();
    renderer.castShadows = false;
    renderer.receiveShadows = false;

    std::shared_ptr<Shader> shader = Shader::Find("Unlit/Transparent");
    if (!shader) {
        shader = Shader::Find("Sprites/Default");
    }
    _material = std::make_shared<Material>(std::move(shader));
    _material->mainTexture = RundeTextur(kTextureEdge);
    _material->SetColor(farbe);
    renderer.sharedMaterial = _material;
    _punkt = punkt.transform();
    punkt.SetActive(false);
}

std::shared_ptr<Texture2D> Blickpunkt::RundeTextur(int kante) {
    auto textur = std::make_shared<Texture2D>(kante, kante, false);
    textur->wrapMode = TextureWrapMode::Clamp;
    textur->filterMode = FilterMode::Bilinear;
    const float c = static_cast<float>(kante - 1) / 2.0f;
    for (int y = 0; y < kante; ++y) {
        for (int x = 0; x < kante; ++x) {
            const float dx = static_cast<float>(x) - c;
            const float dy = static_cast<float>(y) - c;
            const float r = std::sqrt(dx * dx + dy * dy);
            // A 1 × 1 texture has no radius; its one pixel is the disc's centre.
            const float a = c > 0.0f ? Clamp01((1.0f - r / c) * 4.0f) : 1.0f;
            textur->SetPixel(x, y, Color(1.0f, 1.0f, 1.0f, a));
        }
    }
    textur->Apply();
    return textur;
}

void Blickpunkt::LateUpdate() {
    Transform* punkt = _punkt.Get();
    if (!punkt) {
        return;
    }
    if (!_kopf) {
        _kopf = HeadAnchor::Resolve(cameraRig.Get());
    }
    const Transform* kopf = _kopf.Get();
    if (!kopf) {
        SetDotActive(false);
        return;
    }
    // The dot is placed even while hidden; BlendeNachNaehe alone decides
    // whether its object is active, so it is not switched on and off again
    // within one frame.
    const Vec3 auge = kopf->position();
    const Vec3 ort = auge + kopf->forward() * abstand;
    punkt->SetPositionAndRotation(ort, Quat::LookRotation(ort - auge, kopf->up()));
    const float s = abstand * 2.0f * std::tan(durchmesserGrad / 2.0f * kDeg2Rad);
    punkt->localScale = {s, s, s};
    BlendeNachNaehe();
}

void Blickpunkt::BlendeNachNaehe() {
    OBL_ASSERT_MAIN_THREAD();
    if (!_material) {
        return;
    }
    bool gewollt = true;
    if (nurNahZielen) {
        const Transform* kopf = _kopf.Get();
        gewollt = kopf && UnopenedMarkerNear(*kopf);
    }
    const float schritt = blenddauer > 0.001f ? engine().time().unscaledDeltaTime / blenddauer : 1.0f;
    _sichtbarkeit = MoveTowards(_sichtbarkeit, gewollt ? 1.0f : 0.0f, schritt);
    _material->SetColor(farbe.WithAlpha(farbe.a * _sichtbarkeit));
    SetDotActive(_sichtbarkeit > kVisibleAbove);
}

bool Blickpunkt::UnopenedMarkerNear(const Transform& kopf) const {
    const Vec3 auge = kopf.position();
    const Vec3 blick = kopf.forward();
    for (const GazeMarkers::MarkerList& liste : GazeMarkers::Lists()) {
        const std::size_t anzahl = liste.count();
        for (std::size_t i = 0; i < anzahl; ++i) {
            const GazeMarker* marke = liste.at(i);
            if (!marke || !marke->IsOnShow() || marke->WurdeAusgewaehlt()) {
                continue;
            }
            const Vec3 d = marke->MarkePosition() - auge;
            if (d.SqrMagnitude() < kMinDistanceSquared) {
                continue;
            }
            if (AngleToMarker(d, blick) <= einblendwinkel + kAngleSlack) {
                return true;
            }
        }
    }
    return false;
}

void Blickpunkt::SetDotActive(bool aktiv) {
    if (Transform* punkt = _punkt.Get()) {
        SceneObject& objekt = punkt->gameObject();
        if (objekt.activeSelf() != aktiv) {
            objekt.SetActive(aktiv);
        }
    }
}

}  // namespace obl
