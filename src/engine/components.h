// The built-in components the renderer draws and the event system talks to:
// images, labels and buttons, plus the pointer-handler interfaces any
// behaviour may implement.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/object.h"

namespace kf {

struct PointerEvent {
    int pointerId = 0;     // finger id; -1 for the mouse
    Vec2 position;         // screen pixels, origin bottom left
    Vec2 pressPosition;    // where the press began
    Vec2 delta;            // movement since the last event
    bool dragging = false;
};

struct IPointerDownHandler {
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(const PointerEvent& e) = 0;
};
struct IPointerUpHandler {
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(const PointerEvent& e) = 0;
};
struct IPointerClickHandler {
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(const PointerEvent& e) = 0;
};
struct IDragHandler {
    virtual ~IDragHandler() = default;
    virtual void OnBeginDrag(const PointerEvent& e) {}
    virtual void OnDrag(const PointerEvent& e) = 0;
    virtual void OnEndDrag(const PointerEvent& e) {}
};

// Something drawn with a colour; the event system hits it when
// raycastTarget is set.
class Image;
class Label;

class Graphic : public Component {
public:
    Color color = Color::White();
    bool raycastTarget = true;
    float Alpha() const { return color.a; }
    void SetAlpha(float a) { color.a = a; }

    Graphic* AsGraphic() override { return this; }
    virtual const Image* AsImage() const { return nullptr; }
    virtual const Label* AsLabel() const { return nullptr; }
};

class Image : public Graphic {
public:
    enum class Type { Simple, Sliced, Filled };
    enum class Shape { Rect, RoundedRect, Circle };
    enum class Fill { Radial360, Horizontal, Vertical };

    std::string sprite;      // picture resource path; empty: a solid shape
    Type type = Type::Simple;
    Shape shape = Shape::Rect;
    float cornerRadius = 0;  // layout units, for RoundedRect
    float sliceBorder = 0;   // picture pixels kept unscaled at each edge, for Sliced
    Fill fillMethod = Fill::Radial360;
    float fillAmount = 1;    // 0..1, for Filled
    float fillOrigin = 0;    // where a Radial360 fill starts: turns clockwise from twelve o'clock
    bool gradient = false;   // top colour `color`, bottom colour `gradientBottom`
    Color gradientBottom = Color::White();
    bool mask = false;       // children are clipped to this rectangle

    const Image* AsImage() const override { return this; }
};

class Label : public Graphic {
public:
    enum class Align { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };
    enum class Font { Text, Bold, Icons };

    Label() { raycastTarget = false; }
    std::string text;
    float fontSize = 32;  // layout units
    Font font = Font::Text;
    Align align = Align::Center;
    bool wrap = true;
    bool bestFit = false;  // shrink down to minFontSize to fit the rectangle
    float minFontSize = 10;
    bool richText = true;  // <color=...>...</color> marks

    const Label* AsLabel() const override { return this; }
};

// A clickable target: clicks reach onClick when interactable. Needs a
// Graphic with raycastTarget on the same object to be hit.
class Button : public Component, public IPointerClickHandler, public IPointerDownHandler, public IPointerUpHandler {
public:
    bool interactable = true;
    void AddListener(std::function<void()> fn) { listeners_.push_back(std::move(fn)); }
    void RemoveAllListeners() { listeners_.clear(); }
    // Runs the listeners as a click does (when interactable).
    void Click();
    bool Pressed() const { return pressed_; }

    void OnPointerClick(const PointerEvent& e) override;
    void OnPointerDown(const PointerEvent& e) override;
    void OnPointerUp(const PointerEvent& e) override;

private:
    std::vector<std::function<void()>> listeners_;
    bool pressed_ = false;
};

}  // namespace kf
